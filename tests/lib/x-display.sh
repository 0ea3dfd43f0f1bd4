# For the scripts that run the real game in a virtual X display; need_tools
# serves any script. Source it:
#   start_x_display WORK OUT [SIZE [TAG]]
#                             Xvfb of SIZE (800x600 unless given) at 24 bits
#                             on a free display, then openbox; logs to
#                             OUT/xvfb TAG.log and OUT/openbox TAG.log; sets
#                             XVFB_PID and WM_PID, exports DISPLAY; on
#                             failure sets REASON and returns 1
#   stop_x_display            openbox, then Xvfb, each with stop_pid; clears
#                             WM_PID and XVFB_PID
#   stop_pid PID              TERM, KILL after 3 s, then waits for it
#   wait_for FLAG PATH SECS   until `test FLAG PATH` holds; 1 when it never does
#   need_tools TOOL...        1, with a line on stderr, when a TOOL is not
#                             installed
# Sourcing it sets XVFB_PID and WM_PID empty, so a clean-up may call
# stop_x_display before the display was ever started.

XVFB_PID=""
WM_PID=""

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$0: $tool is not installed (scripts/install-deps)" >&2; return 1; }
  done
}

stop_pid() {
  local pid=$1
  [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null || return 0
  kill -TERM "$pid" 2> /dev/null || true
  for _ in $(seq 1 30); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  return 0
}

wait_for() {
  local flag=$1 path=$2 tenths=$(($3 * 10))
  for _ in $(seq 1 "$tenths"); do
    test "$flag" "$path" && return 0
    sleep 0.1
  done
  test "$flag" "$path"
}

start_x_display() {
  local work=$1 out=$2 size=${3:-800x600} tag=${4:-}
  rm -f "$work/display" "$work/wm-ready"
  # Xvfb picks a free display number itself and writes it to the descriptor.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3> "$work/display" > "$out/xvfb$tag.log" 2>&1 &
  XVFB_PID=$!
  wait_for -s "$work/display" 10 || { REASON="Xvfb did not report a display within 10 s (see xvfb$tag.log)"; return 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  # Without a window manager SDL's full-screen window is not resized to the
  # screen. openbox runs its start-up command once it manages the screen.
  openbox --sm-disable --startup "touch $work/wm-ready" > "$out/openbox$tag.log" 2>&1 &
  WM_PID=$!
  wait_for -e "$work/wm-ready" 10 || { REASON="openbox did not come up within 10 s (see openbox$tag.log)"; return 1; }
}

stop_x_display() {
  stop_pid "$WM_PID"
  stop_pid "$XVFB_PID"
  WM_PID="" XVFB_PID=""
}
