#!/usr/bin/env bash
# smoke_tarvex.sh — the real tarvex.exe under Wine on the run's X display: its window appears,
# X(+) clicked through the X server sends the jog's 30-byte group to the board, and the
# program ends with status 0 on WM_CLOSE.
#
# Run by tests/wine/wine-run --board 4 --gui --host, which gives the prefix, the board on COM4
# and its log (TARVEX_BOARD_LOG_UNIX).
# Usage: smoke_tarvex.sh TARVEX_EXE WINDOW_PROBE_EXE
set -uo pipefail
exe=$1
probe=$2
title="Quorvane Vok Tarvex32"
# i0/n, t7/n, r0/n and s124000/n, each padded with zero bytes to its field's width.
jog="69302f6e74372f6e00000072302f6e733132343030302f6e000000000000"

pid=""
work=$(mktemp -d)
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "smoke: $*" >&2
  [ -s "$work/tarvex.out" ] && sed 's/^/tarvex.exe: /' "$work/tarvex.out" >&2
  exit 1
}

command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/setup installs it)"
[ -n "${DISPLAY:-}" ] || fail "no X display"
log=${TARVEX_BOARD_LOG_UNIX:-}
[ -n "$log" ] || fail "no board (run through wine-run --board 4)"

groups() { grep -c '"kind":"axis_group"' "$log" 2>/dev/null; }

cd "$work" || fail "cannot enter $work"
wine "$exe" </dev/null >"$work/tarvex.out" 2>&1 &
pid=$!

wid=""
for _ in $(seq 1 300); do
  wid=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || fail "tarvex.exe ended during start-up"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window titled \"$title\" within 30 s"
echo "smoke: window \"$title\" is X window $wid"

# Start-up opens the port after the window shows; give it that moment.
sleep 2
origin=$(wine "$probe" origin </dev/null 2>/dev/null | tr -d '\r')
read -r ox oy <<<"$origin"
[[ "$ox" =~ ^-?[0-9]+$ && "$oy" =~ ^-?[0-9]+$ ]] || fail "no client origin from the probe: '$origin'"
[ "$(groups)" = "0" ] || fail "the board got an axis group before the click"

# X(+) is at client (770, 32). A click that comes before start-up has opened the port sends
# nothing at all; only then is it clicked again (at most three times).
for attempt in 1 2 3; do
  xdotool mousemove --sync $((ox + 770)) $((oy + 32)) click 1
  for _ in $(seq 1 60); do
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

wine "$probe" close </dev/null >/dev/null 2>&1 || fail "the probe found no window to close"
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "tarvex.exe still runs 15 s after WM_CLOSE"
wait "$pid"
rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "tarvex.exe ended with status $rc after WM_CLOSE"
echo "smoke: tarvex.exe ended with status 0 on WM_CLOSE"
