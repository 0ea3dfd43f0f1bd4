# For the scripts that run the real game natively on Wayland. Source it after
# tests/lib/x-display.sh:
#   start_wayland_display WORK OUT WxH SCALE [TAG]
#                             weston (X11 backend, pixman renderer) nested in
#                             an Xvfb a little larger than weston's window,
#                             with no window manager; the output is WxH
#                             logical pixels at SCALE, so weston's window is
#                             W*SCALE x H*SCALE at 0,0 of the X screen, which
#                             is SCREEN_W x SCREEN_H (WESTON_OUTPUTS=N in the
#                             environment: N outputs side by side). Logs to
#                             OUT/weston TAG.log; sets XVFB_PID and
#                             WESTON_PID, exports DISPLAY (for xdotool and
#                             screenshots), WAYLAND_DISPLAY and a private
#                             XDG_RUNTIME_DIR; on failure sets REASON and
#                             returns 1
#   stop_wayland_display      weston, then Xvfb
#   wayland_env               the environment the game runs in: DISPLAY
#                             unset, so SDL cannot fall back on X
#   wayland_toplevel PID      "X Y W H" of the process's top-level window in
#                             logical pixels, from weston's scene graph
#                             (weston runs with --debug for it); 1 when none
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
    --socket="$WAYLAND_DISPLAY" --idle-time=0 --debug ${WESTON_OUTPUTS:+--output-count=$WESTON_OUTPUTS} > "$out/weston$tag.log" 2>&1 &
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

wayland_toplevel() {
  local graph
  graph=$(wayland_env timeout 5 weston-debug scene-graph 2> /dev/null) || return 1
  echo "$graph" | awk -v pid="$1" '
    /View [0-9]+ \(role xdg_toplevel, PID / { mine = index($0, "PID " pid ",") > 0; next }
    mine && /position:/ {
      gsub(/->|[(),]/, " "); split($0, p)
      print p[2], p[3], p[4] - p[2], p[5] - p[3]; found = 1; exit
    }
    END { exit !found }'
}
