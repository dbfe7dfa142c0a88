#!/usr/bin/env bash
# Compares two builds of the program idle, side by side: both run at once on one Xvfb, each
# against its own emulated board (timed mode) on COM4, in a copy of examples/, so the
# machine's load weighs on both alike; their CPU over the same seconds (every thread, from
# /proc/PID/task/*/schedstat) is printed per round. Reports, never asserts.
# Usage: bench/idle_pair.sh PROGRAM_A PROGRAM_B [ROUNDS] [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/lib.sh"
if [ $# -lt 2 ]; then
  echo "usage: bench/idle_pair.sh PROGRAM_A PROGRAM_B [ROUNDS] [SECONDS]" >&2
  exit 2
fi
a=$(realpath "$1")
b=$(realpath "$2")
rounds=${3:-5}
seconds=${4:-10}
boardsim=${BOARDSIM:-$top/build/normal/tools/boardsim/boardsim}
if [ ! -x "$boardsim" ]; then
  echo "idle_pair: $boardsim is missing (set BOARDSIM, or build boardsim)" >&2
  exit 2
fi
work=$(mktemp -d /tmp/idle-pair.XXXXXX)
pids=()
xpid=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb || { echo "idle_pair: no Xvfb could start" >&2; exit 1; }

# A board and a working folder for each side.
for side in a b; do
  mkdir -p "$work/$side"
  cp "$top"/examples/* "$work/$side/"
  "$boardsim" --mode timed --log /dev/null >"$work/$side.board" &
  pids+=($!)
done
for side in a b; do
  for _ in $(seq 50); do
    [ -s "$work/$side.board" ] && break
    sleep 0.1
  done
done
port_a=$(head -n 1 "$work/a.board" | awk '{print $NF}')
port_b=$(head -n 1 "$work/b.board" | awk '{print $NF}')

# cpu_ns PID: the CPU time of every thread of a process, ns.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
echo "== idle, Xvfb, $seconds s a round: A = $a, B = $b"
for r in $(seq "$rounds"); do
  (cd "$work/a" && exec env TARVEX_COM4="$port_a" DISPLAY="$xdisplay" QT_QPA_PLATFORM=xcb "$a" \
    >/dev/null 2>&1) &
  pa=$!
  (cd "$work/b" && exec env TARVEX_COM4="$port_b" DISPLAY="$xdisplay" QT_QPA_PLATFORM=xcb "$b" \
    >/dev/null 2>&1) &
  pb=$!
  sleep 3  # start-up out of the way
  a0=$(cpu_ns "$pa") b0=$(cpu_ns "$pb")
  sleep "$seconds"
  a1=$(cpu_ns "$pa") b1=$(cpu_ns "$pb")
  kill "$pa" "$pb" 2>/dev/null || true
  wait "$pa" "$pb" 2>/dev/null || true
  awk -v r="$r" -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v s="$seconds" \
    'BEGIN {printf "round %d: A %.2f %%  B %.2f %% of one core\n", r, a / s / 1e7, b / s / 1e7}'
done
