# The end-to-end run on a desktop of two monitors; sourced by run-e2e.sh after
# its single-screen desktops, whose helpers it uses. An Xvfb of two screens
# joined by Xinerama (MONITORS: the first at 0,0, the second to its right)
# with openbox:
#   --display 2            the intro full screen on the second monitor;
#                          Alt+Enter gives a window centred on it
#   --window --display 3   one line on stderr; a window centred on the first
# ROTORIX_E2E_MONITORS overrides the two sizes (empty: leave this run out).

MONITORS=${ROTORIX_E2E_MONITORS-1280x1024 1920x1080}

# start_two_monitors SIZE1 SIZE2: Xvfb with both screens as one desktop, and openbox.
start_two_monitors() {
  STAGE="display"
  rm -f "$WORK/display" "$WORK/wm-ready"
  Xvfb -displayfd 3 +xinerama -screen 0 "${1}x24" -screen 1 "${2}x24" -nolisten tcp 3> "$WORK/display" \
    > "$OUT/xvfb-$DESK.log" 2>&1 &
  XVFB_PID=$!
  wait_for -s "$WORK/display" 10 || fail "Xvfb did not report a display within 10 s (see xvfb-$DESK.log)"
  export DISPLAY=":$(head -n 1 "$WORK/display")"
  openbox --sm-disable --startup "touch $WORK/wm-ready" > "$OUT/openbox-$DESK.log" 2>&1 &
  WM_PID=$!
  wait_for -e "$WORK/wm-ready" 10 || fail "openbox did not come up within 10 s (see openbox-$DESK.log)"
  log "Xvfb on $DISPLAY with two screens joined: $1 and $2"
}

# on_monitor X Y W H: the game's window fills that rectangle (full screen), or
# lies inside it centred (a window, give or take its frame).
expect_full_screen_at() {
  for _ in $(seq 1 30); do
    client_area && full_screen_state && [ "$CX $CY $CW $CH" = "$*" ] && return 0
    sleep 0.1
  done
  fail "the game's window is ${CW:-?}x${CH:-?} at ${CX:-?},${CY:-?}, not full screen $3x$4 at $1,$2"
}

expect_window_centred_at() {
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
  local first second w1 h1 w2 h2
  read -r first second <<< "$MONITORS"
  w1=${first%x*} h1=${first#*x} w2=${second%x*} h2=${second#*x}
  DESK="monitors"
  start_two_monitors "$first" "$second"

  DESK="monitors-2" SIZE=$second
  start_game --display 2
  first_intro_frame
  STAGE="--display 2: full screen on the second monitor"
  expect_full_screen_at "$w1" 0 "$w2" "$h2"
  expect_focus
  STAGE="--display 2: Alt+Enter to a window on the second monitor"
  key alt+Return
  expect_window_centred_at "$w1" 0 "$w2" "$h2"
  until_shown 01-intro-window 10 check_intro
  kill -TERM "$GAME_PID"
  expect_exit 0

  DESK="monitors-3" SIZE=$first
  STAGE="--display 3: no such monitor"
  start_game --window --display 3
  first_intro_frame
  expect_window_centred_at 0 0 "$w1" "$h1"
  [ "$(grep -c "no monitor 3" "$OUT/game-$DESK.log")" = 1 ] ||
    fail "expected one line about the missing monitor 3 on stderr: $(head -n 3 "$OUT/game-$DESK.log")"
  kill -TERM "$GAME_PID"
  expect_exit 0
  stop_display
}
