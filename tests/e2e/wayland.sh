# The end-to-end run on a native Wayland desktop; sourced by run-e2e.sh after
# its X desktops, whose stages and checks it reuses. The game runs in weston
# nested in Xvfb (tests/lib/wayland-display.sh), with both DISPLAY and
# WAYLAND_DISPLAY set and no SDL_VIDEODRIVER, so it must choose Wayland itself.
# Here the helpers that find the picture, move the mouse and judge the window
# speak to weston instead of an X window manager:
#   - the game's window is found in weston's scene graph (weston-debug), in
#     logical pixels times the output's scale;
#   - the mouse is parked outside weston's window and moved in in steps, with
#     press and release apart, which weston follows reliably;
#   - weston draws its pointer into the screenshots: before the game starts
#     it is moved to a place in the picture no check looks at (where weston
#     would put it by itself depends on timing), the bars round the picture
#     leave its rectangle out, and the pilot screen must show the game's own
#     pointer there;
#   - the keyboard focus is weston's to give; Alt+Enter and the window's
#     frame (libdecor) are checked by what shows.
#
# wayland_e2e runs, for each "LOGICAL_SIZE SCALE KIND" of WAYLAND_DESKTOPS:
#   flow:  the whole flow (intro, name, map clicked, menu, difficulty, mission,
#          Alt+Enter to a window and back, firing), ended by a signal; then
#          --window: a window with libdecor's frame, moved by its title bar
#          and resized by its corner on the name screen;
#   sharp: intro, name, map clicked where it shows, the menu compared with the
#          runner's picture of it pixel for pixel: at scale 2 the picture must
#          use the output's real pixels, which an enlarged window buffer does
#          not (a tenth of the rows and columns would be missing); then
#          SDL_VIDEODRIVER=x11 must open the game on X instead.
# ROTORIX_E2E_WAYLAND overrides the list (empty: none).

WAYLAND_DESKTOPS=${ROTORIX_E2E_WAYLAND-1024x768 1 flow 960x540 2 sharp}
WL_SCALE=1
WL_SIZE=""

# The toplevel window of the game in weston's scene graph: sets CX CY CW CH in
# X screen pixels (weston's window is at 0,0 of the X screen). A full-screen
# window covers the output.
client_area() {
  local at
  at=$(wayland_toplevel "$GAME_PID") || return 1
  read -r CX CY CW CH <<< "$at"
  CX=$((CX * WL_SCALE)) CY=$((CY * WL_SCALE)) CW=$((CW * WL_SCALE)) CH=$((CH * WL_SCALE))
  WID="weston:$GAME_PID"
  [ "$CW" -gt 0 ]
}

expect_focus() { :; }  # weston gives the new window the keyboard focus

