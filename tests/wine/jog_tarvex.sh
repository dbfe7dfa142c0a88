#!/usr/bin/env bash
# jog_tarvex.sh — the real tarvex.exe under Wine, jogged through its window: X(+) and X(stop)
# clicked through the X server ten times in a row, about 1.5 s apart. After each stop the
# position saved in "range.txt" must have grown by the jog's 2 units a second of the time the
# board jogged (from the jog's axis group to the stop's, by the board's own clock), within
# 1: a tick counted twice would add a phantom second of travel (2 units). The tolerance is
# wide for the two groups' ways to the board, which a busy machine makes late by different
# times (half a second apart at most).
#
# Run by tests/wine/wine-run --board 4 --gui --host.
# Usage: jog_tarvex.sh TARVEX_EXE WINDOW_PROBE_EXE [JOGS]
set -uo pipefail
exe=$1
probe=$2
jogs=${3:-10}
tag=jog
. "$(dirname "$0")/tarvex_window.sh"
jog_seconds=1.5
tolerance=1

# The saved X position: the first of the settings file's eleven little-endian doubles.
saved_x() { od -An -v -t f8 -N 8 range.txt 2>/dev/null | tr -d ' '; }
# Clicks client (x, y) and waits (10 s at most) for the board to get a new axis group; sent_at
# is then when its last byte reached the board, in seconds of the board's clock.
sent_at=""
click() {
  local before
  before=$(groups)
  xdotool mousemove --sync $((ox + $1)) $((oy + $2)) click 1
  for _ in $(seq 1 500); do
    if [ "$(groups)" != "$before" ]; then
      sent_at=$(grep '"kind":"axis_group"' "$log" | tail -n 1 |
        sed 's/.*"t_us":\([0-9]*\).*/\1/' | awk '{ printf "%.6f", $1 / 1e6 }')
      return 0
    fi
    sleep 0.02
  done
  return 1
}
# Waits (10 s at most) until the saved position is other than $1: the stop saves it.
saved_after() {
  local x
  for _ in $(seq 1 500); do
    x=$(saved_x)
    [ -n "$x" ] && [ "$x" != "$1" ] && break
    sleep 0.02
  done
  echo "$x"
}

start_tarvex "$exe"
echo "jog: window \"$title\" is X window $wid"
sleep 2  # start-up opens the port after the window shows
client_origin "$probe"

# X(+) is at client (770, 32), X(stop) at (770, 92). A stop first, so that "range.txt"
# holds the position the jogs start from; a click before the port has opened sends nothing,
# so the first one is tried again (at most three times).
for attempt in 1 2 3; do
  click 770 92 && break
  [ "$attempt" = 3 ] && fail "X(stop) sent nothing to the board"
done
x_before=$(saved_after "")
[ -n "$x_before" ] || fail "X(stop) wrote no range.txt"

bad=0
for i in $(seq 1 "$jogs"); do
  click 770 32 || fail "jog $i: X(+) sent nothing to the board"
  t_start=$sent_at
  sleep "$jog_seconds"
  click 770 92 || fail "jog $i: X(stop) sent nothing to the board"
  t_stop=$sent_at
  x_after=$(saved_after "$x_before")
  verdict=$(awk -v a="$x_before" -v b="$x_after" -v s="$t_start" -v e="$t_stop" -v tol="$tolerance" \
    'BEGIN { moved = b - a; want = 2 * (e - s); d = moved - want; if (d < 0) d = -d;
             printf "%s moved %.3f in %.3f s (%.3f expected)", (d <= tol ? "ok" : "BAD"), moved, e - s, want }')
  echo "jog $i: $verdict"
  [[ "$verdict" == ok* ]] || bad=$((bad + 1))
  x_before=$x_after
done

close_tarvex "$probe"
[ "$bad" -eq 0 ] || fail "$bad of $jogs jogs moved by another time than they were held"
echo "jog: all $jogs jogs moved 2 units a second, within $tolerance"
