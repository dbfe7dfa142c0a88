# tarvex_window.sh — sourced (not run) by the window tests of the real tarvex.exe under
# Wine: starts the program in a fresh working directory, finds its main window on the X
# display, and closes it again. Each script sets `tag` (its name in messages) first.
#
# Run by tests/wine/wine-run --board 4 --gui --host, which gives the prefix, the board on COM4
# and its log (TARVEX_BOARD_LOG_UNIX).
title="Quorvane Vok Tarvex32"
pid=""
work=$(mktemp -d)
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "$tag: $*" >&2
  [ -s "$work/tarvex.out" ] && sed 's/^/tarvex.exe: /' "$work/tarvex.out" >&2
  exit 1
}

command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/setup installs it)"
[ -n "${DISPLAY:-}" ] || fail "no X display"
log=${TARVEX_BOARD_LOG_UNIX:-}
[ -n "$log" ] || fail "no board (run through wine-run --board 4)"

# The axis groups the board has had.
groups() { grep -c '"kind":"axis_group"' "$log" 2>/dev/null; }

# Starts EXE in the working directory and waits for its window; sets pid and wid.
start_tarvex() {
  cd "$work" || fail "cannot enter $work"
  wine "$1" </dev/null >"$work/tarvex.out" 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 1 600); do
    wid=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "tarvex.exe ended during start-up"
    sleep 0.1
  done
  fail "no window titled \"$title\" within 60 s"
}

# Sets ox and oy to the client area's top left on the screen, through PROBE.
client_origin() {
  local origin
  origin=$(wine "$1" origin </dev/null 2>/dev/null | tr -d '\r')
  read -r ox oy <<<"$origin"
  [[ "$ox" =~ ^-?[0-9]+$ && "$oy" =~ ^-?[0-9]+$ ]] || fail "no client origin from the probe: '$origin'"
}

# Posts WM_CLOSE through PROBE and waits (60 s at most) for the program to end; the
# program's exit status is in closed_rc.
close_tarvex() {
  wine "$1" close </dev/null >/dev/null 2>&1 || fail "the probe found no window to close"
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "tarvex.exe still runs 60 s after WM_CLOSE"
  wait "$pid"
  closed_rc=$?
  pid=""
}
