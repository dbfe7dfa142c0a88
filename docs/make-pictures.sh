#!/usr/bin/env bash
# make-pictures.sh — makes the pictures of the operator's guide (docs/operating.md) again,
# all of them, from the real program: tarvex on a virtual X display against the emulated
# board, in a scratch copy of examples/, driven through the guide's first job with real
# clicks and keys (xdotool); the window is taken as it shows (ImageMagick's import) and
# the labels are drawn on it where the program's own layout puts each control and text
# (the layout probe, built beside the program). Then the Windows program under Wine, once.
#
# Usage: docs/make-pictures.sh [--no-windows]
#   --no-windows  leaves the Windows picture as it is (no Wine)
# Installs what is missing (scripts/setup), builds what it starts, and leaves no process
# behind. The pictures are written to docs/*.png; nothing else in the tree changes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
docs="$top/docs"
windows=1
for arg in "$@"; do
  case "$arg" in
    --no-windows) windows=0 ;;
    *) echo "make-pictures: unknown argument '$arg' (use --no-windows)" >&2; exit 2 ;;
  esac
done

"$top/scripts/setup"
"$top/scripts/build" normal --target tarvex boardsim layout_probe >/dev/null
if [ "$windows" = 1 ]; then "$top/scripts/build" windows --target tarvex window_probe >/dev/null; fi
bin="$top/build/normal"
font=/usr/share/fonts/truetype/nanum/NanumGothic.ttf
bold=/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf
title="Quorvane Vok Tarvex32"

work=$(mktemp -d /tmp/tarvex-pictures.XXXXXX)
pids=()
prefix=""
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ -n "$prefix" ]; then WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
say() { echo "make-pictures: $*"; }
fail() { echo "make-pictures: $*" >&2; exit 1; }

# --- The program's own layout ----------------------------------------------------------------
layout="$work/layout.txt"
"$bin/tests/docs/layout_probe" >"$layout" || fail "the layout probe failed"
# ctl ID: "X Y WIDTH HEIGHT" of control ID in the main window's client area.
ctl() { awk -F'\t' -v id="$1" '$1 == "control" && $2 == id { print $4, $5, $6, $7; f = 1 } END { exit !f }' "$layout"; }
# dctl ID: the same for a control of the settings dialog.
dctl() { awk -F'\t' -v id="$1" '$1 == "dialog_control" && $2 == id { print $4, $5, $6, $7; f = 1 } END { exit !f }' "$layout"; }
# texts_box KIND XMIN XMAX YMIN YMAX: "X Y W H" around the texts drawn from within that
# range of places (a cell is 8 x 16 pixels, a Korean character 16 wide).
texts_box() {
  awk -F'\t' -v k="$1" -v x0="$2" -v x1="$3" -v y0="$4" -v y1="$5" '
    $1 == k && $2 >= x0 && $2 <= x1 && $3 >= y0 && $3 <= y1 {
      t = $4; sub(/^ +/, "", t); lead = length($4) - length(t)
      l = $2 + 8 * lead; r = $2 + 8 * length($4)
      if (!n++ || l < L) L = l; if (r > R) R = r
      if (n == 1 || $3 < T) T = $3; if ($3 + 16 > B) B = $3 + 16 }
    END { if (!n) exit 1; print L, T, R - L, B - T }' "$layout"
}
read -r client_w client_h < <(awk -F'\t' '$1 == "client" { print $2, $3 }' "$layout")
read -r frame_l frame_t frame_r frame_b < <(awk -F'\t' '$1 == "frame" { print $2, $3, $4, $5 }' "$layout")

# --- A virtual display, the board and the program --------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# start_board [--link PATH]: the emulated board (confirming each segment after its time), as
# scripts/run starts it; sets pty and board_log.
start_board() {
  board_log="$work/board$#.log"
  "$bin/tools/boardsim/boardsim" --mode timed --log "$board_log" "$@" >"$work/board.out" &
  pids+=($!)
  pty=""
  for _ in $(seq 50); do
    pty=$(head -n 1 "$work/board.out" 2>/dev/null | awk '{print $NF}')
    [ -n "$pty" ] && break
    sleep 0.1
  done
  [ -n "$pty" ] || fail "the emulated board did not start"
}
groups_sent() { grep -c '"kind":"axis_group"' "$board_log" 2>/dev/null || true; }