expect_full_screen() {
  local w=$((${WL_SIZE%x*} * WL_SCALE)) h=$((${WL_SIZE#*x} * WL_SCALE))
  for _ in $(seq 1 30); do
    CW="" && client_area && [ "$CX" = 0 ] && [ "$CY" = 0 ] && [ "$CW" = "$w" ] && [ "$CH" = "$h" ] && return 0
    sleep 0.1
  done
  fail "the game's window is ${CW:-?}x${CH:-?} at ${CX:-?},${CY:-?}, not full screen ${w}x${h} at 0,0"
}

# A window of 800x600 logical pixels times a whole factor, with libdecor's
# title bar drawn above it (not weston's background).
expect_window() {
  for _ in $(seq 1 30); do
    CW="" && client_area && [ "$CW" -lt $((${WL_SIZE%x*} * WL_SCALE)) ] && break
    sleep 0.1
  done
  [ $((CW % (800 * WL_SCALE))) = 0 ] && [ $((CW * 600)) = $((CH * 800)) ] ||
    fail "the window's client area is ${CW}x${CH}, not a whole multiple of 800x600 logical pixels"
  log "window: ${CW}x${CH} at $CX,$CY"
  expect_frame
}

# The frame's title bar above the client area, as libdecor's cairo plugin
# draws it: the title and the buttons in light pixels over a dark bar.
expect_frame() {
  local bar=$((24 * WL_SCALE)) light
  [ $((CY - bar)) -ge 0 ] || fail "no room above the window at $CX,$CY for its title bar"
  xwd -root -silent > "$WORK/frame.xwd" 2> /dev/null
  convert "$WORK/frame.xwd" -crop "${CW}x${bar}+${CX}+$((CY - bar))" +repage "$OUT/$DESK-title-bar.png" 2> /dev/null
  light=$(convert "$OUT/$DESK-title-bar.png" -colorspace gray -threshold 70% -format '%[fx:int(mean*w*h)]' info: 2> /dev/null)
  [ "${light:-0}" -ge $((40 * WL_SCALE)) ] ||
    fail "no title bar above the window (${light:-0} light pixels; see $DESK-title-bar.png)"
}

# Moves the X pointer to screen pixel X Y in ten steps from outside weston's
# window, and lets weston's pointer settle.
wl_pointer_to() {
  local x=$1 y=$2 fx=$((SCREEN_W - 10)) fy=$((SCREEN_H - 10)) i
  xdotool mousemove "$fx" "$fy"
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((fx + (x - fx) * i / 10)) $((fy + (y - fy) * i / 10))
    sleep 0.05
  done
  sleep 0.8
  POINTER_AT="$x $y"
}

# Where weston's pointer waits from before the game starts: the game pixel
# (PARK_X, PARK_Y) of the picture full screen, right of the pilot screen,
# below the menu's table and the difficulty's labels, clear of the bars.
PARK_X=740 PARK_Y=470
wl_park_pointer() {
  local w=$((${WL_SIZE%x*} * WL_SCALE)) h=$((${WL_SIZE#*x} * WL_SCALE)) pw ph
  if [ $((w * 600)) -le $((h * 800)) ]; then pw=$w ph=$((w * 600 / 800)); else ph=$h pw=$((h * 800 / 600)); fi
  POINTER_SIZE=$((48 * WL_SCALE))
  wl_pointer_to $(((w - pw) / 2 + pw * PARK_X / 800)) $(((h - ph) / 2 + ph * PARK_Y / 600))
}

# The game's own pointer where weston's was parked, on the pilot screen's
# black surround (the last shot): not black there.
check_game_pointer() {
  local n
  n=$(count "$SHOT" black $((PARK_X - 20)) $((PARK_Y - 20)) 50 50)
  [ "$n" -le 2480 ] || fail "no pointer shows at the game pixel ($PARK_X, $PARK_Y), where it was parked (see $SHOT)"
  n=$(count "$SHOT" black 20 300 50 50)
  [ "$n" = 2500 ] || fail "the pilot screen's surround at (20, 300) is not black ($n black pixels of 2500)"
  log "the game's pointer shows where it was parked"
}

click_game() {
  client_area || fail "no game window to click into"
  fit_picture
  wl_pointer_to "$(screen_x "$1")" "$(screen_y "$2")"
  xdotool mousedown 1 && sleep 0.1 && xdotool mouseup 1 || fail "xdotool click"
}

# drag FROM_X FROM_Y TO_X TO_Y: the left button held from one screen pixel to another.
wl_drag() {
  wl_pointer_to "$1" "$2"
  xdotool mousedown 1 || fail "xdotool mousedown"
  sleep 0.2
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 10)) $(($2 + ($4 - $2) * i / 10))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
  POINTER_AT="$3 $4"
}

# wl_drag_until WHAT FROM_X FROM_Y TO_X TO_Y CHECK [ARGS]: drags until CHECK
# holds for the window's new place, three times at most: under load a press
# can reach the game after weston has seen the release, and a player would
# simply drag again.
wl_drag_until() {
  local what=$1 fx=$2 fy=$3 tx=$4 ty=$5 try
  shift 5
  for try in 1 2 3; do
    wl_drag "$fx" "$fy" "$tx" "$ty"
    for _ in $(seq 1 20); do
      client_area && "$@" && return 0
      sleep 0.1
    done
    log "the window was not $what on drag $try"
  done
  return 1
}
window_moved_from() { [ "$CX $CY" != "$1 $2" ]; }
window_wider_than() { [ "$CW" -gt "$1" ]; }

# The window is moved by its title bar and made larger by its bottom-right
# corner; the picture follows, letterboxed in black. (Dragging the title bar
# in a mission, while the game draws 40 frames a second, did not move the
# window on a loaded CI machine: it is done on the name screen.)
move_and_resize_window() {
  STAGE="Wayland window: moved by its title bar"
  # Up when there is room above, so that the corner stays on the output.
  local ox=$CX oy=$CY ow=$CW oh=$CH dy=-40 grow
  [ "$CY" -ge $((80 * WL_SCALE)) ] || dy=40
  wl_drag_until moved $((CX + CW / 3)) $((CY - 12 * WL_SCALE)) $((CX + CW / 3 + 60)) $((CY - 12 * WL_SCALE + dy)) \
    window_moved_from "$ox" "$oy"
  [ "$CX" = $((ox + 60)) ] && [ "$CY" = $((oy + dy)) ] ||
    fail "the window did not move by its title bar: at $CX,$CY, was at $ox,$oy"
  log "window moved to $CX,$CY"

  STAGE="Wayland window: resized by its corner"
  grow=$(((${WL_SIZE#*x} * WL_SCALE - CY - CH - 4) / 2))
  [ "$grow" -ge 10 ] || fail "the window's corner ($((CX + CW)),$((CY + CH))) is too close to the output's edge to drag"
  [ "$grow" -le 40 ] || grow=40
  wl_drag_until resized $((CX + CW + 3)) $((CY + CH + 3)) $((CX + CW + 3 + 150)) $((CY + CH + 3 + grow)) \
    window_wider_than "$ow"
  [ "$CW" -gt "$ow" ] && [ "$CH" -gt "$oh" ] || fail "the window was not resized by its corner: ${CW}x${CH}, was ${ow}x${oh}"
  log "window resized to ${CW}x${CH}"
  # weston draws its pointer into the screenshots: off the bars, to the
  # middle of the picture, where the checks do not look.
  wl_pointer_to $((CX + CW / 2)) $((CY + CH / 2))
  until_shown 02-name-resized 10 check_name_screen
}

# The runner's picture of the menu after the same name and click.
runner_menu() {
  cat > "$WORK/menu.script" << 'EOF'
press Esc
text E2E Pilot
click 561 143
wait 300
shot menu.png
EOF
  (cd "$WORK/data" && "$BUILD/rotorix-sim" "$WORK/menu.script" > /dev/null 2>&1 && mv menu.png "$WORK/runner-menu.png") ||
    fail "the runner could not draw the menu"
}

# The menu as shown, compared with the runner's: the same pixels but for a
# few (the pointer's highlight may differ by a frame).
check_menu_like_runner() {
  local f=$1 differ
  check_menu "$f" || return 1
  differ=$(compare -metric AE -fuzz 8% "$f" "$WORK/runner-menu.png" null: 2>&1)
  differ=${differ%% *}
  [ "${differ%.*}" -le 800 ] ||
    { REASON="$differ of the menu's 480000 pixels differ from the runner's picture (see $DESK-04-menu.png)"; return 1; }
}

wayland_sharp() {
  first_intro_frame
  expect_full_screen
  STAGE="intro -> name screen (Esc)"
  key Escape
  shown Form6 02-name check_name_screen
  check_game_pointer
  xdotool type --delay 60 "E2E Pilot" || fail "xdotool type"
  sleep 0.5
  STAGE="name screen -> menu (map 2 clicked where it shows, at scale $WL_SCALE)"
  runner_menu
  click_game 561 143
  shown Form2 04-menu check_menu_like_runner
  log "the menu matches the runner's picture: the picture has the output's real pixels"
  kill -TERM "$GAME_PID"
  expect_exit 0
  wayland_player_choice
}

# SDL_VIDEODRIVER set by the player wins: x11 opens the game on the X display
# beside weston, not in weston.
wayland_player_choice() {
  STAGE="SDL_VIDEODRIVER=x11 beside Wayland"
  GAME_ENV+=(SDL_VIDEODRIVER=x11)
  start_game --config "$NEAREST"
  local wid=""
  for _ in $(seq 1 100); do
    game_alive || fail "the game exited"
    wid=$(xdotool search --name '^Kordavan$' 2> /dev/null | head -n 1) && [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || fail "no X window of the game within 20 s"
  ! wayland_toplevel "$GAME_PID" > /dev/null || fail "the game opened in weston although SDL_VIDEODRIVER=x11"
  log "SDL_VIDEODRIVER=x11: the game's window is X window $wid"
  kill -TERM "$GAME_PID"
  expect_exit 0
}

wayland_flow() {
  reach_mission
  STAGE="mission: Alt+Enter to a window"
  key alt+Return
  expect_window
  until_shown 07-mission-window 10 check_hud
  STAGE="mission: Alt+Enter back to full screen"
  key alt+Return
  expect_full_screen
  until_shown 07-mission-full-again 10 check_hud
  STAGE="mission: flown, laser (Space held)"
  hold Right 0.4
  hold Down 0.3
  firing_shown 08-laser check_laser
  fire_and_end

  DESK="$DESK-window"
  STAGE="--window"
  start_game --window --config "$NEAREST"
  first_intro_frame
  expect_window
  STAGE="--window: intro -> name screen (Esc)"
  key Escape
  shown Form6 02-name check_name_screen
  move_and_resize_window
  kill -TERM "$GAME_PID"
  expect_exit 0
}

wayland_e2e() {
  [ -n "$WAYLAND_DESKTOPS" ] || return 0
  . "$SRC/tests/lib/wayland-display.sh"
  need_tools weston weston-debug || fail "weston is not installed"
  # The game starts with a Wayland desktop beside an X display, as desktops
  # with XWayland have it, and must choose Wayland.
  set -- $WAYLAND_DESKTOPS
  while [ $# -ge 3 ]; do
    WL_SIZE=$1 WL_SCALE=$2 kind=$3 DESK="wayland-$1@$2"
    shift 3
    STAGE="display"
    start_wayland_display "$WORK" "$OUT" "$WL_SIZE" "$WL_SCALE" "-$DESK" || fail "$REASON"
    log "weston on $WAYLAND_DISPLAY in Xvfb $DISPLAY, scale $WL_SCALE"
    SIZE=$((${WL_SIZE%x*} * WL_SCALE))x$((${WL_SIZE#*x} * WL_SCALE))
    wl_park_pointer
    GAME_ENV=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR")
    start_game --config "$NEAREST"
    if [ "$kind" = flow ]; then wayland_flow; else wayland_sharp; fi
    stop_pid "$GAME_PID"
    GAME_PID=""
    stop_wayland_display
    POINTER_AT=""
  done
  GAME_ENV=()
}
