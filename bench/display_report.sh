#!/usr/bin/env bash
# Reports the display tick's cost (examples' outline and a 10,000-segment outline), the CPU
# while idle with the window shown, resident memory and the time to the first picture.
# Usage: bench/display_report.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/normal}
seconds=${2:-5}
bench="$build/bench/display_bench"
if [ ! -x "$bench" ]; then
  echo "display_report: $bench is missing; build with: cmake --build $build --target display_bench" >&2
  exit 2
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
echo "== display report ($(uname -srm), $(nproc) cores, platform $QT_QPA_PLATFORM)"
echo "-- the examples' outline"
"$bench" --seconds "$seconds"
echo "-- a 10,000-segment outline"
"$bench" --segments 10000 --seconds "$seconds"
