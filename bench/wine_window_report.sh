#!/usr/bin/env bash
# Reports the Windows program's running costs under Wine, the way the layer repaints and waits
# for the port now beside the old way (TARVEX_SLOW_PAINT=1 TARVEX_POLL_PORT=1: every repaint
# request as it is, a look at the port every millisecond), with the floor under both: a bare
# Win32 window of the same size with the same two timers (wine_floor.exe). All in one run, in
# one Wine prefix of its own, on an Xvfb of its own, each program in turn against a fresh
# emulated board on COM4, the three taking turns ROUNDS times (3 unless set); medians are
# shown with every round's figure. Reports, never asserts.
#
# From /proc (user + system time, context switches, /proc/PID/io): tarvex.exe's and the
# wineserver's CPU idle, paused and while the examples' square.txt runs (eight times over,
# against the board), the other Wine processes' (the desktop, services), each of tarvex.exe's
# threads' wake-ups a second (the window thread is the main one; the receive thread is the
# one the window starts as it is made), and tarvex.exe's write calls (syscw) and bytes written
# to the disk (write_bytes) a second. Paused is after X(stop), as an operator stops: the
# paused span begins SETTLE seconds after the click (3 unless set), once the replace of
# "range.txt" the click makes and the 2 s in which the program still reads the file back have
# passed, and lasts as long as the idle one. From inside the program (wine_window_bench.exe,
# the same system and layer with a message hook, run both ways in each round): paint
# messages a second of the main window and of its controls, idle, paused and running, and the
# delay from a confirming reply to UI.ConfirmSet (SAMPLES a round, 500 unless set).
# The programs run in directories under WINDOWS_BUILD_DIR/wine-window-bench, which must be on
# a disk: on a file system in memory (tmpfs) the bytes to the disk read 0 whatever is written.
# Usage: [ROUNDS=N] [SAMPLES=N] [SETTLE=S] bench/wine_window_report.sh [IDLE_SECONDS]
#        [RUN_SECONDS] [WINDOWS_BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/lib.sh"
seconds=${1:-10}
run_seconds=${2:-10}
build=$(cd "${3:-$top/build/windows}" && pwd)
rounds=${ROUNDS:-3}
samples=${SAMPLES:-500}
settle=${SETTLE:-3}
exe="$build/tarvex.exe"
session="$build/tests/window_win32/wine_window_bench.exe"
floor="$build/tests/window_win32/wine_floor.exe"
boardsim="$build/host/boardsim"
for f in "$exe" "$session" "$floor" "$boardsim"; do
  if [ ! -f "$f" ]; then
    echo "wine_window_report: $f is missing; build with scripts/build windows" >&2
    exit 2
  fi
done
for c in wine wineserver wineboot Xvfb socat; do
  command -v "$c" >/dev/null || { echo "wine_window_report: $c is not installed" >&2; exit 2; }
done

