#!/usr/bin/env bash
# Runs the engine against the emulated board for a fixed time and prints its running costs:
# CPU while idle and while running, the machine tick's period, the reply-to-flag delay.
# Usage: bench/engine_report.sh [BUILD_DIR] [SECONDS_PER_PHASE] [REPLY_SAMPLES]
# BUILD_DIR defaults to build/normal (scripts/build normal builds it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/normal}
seconds=${2:-15}
samples=${3:-500}

bench="$build/bench/engine_bench"
boardsim="$build/tools/boardsim/boardsim"
for f in "$bench" "$boardsim"; do
  if [ ! -x "$f" ]; then
    echo "engine_report: $f is missing; build with: cmake --build $build --target engine_bench boardsim" >&2
    exit 2
  fi
done
echo "== engine report ($(uname -srm), $(nproc) cores)"
"$bench" --boardsim "$boardsim" --seconds "$seconds" --samples "$samples"
