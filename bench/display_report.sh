#!/usr/bin/env bash
# Reports the window's running costs, the way of drawing of today beside the old one
# (TARVEX_SLOW_PAINT=1): CPU while idle, while paused after X(stop), and while the examples'
# sample program runs against the emulated board, with the write calls and the bytes written
# to the disk idle and paused (/proc/PID/io), the X server's CPU over the same time (Xvfb,
# read from /proc), the display tick with the paint it asks for, and alone (the examples'
# outline and a 10,000-segment one, offscreen), the time to the first picture and resident
# memory, and the share of 10 ms ticks that read 10 ms on the wall clock in whole
# milliseconds (ftime).
# Reports, never asserts.
# The idle figures move with the machine's load from run to run, so they are measured ROUNDS
# times (3 unless set), the two ways of drawing taking turns, and the median is shown, with
# the toolkit's own idle cost on this machine beside them (toolkit_floor_bench: a bare
# window with the program's two timers doing nothing). Each of those runs is idle, then
# paused for as long: X(stop) is clicked, and the paused span begins SETTLE seconds later (3
# unless set), once the replace of "range.txt" the click makes and the 2 s in which the
# program still reads the file back have passed.
# The program runs in a scratch directory under BUILD_DIR/bench, which must be on a disk:
# on a file system in memory (tmpfs) the bytes to the disk read 0 whatever is written.
# Usage: [ROUNDS=N] [SETTLE=S] bench/display_report.sh [BUILD_DIR] [IDLE_SECONDS] [RUN_SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/lib.sh"
build=${1:-$top/build/normal}
seconds=${2:-10}
run_seconds=${3:-10}
rounds=${ROUNDS:-3}
settle=${SETTLE:-3}
bench="$build/bench/display_bench"
floor="$build/bench/toolkit_floor_bench"
boardsim="$build/tools/boardsim/boardsim"
for f in "$bench" "$floor" "$boardsim"; do
  if [ ! -x "$f" ]; then
    echo "display_report: $f is missing; build with: cmake --build $build --target display_bench toolkit_floor_bench boardsim" >&2
    exit 2
  fi
