#!/usr/bin/env bash
# Reports the window's running costs, the way of drawing of today beside the old one
# (TARVEX_SLOW_PAINT=1): CPU while idle and while the examples' sample program runs against
# the emulated board, the X server's CPU over the same time (Xvfb, read from /proc), the
# display tick with the paint it asks for, and alone (the examples' outline and a
# 10,000-segment one, offscreen), the time to the first picture and resident memory.
# Reports, never asserts.
# Usage: bench/display_report.sh [BUILD_DIR] [IDLE_SECONDS] [RUN_SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/lib.sh"
build=${1:-$top/build/normal}
seconds=${2:-10}
run_seconds=${3:-10}
bench="$build/bench/display_bench"
boardsim="$build/tools/boardsim/boardsim"
for f in "$bench" "$boardsim"; do
  if [ ! -x "$f" ]; then
    echo "display_report: $f is missing; build with: cmake --build $build --target display_bench boardsim" >&2
    exit 2
  fi
done
out=$(mktemp -d /tmp/display-report.XXXXXX)
xpid=""
cleanup() {
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT

# An X server of our own on a free display number.
display=""
if command -v Xvfb >/dev/null && start_xvfb; then
  display=$xdisplay
fi

# run NAME SLOW PLATFORM ARGS...: one bench run, its output kept as $out/NAME.
run() {
  local name=$1 slow=$2 platform=$3
  shift 3
  if [ "$platform" = xcb ]; then
    DISPLAY=$display QT_QPA_PLATFORM=xcb TARVEX_SLOW_PAINT=$slow "$bench" "$@" \
      --xserver-pid "$xpid" >"$out/$name" 2>/dev/null || true
  else
    QT_QPA_PLATFORM=offscreen TARVEX_SLOW_PAINT=$slow "$bench" "$@" >"$out/$name" 2>/dev/null || true
  fi
}
# field NAME LABEL [WHICH]: a figure from a run's output (the first number after the label,
# or the p99 of a tick line).
field() {
  local line
  line=$(grep -F "$2" "$out/$1" 2>/dev/null | head -n 1) || true
  if [ -z "$line" ]; then echo "-"; return; fi
  if [ "${3:-}" = p99 ]; then
    echo "$line" | sed -n 's/.*p99 \([0-9.]*\) ms.*/\1 ms/p'
  else
    echo "${line#"$2"}" | awk '{print $1, $2}'
  fi
}

echo "== display report ($(uname -srm), $(nproc) cores, $seconds s idle, $run_seconds s running)"
common=(--boardsim "$boardsim" --seconds "$seconds" --run-seconds "$run_seconds")
for slow in 0 1; do
  run "off$slow" "$slow" offscreen "${common[@]}"
  run "big$slow" "$slow" offscreen --segments 10000 --seconds 1 --ticks 200
  [ -n "$display" ] && run "x$slow" "$slow" xcb "${common[@]}"
done
[ -n "$display" ] || echo "(Xvfb not found: the X server rows stay empty)"

row() { printf "%-56s %-22s %-22s %s\n" "$1" "$2" "$3" "$4"; }
row "measure" "now" "before (SLOW_PAINT=1)" "goal"
row "idle 10 s, Xvfb: the program's CPU (% of one core)" "$(field x0 'CPU while idle, window shown')" \
  "$(field x1 'CPU while idle, window shown')" "<= 1.0"
row "idle, the X server's CPU" "$(field x0 'X server CPU while idle')" \
  "$(field x1 'X server CPU while idle')" "<= 0.5"
row "sample program runs (timed board): program + X server" \
  "$(field x0 'program + X server while it runs')" "$(field x1 'program + X server while it runs')" "<= 3"
row "  of which the program" "$(field x0 'CPU while the sample program runs')" \
  "$(field x1 'CPU while the sample program runs')" ""
row "idle, offscreen: the program's CPU" "$(field off0 'CPU while idle, window shown')" \
  "$(field off1 'CPU while idle, window shown')" ""
row "display tick and its paint p99, examples' outline" \
  "$(field off0 'display tick and its paint' p99)" \
  "$(field off1 'display tick and its paint' p99)" "<= 0.5 ms"
row "display tick and its paint p99, 10,000 segments" \
  "$(field big0 'display tick and its paint' p99)" \
  "$(field big1 'display tick and its paint' p99)" "<= 4 ms"
row "  the same, the view zoomed before every tick" \
  "$(field big0 'tick and paint, view zoomed' p99)" \
  "$(field big1 'tick and paint, view zoomed' p99)" ""
row "  OnTimer alone p99, examples' outline" "$(field off0 'display tick ' p99)" \
  "$(field off1 'display tick ' p99)" ""
row "  OnTimer alone p99, 10,000 segments" "$(field big0 'display tick ' p99)" \
  "$(field big1 'display tick ' p99)" ""
row "start to first picture (Xvfb)" "$(field x0 'start to first composed picture')" "$(field x1 'start to first composed picture')" \
  "<= 70 ms"
row "start to first picture (offscreen)" "$(field off0 'start to first composed picture')" \
  "$(field off1 'start to first composed picture')" ""
row "resident memory (Xvfb)" "$(field x0 'resident memory')" "$(field x1 'resident memory')" \
  "<= 34 MB"
row "resident memory (offscreen)" "$(field off0 'resident memory')" \
  "$(field off1 'resident memory')" ""
row "port on the emulated board" "$(field off0 'port')" "$(field off1 'port')" ""
