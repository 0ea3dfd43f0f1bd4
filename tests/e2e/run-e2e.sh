#!/usr/bin/env bash
# End-to-end runs of the real game on real X desktops of several sizes.
#
#   tests/e2e/run-e2e.sh BUILD_DIR SOURCE_DIR
#
# For each desktop, starts Xvfb of that size on a free display with openbox as
# window manager, runs BUILD_DIR/rotorix from a temporary copy of
# SOURCE_DIR/data with SDL's disk audio driver, and plays the way a player
# would, with xdotool key and mouse events only, clicking the buttons where
# they show on the scaled picture:
#   intro (Esc) -> pilot name typed, copied and pasted through the clipboard,
#   map 2 clicked -> menu (Enter)
#   -> difficulty (Down to level 9, Enter) -> mission -> Alt+Enter to a
#   window, Alt+Enter back to full screen -> ...
# On a "mission" desktop the mission goes on: steer, crosshair on (S), fire
# (Space held) until the ammunition runs out -> "GAME OVER" -> menu again ->
# Up to quit, Enter -> exit status 0. On a "short" desktop the craft fires
# with the crosshair on for 4 s, then the game is ended by a termination
# signal. On a "pad" desktop (a handheld's 1280x800) the same way to a mission
# is played with a game controller alone: SDL's virtual controller preloaded
# into the game (tests/e2e/virtual_pad.cpp) and worked through a FIFO. Last,
# the game is started once with --window and must come up in a window. These stages read single game pixels, so they play with the nearest
# filter (a settings file given with --config).
#
# Then the scaling modes: on each desktop of ROTORIX_E2E_SCALING (by default
# 1920x1080 and 3840x2160) the game starts three times without its intro,
# with scaling = fit, integer and stretch and the default sharp filter; the
# pilot screen must show where that mode places it, black round it. On the
# first of them the pilot screen is then played by keyboard alone (Tab to
# map 1, Enter) to the menu.
#
# Every stage is checked on a screenshot: the picture inside the window is
# scaled back to the game's 800x600 pixels and checked by pixels at known
# places; the bars round it must be black. The game is asked for its account
# of what it shows (tests/lib/account.sh): a stage that brings up a screen or
# ends a mission waits, with a generous limit, until the game says its
# picture is up, and looks then, so a slow or busy machine only makes the
# run slower. The pointer is parked where no check looks. Screenshots, logs
# and the accounts stay in BUILD_DIR/e2e/ for a person to look at.
#
# Figures are printed, never checked: the time to the first intro frame, and
# for each desktop the share of one core the game used in the mission (the
# whole mission, or the 4 s of firing) and its peak resident memory.
#
# ROTORIX_E2E_DESKTOPS overrides the desktops (empty: none): "SIZE KIND" pairs, e.g.
#   ROTORIX_E2E_DESKTOPS="3840x2160 short" tests/e2e/run-e2e.sh build .
#
# Then --display (tests/e2e/monitors.sh) and native Wayland at scale 1 and 2
# (tests/e2e/wayland.sh); ROTORIX_E2E_MONITORS and ROTORIX_E2E_WAYLAND set
# empty leave them out. ROTORIX_E2E_OUT names another folder for the
# screenshots (ctest runs the X desktops and Wayland as two tests);
# ROTORIX_E2E_DEBUG=1 keeps the picture of every failed look, with the reason.
set -u -o pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2
SRC=$(cd "$2" && pwd) || exit 2
GAME="$BUILD/rotorix"
OUT="${ROTORIX_E2E_OUT:-$BUILD/e2e}"
read -r -a DESKTOPS <<< "${ROTORIX_E2E_DESKTOPS-1920x1080 mission 800x600 short 1280x1024 short 1280x800 pad}"
read -r -a SCALING_DESKTOPS <<< "${ROTORIX_E2E_SCALING-1920x1080 3840x2160}"
SCALING=fit  # how the game places its picture: fit, integer or stretch
WINDOW_DESKTOP=1920x1080

for tool in Xvfb openbox xdotool xwininfo xprop xwd import convert xclip; do
  if ! command -v "$tool" > /dev/null; then
    echo "E2E FAILED [setup]: '$tool' is not installed (scripts/install-deps installs it)" >&2
    exit 1
  fi
done
[ -x "$GAME" ] || { echo "E2E FAILED [setup]: no game binary at $GAME" >&2; exit 1; }

rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-e2e.XXXXXX")
. "$SRC/tests/lib/x-display.sh"
. "$SRC/tests/lib/account.sh"

GAME_PID=""
GAME_ENV=()  # more of the game's environment
STAGE="setup"
SIZE=""  # the desktop's size, WxH
DESK=""  # names the screenshots and logs: the size, and how the game was started
FIGURES=()