# window_named TITLE: waits (60 s at most) for a window of that title; sets found and, from
# xdotool, X, Y, WIDTH and HEIGHT: its place on the screen.
window_named() {
  found=""
  for _ in $(seq 600); do
    found=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || fail "no window titled \"$1\""
  eval "$(xdotool getwindowgeometry --shell "$found")"
}
# find_window: the program's main window; sets wid and its place.
find_window() {
  window_named "$title"
  wid=$found win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# Client positions are those of the layout: the Linux program's X window is its client area.
click_at() { xdotool mousemove --sync $((win_x + $1)) $((win_y + $2)) click 1; sleep 0.3; }
click() {
  local x y w h
  read -r x y w h < <(ctl "$1") || fail "no control $1 in the layout"
  click_at $((x + w / 2)) $((y + h / 2))
}
# type_into ID TEXT: clicks into an edit box and types.
type_into() { click "$1"; xdotool type --delay 40 "$2"; sleep 0.2; }
# type_to_window TEXT: keys typed to the main window itself (clicked beside its panes first,
# where nothing takes the keys), ended by Enter.
type_to_window() { click_at 680 40; xdotool type --delay 60 "$1"; xdotool key Return; sleep 0.5; }
# shot NAME: the client area as it shows, into $work/NAME.png.
shot() { import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$work/$1.png"; }
# wait_groups N: waits (60 s at most) until the board has had N axis groups.
wait_groups() {
  for _ in $(seq 600); do [ "$(groups_sent)" -ge "$1" ] && return 0; sleep 0.1; done
  fail "the board had $(groups_sent) axis groups, not $1"
}
# wait_saved X Y Z: waits (120 s at most) until "range.txt" holds that position.
wait_saved() {
  local want="$1 $2 $3" got=""
  for _ in $(seq 600); do
    got=$(od -An -v -t f8 -N 24 "$run_dir/range.txt" 2>/dev/null | tr -s ' \n' '  ' |
      awk '{ printf "%g %g %g", $1, $2, $3 }')
    [ "$got" = "$want" ] && return 0
    sleep 0.2
  done
  fail "range.txt holds $got, not $want"
}
# --- The first job, step by step -------------------------------------------------------------
run_dir="$work/examples"
cp -r "$top/examples" "$run_dir"
start_board
say "the emulated board is on $pty"
(cd "$run_dir" && exec env TARVEX_COM4="$pty" "$bin/window/tarvex") >"$work/tarvex.out" 2>&1 &
pids+=($!)
tarvex_pid=$!
find_window
sleep 2
shot start

# Jog each axis and stop it; then the origin.
click 0; sleep 1.5; shot jog        # X(+)
click 101; sleep 0.5; shot stop     # X(stop)
click 100; sleep 0.8; click 7       # Y(+), Y(stop)
click 5; sleep 0.5; click 8         # Z(-), Z(stop)
sleep 0.5
click 12; sleep 0.8; shot origin    # Origin

# The worked example's hatch: the eight values, Generate, the lower Open, Run.
type_into 1001 10; type_into 15 1; type_into 16 2; type_into 17 1
type_into 18 6; type_into 19 1; type_into 20 1.5; type_into 21 1
click 24; sleep 0.8; shot generate  # Generate
click 26; sleep 0.8; shot open      # Open (test.txt)
before=$(groups_sent)
click 25                            # Run
wait_groups $((before + 6)); sleep 0.3; shot run
click 11; sleep 0.8; shot wait      # Wait
click 25; sleep 1.5                 # Run: resumes
click 27; sleep 0.8; shot stopped   # Stop (the generator panel's)

# The same program simulated: Open it again, type simul.
click 26; sleep 0.5
type_to_window simul
sleep 2; shot simul
wait_saved 10 7.5 -1.5; sleep 0.5; shot complete

# The settings dialog: init typed to the window.
type_to_window init
window_named Dialog
sleep 0.5  # its first paint
dlg_x=$X dlg_y=$Y dlg_w=$WIDTH dlg_h=$HEIGHT
import -window root -crop "${dlg_w}x${dlg_h}+${dlg_x}+${dlg_y}" +repage "$work/dialog.png"
# Back to the main window for the next keys, and the program ends with the script.
click_at 680 40

# --- Labels ----------------------------------------------------------------------------------
# A picture is drawn in steps: begin SRC [X Y W H] (crop to a part of the client area), then
# box, badge, tag, lead and caption in client pixels, then finish NAME.
red='#d01010' blue='#1050c0' green='#108020'
begin() {
  src="$work/$1.png"
  ox=${2:-0} oy=${3:-0}
  ops=(-crop "${4:-$client_w}x${5:-$client_h}+${ox}+${oy}" +repage -gravity NorthWest)
}
# box X Y W H [COLOUR]: a frame around an area, lightly filled; mark labels the last one.
box() {
  local c=${5:-$red}
  last_box=("$1" "$2" "$3")
  ops+=(-fill "${c}22" -stroke "$c" -strokewidth 2
        -draw "rectangle $(($1 - ox - 2)),$(($2 - oy - 2)) $(($1 + $3 - ox + 1)),$(($2 + $4 - oy + 1))"
        -stroke none)
}
# cbox ID [COLOUR]: box around control ID; tbox KIND X0 X1 Y0 Y1 [COLOUR]: around the texts
# drawn from those places; pbox PANE FIRST COUNT [COLOUR]: around lines of a pane (0 = top).
cbox() { local x y w h; read -r x y w h < <(ctl "$1"); box "$x" "$y" "$w" "$h" "${2:-$red}"; }
tbox() { local x y w h; read -r x y w h < <(texts_box "$1" "$2" "$3" "$4" "$5"); box "$x" "$y" "$w" "$h" "${6:-$red}"; }
pane_line() { awk -F'\t' -v p="$1" -v k="$2" '$1 == "pane" && $2 == p { print $3, $4 + k * $5, $5 }' "$layout"; }
pbox() {
  local x y step w=192
  read -r x y step < <(pane_line "$1" "$2")
  [ "$1" = operation ] && w=176
  box "$x" "$y" "$w" $((step * $3 - 4)) "${4:-$red}"
}
# badge X Y TEXT [COLOUR]: a round mark with a number or letter, centred on X, Y.
badge() {
  local c=${4:-$red} r=9 w=$((${#3} * 7))
  [ ${#3} -gt 1 ] && r=11
  ops+=(-fill "$c" -stroke white -strokewidth 1.5
        -draw "circle $(($1 - ox)),$(($2 - oy)) $(($1 - ox + r)),$(($2 - oy))" -stroke none
        -fill white -font "$bold" -pointsize 12 -annotate "+$(($1 - ox - w / 2))+$(($2 - oy - 8))" "$3")
}
# mark TEXT [COLOUR] [SIDE]: a badge at the last box drawn, so that it sits where the layout
# put what the box holds: left of its first line (left, the default), right of it (right), in
# its top right corner (corner) or just inside its top left corner (inside).
mark() {
  local x=${last_box[0]} y=${last_box[1]} w=${last_box[2]}
  case "${3:-left}" in
    left) badge $((x - 10)) $((y + 8)) "$1" "${2:-$red}" ;;
    right) badge $((x + w + 16)) $((y + 8)) "$1" "${2:-$red}" ;;
    corner) badge $((x + w - 7)) $((y + 2)) "$1" "${2:-$red}" ;;
    inside) badge $((x + 10)) $((y + 10)) "$1" "${2:-$red}" ;;
  esac
}
# tag X Y TEXT [COLOUR]: a short text on a light ground, its top left at X, Y.
tag() {
  ops+=(-font "$bold" -pointsize 13 -undercolor '#fffbe0' -fill "${4:-$red}"
        -annotate "+$(($1 - ox))+$(($2 - oy))" " $3 " -undercolor none)
}
# lead X1 Y1 X2 Y2 [COLOUR]: a line from a label to what it names.
lead() {
  ops+=(-stroke "${5:-$red}" -strokewidth 1.5
        -draw "line $(($1 - ox)),$(($2 - oy)) $(($3 - ox)),$(($4 - oy))" -stroke none)
}
# otag LINE TEXT [COLOUR]: a label beside the operation pane's line LINE, in the free space
# below the controls; dtag the same for the data pane, left of it.
otag() {
  local x y step
  read -r x y step < <(pane_line operation "$1")
  tag 726 "$y" "$2" "${3:-$red}"; lead 699 $((y + 8)) 728 $((y + 8)) "${3:-$red}"
}
dtag() {
  local x y step
  read -r x y step < <(pane_line data "$1")
  tag 24 262 "$2" "${3:-$green}"; lead 150 280 $((x - 3)) $((y + 8)) "${3:-$green}"
}
# widen N: N more pixels on the right, white, for labels (client pixels go on past the shot).
widen() { ops+=(-background white -gravity East -splice "${1}x0" -gravity NorthWest); }
# caption TEXT: a strip below the picture saying what it shows.
caption() {
  ops+=(-background '#f4f4f4' -gravity South -splice 0x30 -font "$font" -pointsize 15
        -fill black -annotate +0+7 "$1" -gravity NorthWest)
}
# finish NAME: writes docs/NAME.png, framed, with a palette of its own colours.
finish() {
  convert "$src" "${ops[@]}" -bordercolor '#909090' -border 1 -strip -dither None -colors 96 \
    "PNG8:$docs/$1.png"
  pictures+=("$1.png")
}
pictures=()

# Where things are, from the layout.
read -r gen_x gen_y _ < <(ctl 22)         # the generator panel starts at its X check box
# coord_row Y: one row of three coordinates; the probe's zeros are narrower than most numbers,
# so the box reaches a column's width (50 pixels) past the last one's start.
coord_row() {
  local x y w h
  read -r x y w h < <(texts_box text 320 470 "$1" "$1")
  box "$x" "$y" $((w - 16 + 46)) "$h" "${2:-$red}"
}

# The window: every area, lettered; the controls have a picture of their own.
begin start
box "$frame_l" "$frame_t" $((frame_r - frame_l + 1)) $((frame_b - frame_t + 1)) "$blue"; mark A "$blue" inside
coord_row 50; mark B
coord_row 70; mark C
coord_row 90; mark D
tbox text 520 520 50 50 "$blue"; mark E "$blue" right
tbox text 520 520 70 70 "$blue"; mark F "$blue" right
pbox data 0 20 "$green"; mark G "$green" corner
pbox operation 0 20 "$red"; mark H "$red" corner
tbox text 20 20 270 330 "$blue"; mark I "$blue"
tbox text 20 20 350 410 "$green"; mark J "$green"
tbox text 20 20 430 450 "$red"; mark K
tbox text 20 20 470 510 "$blue"; mark L "$blue"
tbox text 20 170 530 550 "$green"; mark M "$green"; tbox text 270 270 510 630 "$green"
read -r x y w h < <(ctl 0); read -r x2 y2 w2 h2 < <(ctl 13)
box "$x" "$y" $((x2 + w2 - x)) $((y2 + h2 - y)) "$red"; badge $((x - 8)) $((y + 2)) N
read -r x2 y2 w2 h2 < <(ctl 27)
box "$gen_x" "$gen_y" $((x2 + w2 - gen_x)) $((y2 + h2 - gen_y)) "$blue"; badge $((gen_x - 8)) $((gen_y + 2)) O "$blue"
caption "The main window just after start-up, with the emulated board on COM4 (A-O: see the guide)"
finish window

# The 29 controls, numbered in the order the program makes them, with what each is for.
read -r x y w h < <(ctl 27)
panel_x=700 panel_y=10 panel_w=$((client_w - 700)) panel_h=$((y + h + 12 - 10))
begin start $panel_x $panel_y $panel_w $panel_h
widen 290
n=0
legend_y=$((panel_y + 4))
while IFS=$'\t' read -r _ id kind x y w h text; do
  n=$((n + 1))
  case "$kind" in
    edit) badge $((x + w + 10)) $((y + h / 2)) "$n" ;;
    check) badge $((x - 9)) $((y + h / 2)) "$n" ;;
    *) badge $((x + 2)) $((y + 3)) "$n" ;;
  esac
  case "$id" in
    0 | 100 | 2) name="$text: jog ${text:0:1} upwards" ;;
    3 | 4 | 5) name="$text: jog ${text:0:1} downwards" ;;
    101 | 7 | 8) name="$text: stop every axis, pause" ;;
    9) name="$text: choose a program (file dialog)" ;;
    10 | 25) name="$text: start or resume the run" ;;
    11) name="$text: pause the run or simulation" ;;
    12) name="$text: here is X, Y, Z = 0" ;;
    14) name="$text: here is Z = 0" ;;
    13) name="command box (typed keywords)" ;;
    22) name="$text (X enabled): shows its state" ;;
    23) name="$text (Y enabled): nothing" ;;
    1001) name="X길이: X length of the hatch" ;;
    18) name="Y길이: Y length of the hatch" ;;
    15 | 19) name="시작점: start pitch ($([ "$id" = 15 ] && echo X || echo Y))" ;;
    16 | 20) name="중간점: middle pitch ($([ "$id" = 16 ] && echo X || echo Y))" ;;
    17 | 21) name="끝점: end pitch ($([ "$id" = 17 ] && echo X || echo Y))" ;;
    24) name="$text: write test.txt from the boxes" ;;
    26) name="$text: open test.txt" ;;
    27) name="$text: close the program, pause" ;;
    *) name="$text" ;;
  esac
  ops+=(-font "$font" -pointsize 12 -fill black
        -annotate "+$((client_w - ox + 12))+$((legend_y - oy))" "$(printf '%2d  %s' "$n" "$name")")
  legend_y=$((legend_y + 14))
