#!/usr/bin/env bash
# compare_prep_outputs.sh — tarvex-prep and tarvex-prep.exe (under Wine) on the same inputs:
# the files they write, what they print and their exit status must be the same, byte for byte.
#
# The cases are the sample programs at the tolerances they need, a refused one, the forms of
# the output (CR LF and LF, standard output, inch) and checks of the converted parts and of the
# generator's worked example.
# Usage: compare_prep_outputs.sh LINUX_PREP WINE_RUN PREFIX WINDOWS_PREP_EXE DATA_DIR
set -uo pipefail
linux_prep=$1
runner=$2
prefix=$3
windows_prep=$4
data=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The Windows program's streams each to a file of their own (the runner merges them): run from
# the runner as a host command, in the runner's prefix.
cat >"$work/as-windows.sh" <<'HOST'
#!/usr/bin/env bash
dir=$1
shift
cd "$dir" && wine "$@" </dev/null >stdout 2>stderr
HOST
chmod +x "$work/as-windows.sh"
fail() {
  echo "compare: $*" >&2
  exit 1
}
[ -x "$linux_prep" ] ||
  fail "no Linux tarvex-prep at $linux_prep (build the Linux program first: scripts/build normal)"

cases=(
  "pcb2gcode-drill-g81-mm.ngc"
  "pcb2gcode-drill-g81-inch.ngc --line-end lf"
  "pcb2gcode-isolation-inch-trimmed.ngc --tolerance 0.1"
  "pcb2gcode-isolation-inch-trimmed.ngc"
  "blendercam-grbl-cutout.gcode --tolerance 0.1 -o -"
  "freecad-linuxcnc-profile-g43-m6.ngc --tolerance 0.1 --units inch"
  "freecad-centroid-inch-g53-m99.ngc"
  "laser-focus-tuning-m4.nc --tolerance 0.1"
  "svg2gcode-plotter-square.gcode --tolerance 0.1 -o square.nc"
  "handwritten-mill-O1000-g43.gcode"
)
n=0
prep() {  # side, directory, arguments: one run, its streams and status in the directory
  local side=$1 dir=$2
  shift 2
  if [ "$side" = linux ]; then
    (cd "$dir" && "$linux_prep" "$@" </dev/null >stdout 2>stderr)
  else
    "$runner" --prefix "$prefix" --host "$work/as-windows.sh" "$dir" "$windows_prep" "$@" \
      >/dev/null 2>&1
  fi
  echo $? >"$dir/status"
}
run_case() {  # side, then the case's words
  local side=$1
  shift
  local dir="$work/$n/$side"
  mkdir -p "$dir/checks"
  cp "$data"/*.ngc "$data"/*.gcode "$data"/*.nc "$data"/*.txt "$dir"/
  prep "$side" "$dir" "$@"
  # The conversion's own parts, checked on the same side.
  for part in "$dir"/*.tvx.nc "$dir"/square.nc; do
    [ -f "$part" ] || continue
    local name
    name=$(basename "$part")
    mkdir -p "$dir/checks/$name"
    cp "$part" "$dir/checks/$name/"
    prep "$side" "$dir/checks/$name" --check "$name"
  done
}
for c in "${cases[@]}"; do
  n=$((n + 1))
  read -r -a words <<<"$c"
  run_case linux "${words[@]}"
  run_case windows "${words[@]}"
done
n=$((n + 1))
run_case linux --check generator-worked-example.txt
run_case windows --check generator-worked-example.txt

written=$(cat "$work"/*/linux/status | grep -c '^0$')
[ "$written" -ge 8 ] || fail "only $written of the Linux conversions were written"
for k in $(seq 1 "$n"); do
  [ -s "$work/$k/linux/status" ] || fail "case $k: the Linux side did not run"
  if ! diff -r "$work/$k/linux" "$work/$k/windows" >"$work/diff"; then
    head -n 40 "$work/diff" >&2
    fail "case $k (${cases[$((k - 1))]:-check}): the two programs differ"
  fi
done
echo "compare: the Linux and the Windows tarvex-prep gave the same bytes in $n cases"