stop_display() {
  stop_pid "$GAME_PID"
  GAME_PID=""
  stop_x_display
  [ -z "${WESTON_PID:-}" ] || stop_wayland_display
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_display
  convert_kept_screens
  rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'echo "E2E interrupted during stage [$DESK $STAGE]" >&2; exit 130' INT TERM HUP

now_ms() { echo $(($(date +%s%N) / 1000000)); }

log() { echo "[e2e $(date +%T) $DESK] $*"; }

fail() {
  echo "E2E FAILED [$DESK: $STAGE]: $*" >&2
  if [ -n "$GAME_PID" ] && ! kill -0 "$GAME_PID" 2> /dev/null; then
    wait "$GAME_PID" 2> /dev/null
    echo "  (the game process is no longer running; exit status $?)" >&2
  fi
  echo "  screenshots and logs: $OUT" >&2
  if [ -s "$OUT/game-$DESK.log" ]; then
    echo "  last lines of the game's output:" >&2
    tail -n 5 "$OUT/game-$DESK.log" | sed 's/^/    /' >&2
  fi
  exit 1
}

game_alive() {
  [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2> /dev/null
}

# --- where the picture is ------------------------------------------------------

# The game's client area on the screen: CX CY CW CH (xwininfo; xdotool's
# position counts the window frame twice).
client_area() {
  local wid
  wid=$(xdotool search --onlyvisible --name '^Kordavan$' 2> /dev/null | head -n 1)
  [ -n "$wid" ] || return 1
  WID=$wid
  eval "$(xwininfo -id "$wid" | awk '
    /Absolute upper-left X/ { print "CX=" $4 } /Absolute upper-left Y/ { print "CY=" $4 }
    /Width:/ { print "CW=" $2 } /Height:/ { print "CH=" $2 }')"
}

# The picture inside the client area, as the game lays it out for $SCALING:
# the largest 4:3 rectangle that fits, the largest whole multiple of 800x600,
# or all of it; centred. Sets PX PY PW PH (screen coordinates).
fit_picture() {
  local k=$((CW / 800 < CH / 600 ? CW / 800 : CH / 600))
  if [ "$SCALING" = stretch ]; then
    PW=$CW PH=$CH
  elif [ "$SCALING" = integer ] && [ "$k" -ge 1 ]; then
    PW=$((800 * k)) PH=$((600 * k))
  elif [ $((CW * 600)) -le $((CH * 800)) ]; then
    PW=$CW PH=$((CW * 600 / 800))
  else
    PH=$CH PW=$((CH * 800 / 600))
  fi
  PX=$((CX + (CW - PW) / 2)) PY=$((CY + (CH - PH) / 2))
}

# A game pixel's first screen pixel: what the game draws it at.
screen_x() { echo $((PX + (${1} * PW + 799) / 800)); }
screen_y() { echo $((PY + (${1} * PH + 599) / 600)); }

# --- screenshots and pixels --------------------------------------------------

# shot NAME: the whole X display into SHOT_SCREEN (kept in the work folder)
# and the picture in the game's window scaled back to 800x600 into SHOT
# ($OUT/DESK-NAME.png); BARS holds the largest colour value of each bar
# round the picture. Not in a subshell: it sets where the picture is.
shot() {
  shot_taken "$1" && shot_view
}
# shot in two: the display taken (fast), then the picture cut out of it.
shot_taken() {
  SHOT_NAME=$1 SHOT_SCREEN="$WORK/screen.xwd" SHOT="$OUT/$DESK-$1.png"
  xwd -root -silent > "$SHOT_SCREEN" 2> /dev/null
}
shot_view() {
  client_area || return 1
  fit_picture
  game_view "$SHOT_SCREEN" "$SHOT"
}

# The last shot's whole display kept for a person: $OUT/DESK-NAME-screen.png,
# made from the raw screenshot when the run ends (converting it now would
# take seconds of a mission on a busy machine).
keep_screen() {
  mkdir -p "$WORK/kept"
  cp "$SHOT_SCREEN" "$WORK/kept/$DESK-$SHOT_NAME-screen.xwd" 2> /dev/null
}
convert_kept_screens() {
  local xwd name
  for xwd in "$WORK/kept/"*.xwd; do
    [ -e "$xwd" ] || continue
    name=${xwd##*/}
    convert "$xwd" "$OUT/${name%.xwd}.png" 2> /dev/null
  done
  rm -rf "$WORK/kept"
}

# game_view SCREEN FILE: the picture at PX PY PW PH, one pixel per game pixel,
# in one pass that also measures the bars round it (BARS). Each game pixel
# is sampled inside the block of screen pixels it covers: a sample offset of
# (1/scale + 1)/2 of an output pixel lands there. Where a screenshot shows
# the pointer (POINTER_AT "X Y" on Wayland), its rectangle is left out of
# the bars: only the game draws there.
game_view() {
  local sample=() bars=() unpointed=() bar w h x y
  if [ "$PW" -ne 800 ] || [ "$PH" -ne 600 ]; then
    sample=(-define "sample:offset=$(awk -v w="$PW" 'BEGIN { printf "%.3f", 50 * (800 / w + 1) }')" -sample '800x600!')
  fi
  if [ -n "${POINTER_AT:-}" ]; then
    read -r x y <<< "$POINTER_AT"
    unpointed=(-fill black -draw "rectangle $((x - POINTER_SIZE / 4)),$((y - POINTER_SIZE / 4)) $((x + POINTER_SIZE)),$((y + POINTER_SIZE))")
  fi
  for bar in "$((PX - CX)) $CH $CX $CY" "$((CX + CW - PX - PW)) $CH $((PX + PW)) $CY" \
    "$CW $((PY - CY)) $CX $CY" "$CW $((CY + CH - PY - PH)) $CX $((PY + PH))"; do
    read -r w h x y <<< "$bar"
    [ "$w" -gt 0 ] && [ "$h" -gt 0 ] || continue
    bars+=(\( +clone -crop "${w}x${h}+${x}+${y}" +repage -format "${w}x${h}+${x}+${y}=%[max] " -write info:- +delete \))
  done
  BARS=$(convert "$1" \( +clone -crop "${PW}x${PH}+$PX+$PY" +repage "${sample[@]}" -write "$2" +delete \) \
    "${unpointed[@]}" "${bars[@]}" null: 2> /dev/null) && [ -s "$2" ]
}

# bars_black: the client area outside the picture is black in the last shot.
bars_black() {
  local bar
  for bar in $BARS; do
    [ "${bar#*=}" = 0 ] || { REASON="the bar ${bar%=*} is not black (largest colour value ${bar#*=})"; return 1; }
  done
}

# pixels FILE X Y W H: one line "x y class" per pixel of the rectangle (x and
# y in game coordinates). Classes: black, yellow, lime, green, red, other.
# The game draws in 16-bit colour, so the colours come back a little off.
pixels() {
  local file=$1 x=$2 y=$3 w=$4 h=$5
  convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- 2> /dev/null |
    awk -v ox="$x" -v oy="$y" -F'[(),: ]+' '
      /^#/ { next }
      {
        px = $1 + ox; py = $2 + oy; r = $3; g = $4; b = $5
        c = "other"
        if (r < 24 && g < 24 && b < 24) c = "black"
        else if (r > 224 && g > 224 && b < 48) c = "yellow"
        else if (r < 48 && g > 224 && b < 48) c = "lime"
        else if (r < 48 && g > 100 && g < 160 && b < 48) c = "green"
        else if (r > 224 && g < 48 && b < 48) c = "red"
        print px, py, c
      }'
}

# count FILE CLASS X Y W H: how many pixels of the rectangle are of CLASS.
count() {
  local file=$1 class=$2
  shift 2
  pixels "$file" "$@" | awk -v c="$class" '$3 == c { n++ } END { print n + 0 }'
}

# classes FILE X Y W H: the classes of the rectangle's pixels, space separated.
classes() {
  pixels "$@" | awk '{ printf "%s%s", sep, $3; sep = " " } END { print "" }'
}

# matching FILE COLOUR: "x y" of every pixel of the picture close to COLOUR.
# Fast for sparse colours such as the laser and crosshair lines.
matching() {
  convert "$1" -fuzz 12% +transparent "$2" sparse-color:- 2> /dev/null |
    tr ' ' '\n' | awk -F, 'NF >= 3 { print $1, $2 }'
}

# --- stage checks (each takes a game-space screenshot and says why it fails) -
REASON=""

check_intro() {
  local f=$1 n
  n=$(count "$f" red 304 535 160 16)
  [ "$n" -ge 20 ] || { REASON="no red 'PRESS ESCAPE TO SKIP' line under the video panel ($n red pixels at 304,535)"; return 1; }
}

check_name_screen() {
  local f=$1 got
  # Screen of 640x480 centred on 800x600: top-left at (80, 60). Its border is
  # 5 yellow pixels wide with black outside and the green face inside.
  local want="black yellow yellow yellow yellow yellow green"
  got=$(classes "$f" 79 300 7 1)
  [ "$got" = "$want" ] || { REASON="left border at x 79..85, y 300: '$got', expected '$want'"; return 1; }
  got=$(classes "$f" 714 300 7 1)
  [ "$got" = "green yellow yellow yellow yellow yellow black" ] || { REASON="right border at x 714..720, y 300: '$got'"; return 1; }
  got=$(classes "$f" 400 59 1 7)
  [ "$got" = "$want" ] || { REASON="top border at x 400, y 59..65: '$got'"; return 1; }
  got=$(classes "$f" 400 534 1 7)
  [ "$got" = "green yellow yellow yellow yellow yellow black" ] || { REASON="bottom border at x 400, y 534..540: '$got'"; return 1; }
}

# The pilot screen as a smoothing filter shows it: the 5-pixel yellow border
# and the green face inside it, most of each sampled pixel pure where a game
# pixel straddles two screen pixels.
check_scaled_name_screen() {
  at_least "$1" yellow 1200 81 100 4 400 "the yellow border at x 81..84" &&
    at_least "$1" green 1400 320 300 40 40 "the green face at (320, 300)" &&
    at_least "$1" black 1600 20 300 40 40 "the black round the pilot screen at (20, 300)"
}

# at_least FILE CLASS MIN X Y W H WHAT: at least MIN pixels of the rectangle are of CLASS.
at_least() {
  local n
  n=$(count "$1" "$2" "$4" "$5" "$6" "$7")
  [ "$n" -ge "$3" ] || { REASON="$8 has $n $2 pixels, fewer than $3"; return 1; }
}

# The high-score table: five red lines from (128, 8), 16 pixels apart.
check_menu() {
  local f=$1 i n
  for i in 0 1 2 3 4; do
    n=$(count "$f" red 128 $((8 + 16 * i)) 200 16)
    [ "$n" -ge 15 ] || { REASON="table line $((i + 1)) at y $((8 + 16 * i)) has $n red pixels"; return 1; }
  done
}

# Entry N's label is at (184, 112 + 40 (N - 1)), 21x42: black when selected.
check_difficulty() {
  local f=$1 level=$2 n y
  y=$((112 + 40 * (level - 1)))
  n=$(count "$f" black 184 "$y" 21 42)
  [ "$n" -ge 30 ] || { REASON="label of level $level at (184, $y) is not black ($n black pixels)"; return 1; }
  n=$(count "$f" yellow 184 "$y" 21 42)
  [ "$n" -le 3 ] || { REASON="label of level $level at (184, $y) is still yellow ($n yellow pixels)"; return 1; }
  y=$((112 + 40 * (level == 1 ? 1 : 0)))
  n=$(count "$f" yellow 184 "$y" 21 42)
  [ "$n" -ge 20 ] || { REASON="unselected label at (184, $y) is not yellow ($n yellow pixels)"; return 1; }
}

# The head-up display: "Amno", "Enemies", "Time" from (1, 1), red on map 2.
check_hud() {
  local f=$1 n
  n=$(count "$f" red 0 0 110 58)
  [ "$n" -ge 60 ] || { REASON="no red head-up text at the top left ($n red pixels)"; return 1; }
}

# The laser: a lime column with a green column on each side, 61 pixels long,
# from the helicopter's nose upwards and downwards. Sets LASER_X/TOP/BOTTOM.
check_laser() {
  local f=$1 best
  best=$(matching "$f" '#00ff00' | awk '
      { n[$1]++; if (!($1 in lo) || $2 < lo[$1]) lo[$1] = $2; if ($2 > hi[$1]) hi[$1] = $2 }
      END { bx = -1; for (x in n) if (n[x] > bn) { bn = n[x]; bx = x }
            if (bx >= 0) print bx, bn, lo[bx], hi[bx] }')
  [ -n "$best" ] || { REASON="no lime laser column on screen"; return 1; }
  read -r LASER_X n LASER_TOP LASER_BOTTOM <<< "$best"
  [ "$n" -ge 50 ] && [ $((LASER_BOTTOM - LASER_TOP)) -le 64 ] ||
    { REASON="lime column at x $LASER_X is $n pixels (y $LASER_TOP..$LASER_BOTTOM), expected about 61"; return 1; }
  local side cnt
  for side in $((LASER_X - 1)) $((LASER_X + 1)); do
    cnt=$(count "$f" green "$side" "$LASER_TOP" 1 $((LASER_BOTTOM - LASER_TOP + 1)))
    [ "$cnt" -ge $((n - 4)) ] ||
      { REASON="column x $side beside the lime laser has $cnt green pixels of $n"; return 1; }
  done
}

# The crosshair: a red row across the screen at the helicopter's y and a red
# column down the laser's line from the top of the screen to 40 pixels below
# that row; the laser's lime shows only below the column's end.
check_crosshair() {
  local f=$1 rows cols row col n
  rows=$(matching "$f" '#ff0000' | awk '{ n[$2]++ } END { for (y in n) if (n[y] >= 760) print y }' | sort -n)
  [ "$(echo "$rows" | grep -c .)" -eq 1 ] || { REASON="expected one red crosshair row across the screen, found: ${rows:-none}"; return 1; }
  row=$rows
  cols=$(matching "$f" '#ff0000' | awk -v r="$row" '$2 != r { n[$1]++ } END { for (x in n) if (n[x] >= r + 20) print x }')
  [ "$(echo "$cols" | grep -c .)" -eq 1 ] || { REASON="expected one red crosshair column, found: ${cols:-none} (row $row)"; return 1; }
  col=$cols
  n=$(count "$f" red "$col" 0 1 $((row + 40)))
  [ "$n" -ge $((row + 40 - 4)) ] || { REASON="red column x $col covers $n of the $((row + 40)) pixels from the top"; return 1; }
  n=$(count "$f" lime "$col" $((row + 41)) 1 10)
  [ "$n" -ge 6 ] || { REASON="no lime laser below the crosshair column's end (x $col, y $((row + 41))..$((row + 50)))"; return 1; }
  n=$(count "$f" green $((col - 1)) $((row - 9)) 1 59)
  [ "$n" -ge 50 ] || { REASON="no green laser column at x $((col - 1)) beside the crosshair ($n pixels)"; return 1; }
  n=$(count "$f" green $((col + 1)) $((row - 9)) 1 59)
  [ "$n" -ge 50 ] || { REASON="no green laser column at x $((col + 1)) beside the crosshair ($n pixels)"; return 1; }
  CROSS_ROW=$row
  CROSS_COL=$col
}

# The end frame: the map with the lime message at (100, 250) and nothing else.
check_end_message() {
  local f=$1 n
  n=$(count "$f" lime 100 250 400 70)
  [ "$n" -ge 150 ] || { REASON="no lime end message at (100, 250) ($n lime pixels)"; return 1; }
  n=$(count "$f" red 0 0 110 58)
  [ "$n" -le 5 ] || { REASON="the head-up display is still drawn ($n red pixels)"; return 1; }
}

# shown SCREEN NAME CHECK [ARGS]: once the game says the picture with SCREEN
# in front is up, until_shown NAME with CHECK.
shown() {
  local screen=$1
  shift
  account_picture "$screen" || fail "$REASON"
  until_shown "$1" 20 "${@:2}"
}

# until_shown NAME TIMEOUT_S CHECK [ARGS]: screenshots into NAME until CHECK
# passes on one of them and the bars round the picture are black, or fails
# with the last reason. For what stays on the screen until the player acts;
# what comes and goes is waited for with shown.
until_shown() {
  local name=$1 timeout=$2 check=$3
  shift 3
  local deadline=$(($(now_ms) + timeout * 1000))
  while :; do
    game_alive || fail "the game exited (waiting for $name)"
    REASON="no screenshot of the game's window"
    if shot "$name" && "$check" "$SHOT" "$@" && bars_black; then
      keep_screen
      return 0
    fi
    [ -n "${ROTORIX_E2E_DEBUG:-}" ] && cp "$SHOT" "$OUT/$DESK-$name-$(now_ms).png" && log "$REASON"
    if [ "$(now_ms)" -ge "$deadline" ]; then
      keep_screen
      fail "$REASON (after ${timeout}s; see $DESK-$name.png and $DESK-$name-screen.png)"
    fi
    sleep 0.2
  done
}

# await_frames N: until the game's account has N more of a mission's frame
# lines, one a second of the mission as the game counts it.
await_frames() {
  local i
  for i in $(seq 1 "$1"); do
    account_await '"e":"frame"' || fail "$REASON"
  done
}

# firing_shown NAME CHECK: Space held only while a screenshot is taken, then
# CHECK on it; again until it passes. The ammunition lasts a few seconds of
# firing, and a check on a busy machine takes longer than that.
firing_shown() {
  local name=$1 check=$2 deadline=$(($(now_ms) + 60000))
  while :; do
    game_alive || fail "the game exited (waiting for $name)"
    xdotool keydown space || fail "xdotool keydown space"
    sleep 0.3
    shot_taken "$name"
    xdotool keyup space || fail "xdotool keyup space"
    REASON="no screenshot of the game's window"
    if shot_view && "$check" "$SHOT" && bars_black; then
      keep_screen
      return 0
    fi
    [ -n "${ROTORIX_E2E_DEBUG:-}" ] && cp "$SHOT" "$OUT/$DESK-$name-$(now_ms).png" && log "$REASON"
    [ "$(now_ms)" -lt "$deadline" ] || fail "$REASON (after 60s; see $DESK-$name.png)"
  done
}

# --- audio ---------------------------------------------------------------------

audio_size() { stat -c %s "$AUDIO" 2> /dev/null || echo 0; }

# Peak of the signed 16-bit samples written from byte FROM to byte TO.
audio_peak() {
  local from=$1 to=$2
  tail -c +$((from + 1)) "$AUDIO" | head -c $((to - from)) | od -An -v -td2 -w2 |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > p) p = v } END { print p + 0 }'
}

# --- CPU time and memory of the game -----------------------------------------------

cpu_ticks() {
  # utime and stime are fields 14 and 15 of /proc/PID/stat; the command name
  # in parentheses may hold spaces, so count from the closing parenthesis.
  local stat
  stat=$(cat "/proc/$GAME_PID/stat" 2> /dev/null) || { echo 0; return; }
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

peak_rss_mb() {
  awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$GAME_PID/status" 2> /dev/null
}

# --- keys and the mouse --------------------------------------------------------

key() { xdotool key --clearmodifiers "$@" || fail "xdotool key $*"; }
hold() { # hold KEY SECONDS
  xdotool keydown "$1" || fail "xdotool keydown $1"
  sleep "$2"
  xdotool keyup "$1" || fail "xdotool keyup $1"
}
# click_game X Y: a left click on the game pixel (X, Y) where it shows.
click_game() {
  client_area || fail "no game window to click into"
  fit_picture
  xdotool mousemove --sync "$(screen_x "$1")" "$(screen_y "$2")" || fail "xdotool mousemove"
  sleep 0.2
  xdotool click 1 || fail "xdotool click"
  sleep 0.1
  park_pointer
}

# The pointer at the desktop's bottom-right corner: in a bar, or on no
# control of the picture on a 4:3 desktop, so it lights nothing the checks
# look at. (Screenshots of X do not show the pointer.)
park_pointer() {
  xdotool mousemove "$((${SIZE%x*} - 1))" "$((${SIZE#*x} - 1))" || fail "xdotool mousemove"
}

# =============================================================================

# start_display SIZE: Xvfb of that size with openbox managing it.
start_display() {
  STAGE="display"
  start_x_display "$WORK" "$OUT" "$1" "-$DESK" || fail "$REASON"
  park_pointer
  log "Xvfb on $DISPLAY (pid $XVFB_PID), openbox (pid $WM_PID)"
}

# start_game [ARGS]: the game in a fresh copy of the data folder.
start_game() {
  STAGE="start"
  rm -rf "$WORK/data"
  cp -r "$SRC/data" "$WORK/data"
  AUDIO="$WORK/audio.raw"
  rm -f "$AUDIO"
  cd "$WORK/data" || fail "cannot enter $WORK/data"
  account_start "$OUT/account-$DESK.jsonl"
  START_MS=$(now_ms)
  # On X only, even when the tests run on a Wayland desktop; the Wayland part
  # sets GAME_ENV to give its display back.
  env -u SDL_VIDEODRIVER -u SDL_DISKAUDIODELAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO" \
    ROTORIX_ACCOUNT="$ACCOUNT_FILE" "${GAME_ENV[@]}" "$GAME" "$@" > "$OUT/game-$DESK.log" 2>&1 &
  GAME_PID=$!
  ACCOUNT_PID=$GAME_PID
  cd "$OUT" || exit 1
  log "rotorix $* started (pid $GAME_PID)"
}

# The window has the keyboard focus (openbox gives it; xdotool asks again).
expect_focus() {
  local focus
  focus=$(xdotool getwindowfocus 2> /dev/null)
  if [ "$focus" != "$WID" ]; then
    log "window $WID does not have the keyboard focus ($focus); activating it"
    xdotool windowactivate --sync "$WID" 2> /dev/null
    xdotool windowfocus --sync "$WID" 2> /dev/null
    focus=$(xdotool getwindowfocus 2> /dev/null)
    [ "$focus" = "$WID" ] || fail "the game's window $WID does not get the keyboard focus (focus is on $focus)"
  fi
}

# Whether the window manager holds the window full screen.
full_screen_state() {
  xprop -id "$WID" _NET_WM_STATE 2> /dev/null | grep -q _NET_WM_STATE_FULLSCREEN
}

# The window fills the desktop, at 0,0.
expect_full_screen() {
  local w=${SIZE%x*} h=${SIZE#*x}
  for _ in $(seq 1 30); do
    client_area && full_screen_state && [ "$CX" = 0 ] && [ "$CY" = 0 ] && [ "$CW" = "$w" ] && [ "$CH" = "$h" ] &&
      return 0
    sleep 0.1
  done
  fail "the game's window is ${CW:-?}x${CH:-?} at ${CX:-?},${CY:-?}, not full screen ${SIZE} at 0,0"
}

# The window is a window: a client area of k*800 x k*600, centred (give or
# take its frame) when it fits the desktop.
expect_window() {
  local w=${SIZE%x*} h=${SIZE#*x} k
  for _ in $(seq 1 30); do
    client_area && ! full_screen_state && [ $((CW % 800)) = 0 ] && [ $((CW / 800 * 600)) = "$CH" ] && break
    sleep 0.1
  done
  full_screen_state && fail "the game's window is still full screen"
  k=$((CW / 800))
  [ "$k" -ge 1 ] && [ "$CW" = $((k * 800)) ] && [ "$CH" = $((k * 600)) ] ||
    fail "the window's client area is ${CW}x${CH}, not a whole multiple of 800x600"
  if [ "$CW" -lt "$w" ]; then
    local left=$CX right=$((w - CX - CW))
    [ $((left - right)) -le 4 ] && [ $((right - left)) -le 4 ] ||
      fail "the window (${CW}x${CH} at $CX,$CY) is not centred on the ${SIZE} desktop"
  fi
  log "window: ${CW}x${CH} at $CX,$CY (k = $k)"
}

# The pilot screen's name box (137x24 at game pixel 312, 180) as the last
# screenshot shows it, to compare with later.
mark_name_box() {
  convert "$SHOT" -crop 137x24+312+180 +repage "$WORK/edit-before.png"
}
# expect_name_box_changed NAME WHY: screenshots into NAME until the name box
# differs from the one marked, or fails with WHY after some 4 s.
expect_name_box_changed() {
  local diff
  for _ in $(seq 1 20); do
    shot "$1" || fail "no screenshot"
    convert "$SHOT" -crop 137x24+312+180 +repage "$WORK/edit-after.png"
    diff=$(compare -metric AE "$WORK/edit-before.png" "$WORK/edit-after.png" null: 2>&1)
    [ "${diff%% *}" != 0 ] && return 0
    sleep 0.2
  done
  fail "$2"
}

first_intro_frame() {
  STAGE="intro"
  account_picture Form5 || fail "$REASON"
  FIRST_FRAME_MS=$(($(now_ms) - START_MS))
  until_shown 01-intro 20 check_intro
}

# From the intro to a running mission at level 9, clicking where the map
# button shows.
# Ctrl+A, Ctrl+C and Ctrl+V in the name box, through the X desktop's clipboard.
name_box_clipboard() {
  key ctrl+a ctrl+c
  local copied=""
  for _ in $(seq 1 20); do
    copied=$(timeout 2 xclip -selection clipboard -o 2> /dev/null) && [ "$copied" = "E2E Pilot" ] && break
    sleep 0.2
  done
  [ "$copied" = "E2E Pilot" ] || fail "the clipboard holds '$copied' after Ctrl+A, Ctrl+C, not the name"
  printf 'Paste Pilot\nsecond line' | xclip -selection clipboard -i || fail "xclip -i"
  key ctrl+a ctrl+v ctrl+a ctrl+c
  for _ in $(seq 1 20); do
    copied=$(timeout 2 xclip -selection clipboard -o 2> /dev/null) && [ "$copied" = "Paste Pilot" ] && break
    sleep 0.2
  done
  [ "$copied" = "Paste Pilot" ] || fail "after pasting two lines the box holds '$copied', not the first line"
  log "name box: Ctrl+C reached the desktop's clipboard, Ctrl+V pasted its first line"
}

reach_mission() {
  first_intro_frame
  log "intro on screen after $FIRST_FRAME_MS ms"
  FIGURES+=("$DESK: first intro picture up ${FIRST_FRAME_MS} ms after the start (the game's account, polled)")

  STAGE="window"
  expect_full_screen
  expect_focus
  log "window $WID: full screen, has the keyboard focus"

  STAGE="intro -> name screen (Esc)"
  key Escape
  shown Form6 02-name check_name_screen

  STAGE="name screen: typing the pilot name"
  # The box's text is selected when the screen shows: typing replaces it.
  mark_name_box
  xdotool type --delay 60 "E2E Pilot" || fail "xdotool type"
  sleep 0.5
  expect_name_box_changed 03-name-typed "the edit box at (312, 180) did not change while typing"

  STAGE="name screen: the desktop's clipboard"
  # Ctrl+A and Ctrl+C put the name where other programs read it; Ctrl+V pastes only the first line of
  # what another program put there. xclip reads X's clipboard, which a game on Wayland does not hold.
  if [ -n "${WL_SIZE:-}" ]; then
    log "name box: the clipboard is checked on X only"
  else
    name_box_clipboard
  fi

  STAGE="name screen -> menu (map 2 clicked where it shows)"
  click_game 561 143
  shown Form2 04-menu check_menu

  STAGE="menu -> difficulty (Enter)"
  sleep 0.3
  AUDIO_MARK=$(audio_size)
  key Return
  shown Form3 05-difficulty check_difficulty 1

  STAGE="menu sound"
  sleep 0.5
  local now peak
  now=$(audio_size)
  [ "$now" -gt "$AUDIO_MARK" ] || fail "nothing was written to the sound file after the menu's key releases ($AUDIO_MARK bytes)"
  peak=$(audio_peak "$AUDIO_MARK" "$now")
  [ "$peak" -gt 64 ] || fail "the sound after the menu's key releases is silent (peak $peak in $((now - AUDIO_MARK)) bytes)"
  log "sound after the menu's keys: $((now - AUDIO_MARK)) bytes, peak $peak"

  STAGE="difficulty: Down to level 9"
  for _ in 1 2 3 4 5 6 7 8; do
    key Down
    sleep 0.12
  done
  until_shown 06-difficulty-9 30 check_difficulty 9

  STAGE="mission start (Enter released on level 9)"
  key Return
  shown Form1 07-mission check_hud
  MISSION_MS=$(now_ms)
  MISSION_TICKS=$(cpu_ticks)
}

# Alt+Enter to a window and back, in the mission: the picture and the
# mission carry on in the window and again full screen.
alt_enter_round_trip() {
  STAGE="mission: Alt+Enter to a window"
  key alt+Return
  expect_window
  expect_focus
  until_shown 07-mission-window 30 check_hud
  STAGE="mission: Alt+Enter back to full screen"
  key alt+Return
  expect_full_screen
  expect_focus
  until_shown 07-mission-full-again 30 check_hud
}

play_on() {
  STAGE="mission: steering"
  # Right and Down last, so the leftover drift points away from 0 and dies out.
  hold Up 0.3
  hold Left 0.3
  hold Right 0.9
  hold Down 0.8
  await_frames 1

  STAGE="mission: laser (Space held)"
  firing_shown 08-laser check_laser
  log "laser at x $LASER_X, y $LASER_TOP..$LASER_BOTTOM"
  check_hud "$SHOT" || fail "$REASON (see $DESK-08-laser.png)"

  STAGE="mission: crosshair (S), firing until the ammunition runs out"
  hold s 0.2
  firing_shown 09-crosshair check_crosshair
  [ "$CROSS_COL" = "$LASER_X" ] || log "note: the crosshair column x $CROSS_COL is not the earlier laser column x $LASER_X"
  check_hud "$SHOT" || fail "$REASON (see $DESK-09-crosshair.png)"
  log "crosshair row y $CROSS_ROW, column x $CROSS_COL"
  xdotool keydown space || fail "xdotool keydown space"

  STAGE="mission: end message"
  # The message shows for 3 s: looked at as soon as the game says it is up.
  account_await '"e":"over"' || fail "$REASON"
  local end_ms end_ticks rss
  end_ms=$(now_ms)
  end_ticks=$(cpu_ticks)
  shown Form1 10-game-over check_end_message
  xdotool keyup space

  STAGE="back to the menu after the mission"
  shown Form2 11-menu-again check_menu
  log "menu back $(($(now_ms) - end_ms)) ms after the end message was seen"
  rss=$(peak_rss_mb)

  STAGE="quit (Up, Enter)"
  sleep 0.3
  key Up
  sleep 0.3
  key Return
  expect_exit 0

  STAGE="the mission's replay, kept beside the score table and verified"
  local replays=("$WORK/data/replays/"*.rtxr) line
  [ -f "${replays[0]}" ] || fail "no replay in $WORK/data/replays after the mission"
  line=$(cd "$WORK/data" && "$GAME" --verify "${replays[0]}" 2>&1) || fail "rotorix --verify: $line"
  case $line in
    *"lost: no ammunition"*": ok") log "replay: $line" ;;
    *) fail "the mission's replay: $line" ;;
  esac

  add_figure "mission" "$MISSION_MS" "$MISSION_TICKS" "$end_ms" "$end_ticks" "$rss"
}

# add_figure WHAT FROM_MS FROM_TICKS TO_MS TO_TICKS RSS_MB: a line of figures.
add_figure() {
  local hz wall cpu_ms
  hz=$(getconf CLK_TCK)
  wall=$(($4 - $2))
  cpu_ms=$((($5 - $3) * 1000 / hz))
  FIGURES+=("$DESK: $1: CPU ${cpu_ms} ms over ${wall} ms wall = $(awk -v c="$cpu_ms" -v w="$wall" \
    'BEGIN { printf "%.1f", w ? 100 * c / w : 0 }')% of one core; peak RSS $6 MB")
}

# Firing with the crosshair on for a few seconds, measured; then the game
# is ended by a termination signal.
fire_and_end() {
  STAGE="mission: firing with the crosshair on"
  hold s 0.2
  xdotool keydown space || fail "xdotool keydown space"
  local from_ms from_ticks
  await_frames 1
  from_ms=$(now_ms)
  from_ticks=$(cpu_ticks)
  await_frames 4
  add_figure "4 s of firing" "$from_ms" "$from_ticks" "$(now_ms)" "$(cpu_ticks)" "$(peak_rss_mb)"
  xdotool keyup space
  game_alive || fail "the game exited while firing"
  STAGE="ending by a termination signal"
  kill -TERM "$GAME_PID"
  expect_exit 0
}

# --- a game controller ------------------------------------------------------------

# The game with SDL's virtual controller preloaded into it and worked through
# a FIFO (tests/e2e/virtual_pad.cpp): no device can be plugged into this
# machine, so this is the controller a player's would be.
start_game_with_pad() {
  PAD_FIFO="$WORK/pad"
  rm -f "$PAD_FIFO"
  mkfifo "$PAD_FIFO" || fail "mkfifo $PAD_FIFO"
  GAME_ENV=(LD_PRELOAD="$BUILD/librotorix_virtual_pad.so" ROTORIX_TEST_PAD="$PAD_FIFO")
  start_game "$@"
  GAME_ENV=()
  exec 7<> "$PAD_FIFO"  # read-write: never waits for the game's end to open
}
pad() { echo "$*" >&7 || fail "the virtual controller's FIFO: $*"; }
# pad_press BUTTON: pressed and let go, as a player's thumb does.
pad_press() {
  pad button "$1" 1
  sleep 0.15
  pad button "$1" 0
  sleep 0.15
}

# The whole way from the intro to a mission with the controller alone: Start
# skips the intro, the name is picked letter by letter, map 3 is chosen with
# the D-pad, the menus answer the D-pad and A, the stick steers and A fires.
pad_run() {
  start_game_with_pad --config "$NEAREST"
  first_intro_frame
  log "intro on screen after $FIRST_FRAME_MS ms"
  expect_full_screen

  STAGE="intro -> name screen (Start)"
  pad attach
  sleep 0.3
  pad_press start
  shown Form6 02-name check_name_screen

  STAGE="name screen: a name picked letter by letter"
  mark_name_box
  pad_press a                       # the letter picker opens on the name box
  pad_press a                       # the first letter
  pad_press dpright
  pad_press a                       # the second
  until_shown 03-picker 30 check_name_screen
  pad_press start                   # done
  expect_name_box_changed 03-name-picked "the name box at (312, 180) did not change as letters were picked"

  STAGE="name screen -> menu (map 3 by the D-pad, A)"
  pad_press dpleft
  pad_press dpdown
  pad_press a
  shown Form2 04-menu check_menu

  STAGE="menu -> difficulty (A)"
  pad_press a
  shown Form3 05-difficulty check_difficulty 1
  STAGE="difficulty: the stick down to level 9"
  for _ in 1 2 3 4 5 6 7 8; do
    pad axis lefty 32767
    sleep 0.12
    pad axis lefty 0
    sleep 0.12
  done
  until_shown 06-difficulty-9 30 check_difficulty 9
  STAGE="mission start (A released on level 9)"
  pad_press a
  shown Form1 07-mission check_hud

  STAGE="mission: the stick steers, A fires"
  pad axis leftx 32767
  sleep 0.5
  pad axis leftx 0
  pad axis lefty -32767
  sleep 0.4
  pad axis lefty 0
  pad button a 1
  until_shown 08-laser 30 check_laser
  local from_ms from_ticks
  await_frames 1
  from_ms=$(now_ms)
  from_ticks=$(cpu_ticks)
  await_frames 4
  add_figure "4 s of firing by the controller" "$from_ms" "$from_ticks" "$(now_ms)" "$(cpu_ticks)" "$(peak_rss_mb)"
  pad button a 0
  log "laser at x $LASER_X, y $LASER_TOP..$LASER_BOTTOM"
  # The craft starts with its laser at x 371; pushed right, it is further right.
  [ "$LASER_X" -gt 371 ] || fail "the stick did not steer the craft right (laser at x $LASER_X, 371 where it started)"
  STAGE="ending by a termination signal"
  kill -TERM "$GAME_PID"
  expect_exit 0
  exec 7>&-
}

# expect_exit STATUS: the game ends within 60 s with that status.
expect_exit() {
  local deadline=$(($(now_ms) + 60000)) status
  while game_alive && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.1; done
  if game_alive; then
    import -window root "$OUT/$DESK-12-not-quit-screen.png" 2> /dev/null
    fail "the game is still running 60 s after it was told to end (see $DESK-12-not-quit-screen.png)"
  fi
  wait "$GAME_PID"
  status=$?
  GAME_PID=""
  [ "$status" -eq "$1" ] || fail "the game exited with status $status, expected $1"
  if grep -q "Application Error" "$OUT/game-$DESK.log"; then
    fail "the game reported an error: $(grep -m1 'Application Error' "$OUT/game-$DESK.log")"
  fi
}

# Each scaling mode on this desktop, shown by the pilot screen (no intro).
scaling_pictures() {
  local mode
  for mode in fit integer stretch; do
    DESK="$SIZE-$mode"
    printf '[display]\nscaling = %s\n[game]\nintro = off\n' "$mode" > "$WORK/$mode.ini"
    SCALING=$mode
    start_game --config "$WORK/$mode.ini"
    STAGE="scaling = $mode: the pilot screen first"
    shown Form6 01-pilot check_scaled_name_screen
    log "scaling = $mode: the picture is ${PW}x${PH} at $PX,$PY"
    kill -TERM "$GAME_PID"
    expect_exit 0
  done
  SCALING=fit
}

# The pilot screen by keyboard alone: Tab from the name box to map 1, Enter
# takes it, and the menu comes up; the mouse is never touched.
keyboard_pilot_screen() {
  DESK="$SIZE-keyboard"
  printf '[game]\nintro = off\n' > "$WORK/keyboard.ini"
  start_game --config "$WORK/keyboard.ini"
  STAGE="pilot screen by keyboard: the screen first"
  shown Form6 01-pilot check_scaled_name_screen
  STAGE="pilot screen by keyboard: Tab to map 1, Enter"
  key Tab
  key Return
  shown Form2 02-menu check_menu
  log "pilot screen by keyboard: Tab and Enter took map 1, the menu shows"
  kill -TERM "$GAME_PID"
  expect_exit 0
}

# =============================================================================
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
NEAREST="$WORK/nearest.ini"
printf '[display]\nfilter = nearest\n' > "$NEAREST"

set -- "${DESKTOPS[@]}"
while [ $# -ge 2 ]; do
  SIZE=$1 DESK=$1 kind=$2
  shift 2
  start_display "$SIZE"
  if [ "$kind" = pad ]; then
    pad_run
    stop_display
    continue
  fi
  start_game --config "$NEAREST"
  reach_mission
  alt_enter_round_trip
  if [ "$kind" = mission ]; then
    play_on
  else
    fire_and_end
  fi
  if [ "$SIZE" = "$WINDOW_DESKTOP" ]; then
    DESK="$SIZE-window"
    STAGE="--window"
    start_game --window --config "$NEAREST"
    first_intro_frame
    expect_window
    log "--window: the intro shows in a ${CW}x${CH} window"
    kill -TERM "$GAME_PID"
    expect_exit 0
  fi
  stop_display
done

for SIZE in "${SCALING_DESKTOPS[@]}"; do
  DESK=$SIZE
  start_display "$SIZE"
  scaling_pictures
  [ "$SIZE" = "${SCALING_DESKTOPS[0]}" ] && keyboard_pilot_screen
  stop_display
done
# --display, then native Wayland: each in its own file.
. "$SRC/tests/e2e/monitors.sh"
monitors_e2e
. "$SRC/tests/e2e/wayland.sh"
wayland_e2e

DESK=""
echo "E2E PASSED"
for figure in "${FIGURES[@]}"; do echo "  $figure"; done
echo "  screenshots: $OUT"
exit 0