done < <(awk -F'\t' '$1 == "control"' "$layout")
caption "The 29 controls, numbered in the order the program creates them"
finish controls

# The first job.
last() { echo $((20 - $1)); }  # the top one of a pane's last N lines
begin start
pbox data 0 2 "$green"; dtag 1 "the board's port opened"
pbox operation "$(last 2)" 2; otag 18 "no settings file yet"; otag 19 "the port is held"
caption "1. Started with the emulated board: the port is open, and no range.txt was there yet"
finish step1-start

begin jog
cbox 0; coord_row 50; pbox operation "$(last 1)" 1
tag 330 30 "X counts up, 2 units a second"; otag 19 "the X group was sent"
caption "2. X(+) clicked: the board moves X, and the window counts the position up"
finish step2-jog

begin stop
cbox 101; coord_row 50; coord_row 70 "$blue"; coord_row 90 "$blue"; pbox operation "$(last 1)" 1
tag 470 30 "where it stopped"
caption "2. X(stop) clicked: every axis stops; the position is saved in range.txt"
finish step2-stop

begin origin
cbox 12; coord_row 50; coord_row 70; coord_row 90; pbox operation "$(last 4)" 4
tag 460 30 "all zero now"; otag 16 "the zero-move burst"
caption "2. Origin clicked: here is X, Y, Z = 0, and the board is told so"
finish step2-origin