mkdir -p "$build/wine-window-bench"
work=$(mktemp -d "$build/wine-window-bench/work.XXXXXX")
fs=$(stat -f -c %T "$work")
[ "$fs" = tmpfs ] && echo "wine_window_report: $work is on tmpfs: the bytes to the disk will read 0" >&2
prefix="$build/wine-window-bench/prefix"
helpers=()  # our own processes: the boards, the port pair
xpid=""
. "$top/scripts/wine-locale.sh"
tarvex_wine_locale
wine_env=(env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")
stop_helpers() {
  local p
  for p in "${helpers[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${helpers[@]}"; do wait "$p" 2>/dev/null || true; done
  helpers=()
}
cleanup() {
  "${wine_env[@]}" wineserver -k >/dev/null 2>&1 || true
  stop_helpers
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

start_xvfb || { echo "wine_window_report: no X server" >&2; exit 1; }
wine_env+=(DISPLAY="$xdisplay")
hz=$(getconf CLK_TCK)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# A fresh prefix, its server kept running for the whole report.
rm -rf "$prefix"
mkdir -p "$prefix"
"${wine_env[@]}" wineserver -p </dev/null >/dev/null 2>&1
"${wine_env[@]}" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log" >&2; exit 1; }
mkdir -p "$prefix/dosdevices"

# --- /proc ----------------------------------------------------------------------------------
# "PID TICKS" of each process given that is still there.
each_ticks() {
  local p t
  for p in "$@"; do
    if t=$(proc_ticks "$p"); then echo "$p $t"; fi
  done
}
# What the processes present at both readings spent between them (one that ended or began
# in between would count its whole life or nothing).
ticks_between() {
  awk 'NR == FNR {t[$1] = $2; next} ($1 in t) {s += $2 - t[$1]} END {print s + 0}' "$1" "$2"
}
# Context switches (voluntary + not) of one thread.
switches() {
  awk '/^voluntary_ctxt_switches/ {v = $2} /^nonvoluntary_ctxt_switches/ {n = $2}
       END {print v + n}' "/proc/$1/task/$2/status" 2>/dev/null || echo 0
}
# "CALLS BYTES": the write calls and the bytes written to the disk of a process so far (as
# the kernel writes them: awk's arithmetic would print a count past 2^31 in exponent form).
io_counts() {
  awk 'BEGIN {c = "0"; b = "0"} $1 == "syscw:" {c = $2} $1 == "write_bytes:" {b = $2}
       END {print c, b}' "/proc/$1/io" 2>/dev/null || echo "0 0"
}
# A process's threads, oldest first (by their start time, field 22 of their stat).
threads_by_start() {
  local t f
  for t in "/proc/$1/task/"*; do
    f=$(cat "$t/stat" 2>/dev/null) || continue
    f=${f##*) }
    set -- $f
    echo "${20} ${t##*/}"
  done | sort -n | awk '{print $2}'
}
# The processes of the prefix: its server, then the others, less our own.
prefix_pids() {
  local p
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix" && echo "$p"
  done
}
server_pid() {
  local p
  for p in $(prefix_pids); do
    [[ "$(cat "/proc/$p/comm" 2>/dev/null)" == wineserver* ]] && { echo "$p"; return; }
  done
  # The server may not carry the prefix in its environment: the one that runs in it.
  for p in $(pgrep -x 'wineserver64|wineserver' 2>/dev/null); do
    [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$prefix" ] && { echo "$p"; return; }
  done
}
pct() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s }'; }

# The emulated board on COM4 (mode now: every group confirmed at once).
start_board() {
  env -u WINEPREFIX "$boardsim" --mode now --log "$work/board-$1.log" \
    --link "$prefix/dosdevices/com4" </dev/null >/dev/null 2>&1 &
  helpers+=($!)
  for _ in $(seq 100); do
    [ -e "$prefix/dosdevices/com4" ] && return 0
    sleep 0.05
  done
  echo "wine_window_report: boardsim did not start" >&2
  exit 1
}
# A linked pair COM6:COM7, for the reply timing.
start_pair() {
  env -u WINEPREFIX socat pty,raw,echo=0,link="$work/com6" pty,raw,echo=0,link="$work/com7" \
    </dev/null >/dev/null 2>&1 &
  helpers+=($!)
  for _ in $(seq 100); do
    [ -e "$work/com6" ] && [ -e "$work/com7" ] && break
    sleep 0.05
  done
  exec {hold6}<>"$(readlink -f "$work/com6")" {hold7}<>"$(readlink -f "$work/com7")"
  ln -sfn "$(readlink -f "$work/com6")" "$prefix/dosdevices/com6"
  ln -sfn "$(readlink -f "$work/com7")" "$prefix/dosdevices/com7"
}

# A working directory like examples/, with the program that Open and Run take: the examples'
# square.txt (its moves) eight times over, so that it runs for the whole measurement.
fresh_dir() {
  rm -rf "$work/dir"
  mkdir -p "$work/dir"
  cp "$top"/examples/mill*.txt "$work/dir/"
  local i
  for i in $(seq 8); do grep -v 'M02' "$top/examples/square.txt"; done |
    awk '{sub(/^N[0-9]+ /, ""); printf "N%d %s\n", NR, $0}' >"$work/dir/test.txt"
  printf 'N%d M02\r\n' $((8 * $(grep -vc 'M02' "$top/examples/square.txt") + 1)) >>"$work/dir/test.txt"
}

# measure NAME PID PHASE SECONDS: CPU of the program, the server and the other Wine processes,
# and each thread's wake-ups, over SECONDS; written to $work/NAME.PHASE as "key value" lines.
measure() {
  local name=$1 pid=$2 phase=$3 s=$4 server others t
  server=$(server_pid)
  others=()
  for t in $(prefix_pids); do
    [ "$t" = "$pid" ] || [ "$t" = "$server" ] || others+=("$t")
  done
  # The main thread first, then the others in the order they were started.
  local tids=("$pid") before=() after=()
  for t in $(threads_by_start "$pid"); do [ "$t" = "$pid" ] || tids+=("$t"); done
  for t in "${tids[@]}"; do before+=("$(switches "$pid" "$t")"); done
  local e0 s0 e1 s1 o c0 b0 sb0 c1 b1 sb1
  read -r c0 b0 < <(io_counts "$pid"); read -r _ sb0 < <(io_counts "$server")
  e0=$(ticks "$pid"); s0=$(ticks $server); each_ticks "${others[@]}" >"$work/others.0"
  sleep "$s"
  e1=$(ticks "$pid"); s1=$(ticks $server); each_ticks "${others[@]}" >"$work/others.1"
  read -r c1 b1 < <(io_counts "$pid"); read -r _ sb1 < <(io_counts "$server")
  o=$(ticks_between "$work/others.0" "$work/others.1")
  for t in "${tids[@]}"; do after+=("$(switches "$pid" "$t")"); done
  {
    echo "cpu_program $(pct $((e1 - e0)) "$s")"
    echo "cpu_server $(pct $((s1 - s0)) "$s")"
    echo "cpu_others $(pct "$o" "$s")"
    echo "write_calls $(rate $((c1 - c0)) "$s")"
    echo "disk_bytes $(rate $((b1 - b0)) "$s")"
    echo "disk_bytes_server $(rate $((sb1 - sb0)) "$s")"
    # The main thread runs the window; the next one is the receive thread, started as the
    # window is made; any later ones are Wine's.
    local i extra=0
    for i in "${!tids[@]}"; do
      local r
      r=$(rate $((after[i] - before[i])) "$s")
      echo "thread_${i} ${tids[i]} $r"
      if [ "$i" = 0 ]; then
        echo "wakeups_window $r"
      elif [ "$i" = 1 ]; then
        echo "wakeups_receive $r"
      else
        extra=$((extra + r))
      fi
    done
    [ "${#tids[@]}" -gt 2 ] && echo "wakeups_other_threads $extra"
    true
  } >"$work/$name.$phase"
}

# run_program NAME EXE ENV...: the program in a fresh directory against a fresh board, idle
# and (tarvex.exe only) running square.txt, then closed.
run_program() {
  local name=$1 program=$2 comm pid=""
  shift 2
  fresh_dir
  start_board "$name"
  comm=$(basename "$program")
  (cd "$work/dir" && exec "${wine_env[@]}" "$@" wine "$program") </dev/null >"$work/$name.out" 2>&1 &
  local launcher=$!
  for _ in $(seq 150); do
    sleep 0.1
    for p in /proc/[0-9]*; do
      [ "$(cat "$p/comm" 2>/dev/null)" = "$comm" ] && pid=${p#/proc/}
    done
    [ -n "$pid" ] && break
  done
  if [ -z "$pid" ]; then
    echo "wine_window_report: $comm did not start" >&2
    cat "$work/$name.out" >&2
    exit 1
  fi
  sleep 6  # start-up under Wine; the receive thread's first second
  measure "$name" "$pid" idle "$seconds"
  if [ "$comm" = tarvex.exe ]; then
    # X(stop) (control 101): paused, the program's resting state after a stop.
    "${wine_env[@]}" wine "$session" press 101 </dev/null >"$work/$name.stop" 2>&1 || true
    sleep "$settle"
    measure "$name" "$pid" paused "$seconds"
    "${wine_env[@]}" wine "$session" press 26 25 </dev/null >"$work/$name.press" 2>&1 || true  # Open, Run
    sleep 1
    measure "$name" "$pid" running "$run_seconds"
    echo "groups_sent $(grep -c '"kind":"axis_group"' "$work/board-$name.log" 2>/dev/null)" \
      >>"$work/$name.running"
    "${wine_env[@]}" wine "$session" close </dev/null >/dev/null 2>&1 || true
  else
    "${wine_env[@]}" wine "$session" close </dev/null >/dev/null 2>&1 || true
    kill -TERM "$pid" 2>/dev/null || true
  fi
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  stop_helpers
}

# run_session NAME ENV...: the paint counts and the reply timing from inside the program.
run_session() {
  local name=$1
  shift
  fresh_dir
  start_board "$name-session"
  start_pair
  (cd "$work/dir" && exec "${wine_env[@]}" "$@" wine "$session" measure "$seconds" "$samples") \
    </dev/null >"$work/$name.session" 2>>"$work/session.err" || true
  stop_helpers
  rm -f "$prefix/dosdevices/com6" "$prefix/dosdevices/com7"
}

old_way=(TARVEX_SLOW_PAINT=1 TARVEX_POLL_PORT=1)
for r in $(seq 1 "$rounds"); do
  echo "round $r of $rounds ..." >&2
  run_program "floor.$r" "$floor"
  run_program "now.$r" "$exe"
  run_program "old.$r" "$exe" "${old_way[@]}"
  run_session "now.$r"
  run_session "old.$r" "${old_way[@]}"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- The report -----------------------------------------------------------------------------
# value FILE KEY: one figure of a measurement, "-" when there is none.
value() {
  local v
  v=$(awk -v k="$2" '$1 == k {print $2; exit}' "$work/$1" 2>/dev/null)
  echo "${v:--}"
}
# median NAME PHASE KEY: the median over the rounds, then every round's figure.
median() {
  local name=$1 phase=$2 key=$3 r vals=()
  for r in $(seq 1 "$rounds"); do
    v=$(value "$name.$r.$phase" "$key")
    [ "$v" != "-" ] && vals+=("$v")
  done
  if [ "${#vals[@]}" = 0 ]; then echo "-"; return; fi
  local m
  m=$(printf '%s\n' "${vals[@]}" | sort -g | awk '{v[NR] = $1} END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  local IFS=,
  echo "$m (${vals[*]})" | sed 's/,/, /g'
}
row() { printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$4"; }

echo "Wine $(wine --version 2>/dev/null) on Xvfb $xdisplay; $rounds rounds of $seconds s idle after 6 s of start-up, $seconds s paused from $settle s after X(stop),"
echo "and $run_seconds s running square.txt against the board; $(nproc) processors, load average $load_before before, $load_after after;"
echo "the programs' directories on $fs. Medians, then every round's figure."
echo
row "measure" "now" "old way (TARVEX_SLOW_PAINT=1 TARVEX_POLL_PORT=1)" "floor (bare window, same timers)"
row "---" "---" "---" "---"
row "idle: tarvex.exe CPU, % of a core" "$(median now idle cpu_program)" "$(median old idle cpu_program)" "$(median floor idle cpu_program)"
row "idle: wineserver CPU" "$(median now idle cpu_server)" "$(median old idle cpu_server)" "$(median floor idle cpu_server)"
row "idle: other Wine processes' CPU" "$(median now idle cpu_others)" "$(median old idle cpu_others)" "$(median floor idle cpu_others)"
row "idle: window thread wake-ups a second" "$(median now idle wakeups_window)" "$(median old idle wakeups_window)" "$(median floor idle wakeups_window)"
row "idle: receive thread wake-ups a second" "$(median now idle wakeups_receive)" "$(median old idle wakeups_receive)" ""
row "idle: tarvex.exe write calls a second" "$(median now idle write_calls)" "$(median old idle write_calls)" "$(median floor idle write_calls)"
row "idle: tarvex.exe bytes to the disk a second" "$(median now idle disk_bytes)" "$(median old idle disk_bytes)" "$(median floor idle disk_bytes)"
row "idle: wineserver bytes to the disk a second" "$(median now idle disk_bytes_server)" "$(median old idle disk_bytes_server)" "$(median floor idle disk_bytes_server)"
row "paused (X(stop)): tarvex.exe CPU" "$(median now paused cpu_program)" "$(median old paused cpu_program)" ""
row "paused: wineserver CPU" "$(median now paused cpu_server)" "$(median old paused cpu_server)" ""
row "paused: window thread wake-ups a second" "$(median now paused wakeups_window)" "$(median old paused wakeups_window)" ""
row "paused: receive thread wake-ups a second" "$(median now paused wakeups_receive)" "$(median old paused wakeups_receive)" ""
row "paused: tarvex.exe write calls a second" "$(median now paused write_calls)" "$(median old paused write_calls)" ""
row "paused: tarvex.exe bytes to the disk a second" "$(median now paused disk_bytes)" "$(median old paused disk_bytes)" ""
row "paused: wineserver bytes to the disk a second" "$(median now paused disk_bytes_server)" "$(median old paused disk_bytes_server)" ""
row "running: axis groups the board got" "$(median now running groups_sent)" "$(median old running groups_sent)" ""
row "running: tarvex.exe CPU" "$(median now running cpu_program)" "$(median old running cpu_program)" ""
row "running: wineserver CPU" "$(median now running cpu_server)" "$(median old running cpu_server)" ""
row "running: window thread wake-ups a second" "$(median now running wakeups_window)" "$(median old running wakeups_window)" ""
row "running: receive thread wake-ups a second" "$(median now running wakeups_receive)" "$(median old running wakeups_receive)" ""
row "idle: paints a second, main window" "$(median now session paints_idle_main)" "$(median old session paints_idle_main)" ""
row "  of them for the tick period's row alone" "$(median now session paints_idle_period_row)" "$(median old session paints_idle_period_row)" ""
row "idle: paints a second, the 29 controls" "$(median now session paints_idle_controls)" "$(median old session paints_idle_controls)" ""
row "paused: paints a second, main window" "$(median now session paints_paused_main)" "$(median old session paints_paused_main)" ""
row "  of them for the tick period's row alone" "$(median now session paints_paused_period_row)" "$(median old session paints_paused_period_row)" ""
row "paused: paints a second, the 29 controls" "$(median now session paints_paused_controls)" "$(median old session paints_paused_controls)" ""
row "running: paints a second, main window" "$(median now session paints_running_main)" "$(median old session paints_running_main)" ""
row "running: paints a second, the 29 controls" "$(median now session paints_running_controls)" "$(median old session paints_running_controls)" ""
for k in p50 p99 max; do
  row "reply to UI.ConfirmSet, $k (ms)" "$(median now session reply_${k}_ms)" "$(median old session reply_${k}_ms)" ""
done
row "  samples a round (lost)" "$(value now.1.session reply_samples) ($(median now session reply_lost))" \
  "$(value old.1.session reply_samples) ($(median old session reply_lost))" ""
if [ -s "$work/session.err" ]; then
  echo
  echo "wine_window_bench: $(head -c 600 "$work/session.err")"
fi
