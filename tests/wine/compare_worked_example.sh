#!/usr/bin/env bash
# compare_worked_example.sh — the generator's worked example run by the Linux program and by
# the Windows program under Wine, each against a fresh emulated board: both boards must log
# the same decoded items in the same order (their arrival times aside).
#
# Each side runs its own suite's case Buttons.GenerateOpenAndRunTheWorkedExample, which types
# the eight values, clicks Generate, Open and Run and waits for the run's end.
# Usage: compare_worked_example.sh LINUX_WINDOW_TEST WINE_RUN PREFIX BOARDSIM WINDOWS_TEST_EXE
set -uo pipefail
linux_test=$1
runner=$2
prefix=$3
boardsim=$4
windows_test=$5
case_name="Buttons.GenerateOpenAndRunTheWorkedExample"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "compare: $*" >&2
  exit 1
}

[ -x "$linux_test" ] ||
  fail "no Linux window suite at $linux_test (build the Linux program first: scripts/build normal)"

if ! TARVEX_KEEP_BOARD_LOG="$work/linux.log" QT_QPA_PLATFORM=offscreen \
  "$linux_test" --gtest_filter="$case_name" >"$work/linux.out" 2>&1; then
  cat "$work/linux.out" >&2
  fail "the Linux program's run failed"
fi
if ! TARVEX_WINE_KEEP_BOARD_LOG="$work/windows.log" "$runner" --prefix "$prefix" --board 4 \
  --boardsim "$boardsim" --gui "$windows_test" --gtest_filter="$case_name" >"$work/windows.out" 2>&1; then
  cat "$work/windows.out" >&2
  fail "the Windows program's run failed"
fi
for side in linux windows; do
  [ -s "$work/$side.log" ] || fail "no board log from the $side run"
  grep -q "\[  PASSED  \] 1 test" "$work/$side.out" || fail "the $side run did not run its case"
  # The items without their arrival times.
  sed -E 's/"t_us":[0-9]+,?//' "$work/$side.log" >"$work/$side.items"
done

n=$(grep -c '"kind":"axis_group"' "$work/linux.items")
[ "$n" -ge 30 ] || fail "the Linux board logged only $n axis groups"
if ! diff -u "$work/linux.items" "$work/windows.items" >"$work/diff"; then
  head -n 60 "$work/diff" >&2
  fail "the two boards logged different items"
fi
echo "compare: both boards logged the same $(wc -l <"$work/linux.items") items ($n axis groups)"
