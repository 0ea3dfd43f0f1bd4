# For the scripts that run the real game natively on Wayland. Source it after
# tests/lib/x-display.sh:
#   start_wayland_display WORK OUT WxH SCALE [TAG]
#                             weston (X11 backend, pixman renderer) nested in
#                             an Xvfb a little larger than weston's window,
#                             with no window manager; the output is WxH
#                             logical pixels at SCALE, so weston's window is
#                             W*SCALE x H*SCALE at 0,0 of the X screen, which
#                             is SCREEN_W x SCREEN_H. Logs to OUT/weston
#                             TAG.log; sets XVFB_PID and WESTON_PID, exports DISPLAY (for xdotool and
#                             screenshots), WAYLAND_DISPLAY and a private
#                             XDG_RUNTIME_DIR; on failure sets REASON and
#                             returns 1
#   stop_wayland_display      weston, then Xvfb
#   wayland_env               the environment the game runs in: DISPLAY
#                             unset, so SDL cannot fall back on X
#   wayland_buffer WIDTHxHEIGHT
#                             0 when a window of the game has a buffer of that
#                             many pixels, from weston's scene graph
# weston's headless backend offers no seat, and SDL 2.26 fails without one; a
# nested weston gets its seat from the X window, and xdotool on DISPLAY moves
# its pointer and types into it.

WESTON_PID=""

start_wayland_display() {
  local work=$1 out=$2 size=$3 scale=$4 tag=${5:-}
  local w=${size%x*} h=${size#*x}
  # The X screen is larger than weston's window, so the pointer can be parked
  # outside it: weston places its pointer wrongly when the X pointer is
  # already inside its window as it starts.
  SCREEN_W=$((w * scale + 200)) SCREEN_H=$((h * scale + 120))
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp 3> "$work/display" > "$out/xvfb$tag.log" 2>&1 &
  XVFB_PID=$!
  wait_for -s "$work/display" 10 || { REASON="Xvfb did not report a display within 10 s (see xvfb$tag.log)"; return 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  xdotool mousemove "$((SCREEN_W - 10))" "$((SCREEN_H - 10))"
  export XDG_RUNTIME_DIR="$work/runtime$tag"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export WAYLAND_DISPLAY="wl-rotorix$tag"
  weston --backend=x11-backend.so --use-pixman --width="$w" --height="$h" --scale="$scale" \
    --socket="$WAYLAND_DISPLAY" --idle-time=0 --debug > "$out/weston$tag.log" 2>&1 &
  WESTON_PID=$!
  wait_for -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" 15 ||
    { REASON="weston did not open its socket within 15 s (see weston$tag.log)"; return 1; }
}

stop_wayland_display() {
  stop_pid "$WESTON_PID"
  stop_pid "$XVFB_PID"
  WESTON_PID="" XVFB_PID=""
}

wayland_env() {
  env -u DISPLAY WAYLAND_DISPLAY="$WAYLAND_DISPLAY" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$@"
}

wayland_buffer() {
  local want=$1
  wayland_env timeout 5 weston-debug scene-graph 2> /dev/null | grep -q "buffer.*[^0-9]${want%x*}x${want#*x}[^0-9]"
}
