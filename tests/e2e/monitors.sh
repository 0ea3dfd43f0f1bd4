# The end-to-end run of --display; sourced by run-e2e.sh after its
# single-screen desktops, whose helpers it uses.
#   X, one monitor:        --window --display 3 says on stderr, once, that
#                          there is no monitor 3, and opens a window centred
#                          on the first
#   Wayland, two monitors: --display 2 plays full screen on the second
#                          (weston nested in Xvfb with two outputs side by
#                          side; tests/lib/wayland-display.sh)
# Two monitors are tested on Wayland because Xvfb cannot make them for SDL:
# with +xinerama it puts every screen's head at 0,0, and without it SDL sees
# separate X screens, which no desktop uses today.
# ROTORIX_E2E_MONITORS set empty leaves this run out.

MONITORS=${ROTORIX_E2E_MONITORS-yes}

# expect_window_centred_on X Y W H: the game's window lies inside that
# rectangle, centred (give or take its frame).
expect_window_centred_on() {
  local x=$1 y=$2 w=$3 h=$4
  for _ in $(seq 1 30); do
    client_area && ! full_screen_state && [ "$CW" -lt "$w" ] && break
    sleep 0.1
  done
  local left=$((CX - x)) right=$((x + w - CX - CW))
  [ "$left" -ge 0 ] && [ "$right" -ge 0 ] && [ $((left - right)) -le 4 ] && [ $((right - left)) -le 4 ] ||
    fail "the window (${CW}x${CH} at $CX,$CY) is not centred on the monitor ${w}x${h} at $x,$y"
  log "window: ${CW}x${CH} at $CX,$CY, centred on the monitor at $x,$y"
}

monitors_e2e() {
  [ -n "$MONITORS" ] || return 0
  DESK="monitor-missing" SIZE=1280x1024
  start_display "$SIZE"
  start_game --window --display 3 --config "$NEAREST"
  first_intro_frame
  STAGE="--display 3 on one monitor"
  expect_window_centred_on 0 0 1280 1024
  [ "$(grep -c "no monitor 3" "$OUT/game-$DESK.log")" = 1 ] ||
    fail "expected one line about the missing monitor 3 on stderr: $(head -n 3 "$OUT/game-$DESK.log")"
  kill -TERM "$GAME_PID"
  expect_exit 0
  stop_display

  DESK="monitor-2-of-2"
  STAGE="display"
  . "$SRC/tests/lib/wayland-display.sh"
  WESTON_OUTPUTS=2 start_wayland_display "$WORK" "$OUT" 800x600 1 "-$DESK" || fail "$REASON"
  GAME_ENV=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR")
  start_game --display 2 --config "$NEAREST"
  STAGE="--display 2: full screen on the second of two outputs"
  account_picture Form5 || fail "$REASON"
  local at=""
  for _ in $(seq 1 150); do
    game_alive || fail "the game exited"
    at=$(wayland_toplevel "$GAME_PID") && [ "$at" = "800 0 800 600" ] && break
    sleep 0.2
  done
  [ "$at" = "800 0 800 600" ] || fail "the game's window is at '${at:-nowhere}', not full screen on the second output (800 0 800 600)"
  log "full screen on the second output: $at"
  kill -TERM "$GAME_PID"
  expect_exit 0
  GAME_ENV=()
  stop_wayland_display
}
