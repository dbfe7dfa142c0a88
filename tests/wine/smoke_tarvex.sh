#!/usr/bin/env bash
# smoke_tarvex.sh — the real tarvex.exe under Wine on the run's X display: its window appears,
# X(+) clicked through the X server sends the jog's 30-byte group to the board, and the
# program ends with status 0 on WM_CLOSE.
#
# Run by tests/wine/wine-run --board 4 --gui --host.
# Usage: smoke_tarvex.sh TARVEX_EXE WINDOW_PROBE_EXE
set -uo pipefail
exe=$1
probe=$2
tag=smoke
. "$(dirname "$0")/tarvex_window.sh"
# i0/n, t7/n, r0/n and s124000/n, each padded with zero bytes to its field's width.
jog="69302f6e74372f6e00000072302f6e733132343030302f6e000000000000"

start_tarvex "$exe"
echo "smoke: window \"$title\" is X window $wid"

# Start-up opens the port after the window shows; give it that moment.
sleep 2
client_origin "$probe"
[ "$(groups)" = "0" ] || fail "the board got an axis group before the click"

# X(+) is at client (770, 32). A click that comes before start-up has opened the port sends
# nothing at all; only then is it clicked again (at most three times). Each click is given
# 10 s to reach the board, however busy the machine is.
for attempt in 1 2 3; do
  xdotool mousemove --sync $((ox + 770)) $((oy + 32)) click 1
  for _ in $(seq 1 200); do
    [ "$(groups)" != "0" ] && break
    sleep 0.05
  done
  [ "$(groups)" != "0" ] && break
  echo "smoke: click $attempt sent nothing"
done
raw=$(grep '"kind":"axis_group"' "$log" | head -n 1 | sed 's/.*"raw":"\([0-9a-f]*\)".*/\1/')
[ "$raw" = "$jog" ] || fail "the click sent '$raw', not the jog group $jog"
sleep 0.5
[ "$(groups)" = "1" ] || fail "one click sent $(groups) axis groups"
echo "smoke: X(+) sent $raw"

close_tarvex "$probe"
[ "$closed_rc" -eq 0 ] || fail "tarvex.exe ended with status $closed_rc after WM_CLOSE"
echo "smoke: tarvex.exe ended with status 0 on WM_CLOSE"