begin generate 0 0 "$client_w" "$client_h"
for id in 1001 15 16 17 18 19 20 21 24; do cbox "$id"; done
pbox data 0 8 "$green"; dtag 4 "X length echoed: 10."
widen 200
read -r x y w h < <(ctl 18); tag $((client_w + 8)) $((y + 1)) "length: X 10, Y 6"
read -r x y w h < <(ctl 19); tag $((client_w + 8)) $((y + 1)) "start pitch: 1, 1"
read -r x y w h < <(ctl 20); tag $((client_w + 8)) $((y + 1)) "middle pitch: 2, 1.5"
read -r x y w h < <(ctl 21); tag $((client_w + 8)) $((y + 1)) "end pitch: 1, 1"
read -r x y w h < <(ctl 24); tag $((client_w + 8)) $((y + 4)) "Generate: test.txt written"
caption "3. The worked example's eight values typed, then Generate"
finish step3-generate

begin open
cbox 26; pbox operation "$(last 4)" 4; otag 16 "test.txt is the program"
caption "3. Open (generator panel) clicked: test.txt is open, Ready_Mode"
finish step3-open

begin run
cbox 25; coord_row 50; coord_row 70 "$blue"; coord_row 90 "$blue"
tbox text 520 520 50 50 "$green"; pbox operation 0 20; pbox data 0 20 "$green"
box "$frame_l" "$frame_t" $((frame_r - frame_l + 1)) $((frame_b - frame_t + 1)) "$blue"
tag 470 8 "position / previous target / target"; tag 545 40 "line" "$green"
otag 19 "phases of each segment"; dtag 10 "blocks, ca, replies"
caption "3. Run clicked: the program runs block by block; each segment waits for the board's c"
finish step3-run