done
out=$(mktemp -d /tmp/display-report.XXXXXX)
scratch=$(mktemp -d "$build/bench/scratch.XXXXXX")
xpid=""
cleanup() {
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
  rm -rf "$out" "$scratch"
}
trap cleanup EXIT
fs=$(stat -f -c %T "$scratch")
[ "$fs" = tmpfs ] && echo "display_report: $scratch is on tmpfs: the bytes to the disk will read 0" >&2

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
# floor_run NAME PLATFORM: one run of the bare toolkit window, its output kept as $out/NAME.
floor_run() {
  if [ "$2" = xcb ]; then
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$floor" --seconds "$seconds" >"$out/$1" 2>/dev/null || true
  else
    QT_QPA_PLATFORM=offscreen "$floor" --seconds "$seconds" >"$out/$1" 2>/dev/null || true
  fi
}
# median_as FORMAT LABEL NAME...: the median of one figure over several runs, printed with
# FORMAT, then every run's figure.
median_as() {
  local format=$1 label=$2 name v
  shift 2
  local values=()
  for name in "$@"; do
    v=$(grep -F "$label" "$out/$name" 2>/dev/null | head -n 1) || true
    [ -n "$v" ] && values+=("$(echo "${v#"$label"}" | awk '{print $1}')")
  done
  if [ "${#values[@]}" = 0 ]; then echo "-"; return; fi
  printf '%s\n' "${values[@]}" | sort -g | awk -v f="$format" '{v[NR] = $1} END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf f " (", m
    for (i = 1; i <= NR; i++) printf "%s%s", v[i], (i < NR ? " " : ")")
  }'
}
# median LABEL NAME...: the same for a CPU figure, in % of one core.
median() { median_as '%.2f %%' "$@"; }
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

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== display report ($(uname -srm), $(nproc) cores, $seconds s idle, $seconds s paused from ${settle} s after X(stop), $run_seconds s running)"
echo "scratch directory $scratch ($fs)"
paused=(--paused-seconds "$seconds" --settle-seconds "$settle" --dir "$scratch")
common=(--boardsim "$boardsim" --seconds "$seconds" --run-seconds "$run_seconds" "${paused[@]}")
for slow in 0 1; do
  run "off$slow" "$slow" offscreen "${common[@]}"
  run "big$slow" "$slow" offscreen --segments 10000 --seconds 1 --ticks 200
  [ -n "$display" ] && run "x$slow" "$slow" xcb "${common[@]}"
done
[ -n "$display" ] || echo "(Xvfb not found: the X server rows stay empty)"
# More idle rounds, the ways of drawing and the bare toolkit taking turns.
idle_args=(--boardsim "$boardsim" --seconds "$seconds" --run-seconds 0 --ticks 10 "${paused[@]}")
xnames0=(x0) xnames1=(x1) onames0=(off0) onames1=(off1) fx=() fo=()
for r in $(seq "$rounds"); do
  if [ "$r" -gt 1 ]; then
    for slow in 0 1; do
      if [ -n "$display" ]; then
        run "x$slow.$r" "$slow" xcb "${idle_args[@]}"
        eval "xnames$slow+=(x$slow.$r)"
      fi
      run "off$slow.$r" "$slow" offscreen "${idle_args[@]}"
      eval "onames$slow+=(off$slow.$r)"
    done
  fi
  if [ -n "$display" ]; then
    floor_run "floorx.$r" xcb
    fx+=("floorx.$r")
  fi
  floor_run "flooroff.$r" offscreen
  fo+=("flooroff.$r")
done

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average $load_before before, $load_after after"

row() { printf "%-56s %-30s %-30s %s\n" "$1" "$2" "$3" "$4"; }
row "measure" "now" "before (SLOW_PAINT=1)" "goal"
idle='CPU while idle, window shown'
row "idle ${seconds} s, Xvfb: the program's CPU (% of one core)" "$(median "$idle" "${xnames0[@]}")" \
  "$(median "$idle" "${xnames1[@]}")" "<= 1.0"
row "  the toolkit alone: bare window, the same two timers" "$(median "$idle" "${fx[@]}")" "" ""
row "idle, the X server's CPU" "$(median 'X server CPU while idle' "${xnames0[@]}")" \
  "$(median 'X server CPU while idle' "${xnames1[@]}")" "<= 0.5"
paused_cpu='CPU while paused, window shown'
row "paused (X(stop)), Xvfb: the program's CPU" "$(median "$paused_cpu" "${xnames0[@]}")" \
  "$(median "$paused_cpu" "${xnames1[@]}")" "idle + 0.3"
row "paused, the X server's CPU" "$(median 'X server CPU while paused' "${xnames0[@]}")" \
  "$(median 'X server CPU while paused' "${xnames1[@]}")" ""
# The write figures of the Xvfb runs (offscreen when there is no X server): the program's
# writes to the X server's connection count among its write calls.
w0=("${xnames0[@]}") w1=("${xnames1[@]}") on="Xvfb"
[ -n "$display" ] || { w0=("${onames0[@]}"); w1=("${onames1[@]}"); on="offscreen"; }
row "idle, $on: write calls a second" "$(median_as '%.1f' 'write calls while idle' "${w0[@]}")" \
  "$(median_as '%.1f' 'write calls while idle' "${w1[@]}")" ""
row "paused, $on: write calls a second" "$(median_as '%.1f' 'write calls while paused' "${w0[@]}")" \
  "$(median_as '%.1f' 'write calls while paused' "${w1[@]}")" ""
row "idle, $on: bytes to the disk a second" "$(median_as '%.0f' 'disk bytes while idle' "${w0[@]}")" \
  "$(median_as '%.0f' 'disk bytes while idle' "${w1[@]}")" ""
row "paused, $on: bytes to the disk a second" \
  "$(median_as '%.0f' 'disk bytes while paused' "${w0[@]}")" \
  "$(median_as '%.0f' 'disk bytes while paused' "${w1[@]}")" "0"
row "sample program runs (timed board): program + X server" \
  "$(field x0 'program + X server while it runs')" "$(field x1 'program + X server while it runs')" "<= 3"
row "  of which the program" "$(field x0 'CPU while the sample program runs')" \
  "$(field x1 'CPU while the sample program runs')" ""
row "idle, offscreen: the program's CPU" "$(median "$idle" "${onames0[@]}")" \
  "$(median "$idle" "${onames1[@]}")" ""
row "paused, offscreen: the program's CPU" "$(median "$paused_cpu" "${onames0[@]}")" \
  "$(median "$paused_cpu" "${onames1[@]}")" "idle + 0.3"
row "  the toolkit alone: bare window, the same two timers" "$(median "$idle" "${fo[@]}")" "" ""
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
# The machine tick's readings of the wall clock in whole milliseconds (ftime) at a 10 ms
# window timer of the layer, offscreen: a share of the ticks, which moves with the load.
ticks="$build/bench/tick_reading_bench"
if [ -x "$ticks" ]; then
  QT_QPA_PLATFORM=offscreen "$ticks" --seconds "$seconds" >"$out/ticks" 2>/dev/null || true
  row "10 ms ticks that read 10 ms by ftime: the system's timer" \
    "$(sed -n "s/^ticks reading 10 ms, the system's timer: *//p" "$out/ticks")" "" ""
  row "  on the toolkit's timer (whole milliseconds)" \
    "$(sed -n "s/^ticks reading 10 ms, the toolkit's timer: *//p" "$out/ticks")" "" ""
fi