begin wait
cbox 11; coord_row 50; pbox operation "$(last 5)" 5; otag 15 "Stop_Mode, the burst"
caption "4. Wait clicked: the run pauses at the segment's target (Run resumes it)"
finish step4-wait

begin stopped
cbox 27; coord_row 50
caption "4. Stop (generator panel) clicked: the program file is closed and the machine pauses"
finish step4-stop

begin simul
cbox 26; pbox operation 0 20; pbox data 0 20 "$green"; coord_row 50
dtag 10 "no ca, no c: nothing sent"; otag 19 "the same phases"
caption "5. simul typed after Open: the same program, moved on the screen only"
finish step5-simul

begin complete
coord_row 50; pbox operation "$(last 1)" 1; tbox text 20 20 450 450 "$blue"
tag 430 30 "the program's last point"; otag 19 "M2: the end"; tag 180 446 "M2 read" "$blue"
caption "5. Complete_Status: the program ended at its M2 block; range.txt holds the end point"
finish step5-complete

# The settings dialog, as init opens it, with what each box is.
src_dialog() {
  src="$work/dialog.png"; ox=0 oy=0
  ops=(-gravity NorthWest)
}
src_dialog
dbox() { local x y w h; read -r x y w h < <(dctl "$1"); box "$x" "$y" "$w" "$h" "${2:-$red}"; }
for id in 1003 1005 1007; do dbox "$id"; done
for id in 1009 1011 1013 1015 1017 1019; do dbox "$id" "$blue"; done
dbox 1021 "$green"; dbox 1023 "$green"; dbox 1025; dbox 1000; dbox 1001 "$blue"
read -r _ dialog_h _ < <(awk -F'\t' '$1 == "dialog" { print $2, $3 }' "$layout")
ops+=(-background white -gravity South -splice 0x70 -gravity NorthWest)
read -r x y w h < <(dctl 1021)
tag 10 $((dialog_h + 8)) "Xpoint Ypoint Zpoint: the position"
tag 10 $((dialog_h + 28)) "Xmin ... Zmax: travel limits (kept, not applied)" "$blue"
tag 10 $((dialog_h + 48)) "Vel: feed   Acc: kept   Com: port number" "$green"
tag 300 $((dialog_h + 8)) "CHANGE: take the edited boxes"
tag 300 $((dialog_h + 28)) "CLOSE: close the dialog" "$blue"
caption "The settings dialog (init typed to the window)"
finish settings

# --- The Windows program under Wine ---------------------------------------------------------
if [ "$windows" = 1 ]; then
  kill "$tarvex_pid" 2>/dev/null || true
  wait "$tarvex_pid" 2>/dev/null || true
  say "the Windows program under Wine (a prefix of its own; its first start takes a while)"
  prefix="$work/wine"
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  . "$top/scripts/wine-locale.sh"
  tarvex_wine_locale
  mkdir -p "$prefix"
  wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "Wine does not start"; }
  # The program's Korean texts need a font with Hangul, as scripts/run links it.
  for face in System Tahoma "MS Sans Serif" "Microsoft Sans Serif"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$face" /t REG_MULTI_SZ /d 'NanumGothic.ttf,NanumGothic' /f >>"$work/wineboot.log" 2>&1
  done
  wineserver -w
  start_board --link "$prefix/dosdevices/com4"
  win_dir="$work/examples-windows"
  cp -r "$top/examples" "$win_dir"
  (cd "$win_dir" && exec wine "$top/build/windows/tarvex.exe") >"$work/tarvex-windows.out" 2>&1 &
  pids+=($!)
  find_window
  sleep 3
  probe_exe="$top/build/windows/tests/window_probe.exe"
  read -r cx cy < <(wine "$probe_exe" origin 2>/dev/null | tr -d '\r')
  [[ "$cx" =~ ^-?[0-9]+$ && "$cy" =~ ^-?[0-9]+$ ]] || fail "no client origin of the Windows program"
  wclick() {
    local x y w h
    read -r x y w h < <(ctl "$1")
    xdotool mousemove --sync $((cx + x + w / 2)) $((cy + y + h / 2)) click 1
    sleep 0.3
  }
  wclick 0; sleep 1.5; wclick 101; sleep 1
  import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$work/windows.png"
  wine "$probe_exe" close >/dev/null 2>&1 || true
  src="$work/windows.png" ox=0 oy=0 ops=(-gravity NorthWest)
  caption "The Windows program, tarvex.exe, under Wine: the same window after X(+) and X(stop)"
  finish windows
fi

say "made ${pictures[*]} in docs/"
