#!/usr/bin/env bash
# End-to-end run of the real game in a real X display.
#
#   tests/e2e/run-e2e.sh BUILD_DIR SOURCE_DIR
#
# Starts Xvfb (800x600x24) on a free display with openbox as window manager,
# runs BUILD_DIR/rotorix from a temporary copy of SOURCE_DIR/data with SDL's
# disk audio driver, and plays one mission the way a player would, with
# xdotool key and mouse events only:
#   intro (Esc) -> pilot name typed, map 2 clicked -> menu (Enter)
#   -> difficulty (Down to level 9, Enter) -> mission: steer, crosshair on (S),
#   fire (Space held) until the ammunition runs out -> "GAME OVER"
#   -> menu again -> Up to quit, Enter -> exit status 0.
# Every stage is checked on a screenshot of the X display, by pixels at known
# places. Screenshots and logs stay in BUILD_DIR/e2e/ for a person to look at.
#
# Two figures are printed, never checked: the time from starting the process
# to the first intro frame on screen, and the share of one core the game used
# during the mission.
set -u -o pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2
SRC=$(cd "$2" && pwd) || exit 2
GAME="$BUILD/rotorix"
OUT="$BUILD/e2e"

for tool in Xvfb openbox xdotool import convert; do
  if ! command -v "$tool" > /dev/null; then
    echo "E2E FAILED [setup]: '$tool' is not installed (scripts/install-deps installs it)" >&2
    exit 1
  fi
done
[ -x "$GAME" ] || { echo "E2E FAILED [setup]: no game binary at $GAME" >&2; exit 1; }

rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-e2e.XXXXXX")

XVFB_PID=""
WM_PID=""
GAME_PID=""
STAGE="setup"

stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2> /dev/null || return 0
  kill -TERM "$pid" 2> /dev/null
  for _ in $(seq 1 30); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2> /dev/null && kill -KILL "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  return 0
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_pid "$GAME_PID"
  stop_pid "$WM_PID"
  stop_pid "$XVFB_PID"
  rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'echo "E2E interrupted during stage [$STAGE]" >&2; exit 130' INT TERM HUP

now_ms() { echo $(($(date +%s%N) / 1000000)); }

log() { echo "[e2e $(date +%T)] $*"; }

fail() {
  echo "E2E FAILED [$STAGE]: $*" >&2
  if [ -n "$GAME_PID" ] && ! kill -0 "$GAME_PID" 2> /dev/null; then
    echo "  (the game process is no longer running)" >&2
  fi
  echo "  screenshots and logs: $OUT" >&2
  if [ -s "$OUT/game.log" ]; then
    echo "  last lines of the game's output:" >&2
    tail -n 5 "$OUT/game.log" | sed 's/^/    /' >&2
  fi
  exit 1
}

game_alive() {
  [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2> /dev/null
}

# --- screenshots and pixels --------------------------------------------------

# shot NAME: the whole X display into $OUT/NAME.png; prints the path.
shot() {
  local file="$OUT/$1.png"
  import -display "$DISPLAY" -window root "$file" 2> /dev/null || return 1
  echo "$file"
}

# pixels FILE X Y W H: one line "x y class" per pixel of the rectangle (x and
# y in screen coordinates). Classes: black, yellow, lime, green, red, other.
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

# matching FILE COLOUR: "x y" of every pixel of the whole display close to
# COLOUR. Fast for sparse colours such as the laser and crosshair lines.
matching() {
  convert "$1" -fuzz 12% +transparent "$2" sparse-color:- 2> /dev/null |
    tr ' ' '\n' | awk -F, 'NF >= 3 { print $1, $2 }'
}

# --- stage checks (each takes a screenshot path and says why it fails) -------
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

# until_shown NAME TIMEOUT_S CHECK [ARGS]: screenshots into NAME.png until
# CHECK passes on one of them, or fails with the last reason.
until_shown() {
  local name=$1 timeout=$2 check=$3
  shift 3
  local deadline=$(($(now_ms) + timeout * 1000)) f
  while :; do
    game_alive || fail "the game exited (waiting for $name)"
    if f=$(shot "$name") && "$check" "$f" "$@"; then
      SHOT=$f
      return 0
    fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "$REASON (after ${timeout}s; see $name.png)"
    sleep 0.2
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

# --- CPU time of the game --------------------------------------------------

cpu_ticks() {
  # utime and stime are fields 14 and 15 of /proc/PID/stat; the command name
  # in parentheses may hold spaces, so count from the closing parenthesis.
  local stat
  stat=$(cat "/proc/$GAME_PID/stat" 2> /dev/null) || { echo 0; return; }
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

# --- keys --------------------------------------------------------------------

key() { xdotool key --clearmodifiers "$@" || fail "xdotool key $*"; }
hold() { # hold KEY SECONDS
  xdotool keydown "$1" || fail "xdotool keydown $1"
  sleep "$2"
  xdotool keyup "$1" || fail "xdotool keyup $1"
}

# =============================================================================
STAGE="display"
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

# Xvfb picks a free display number itself and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$WORK/display" > "$OUT/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 1 100); do
  [ -s "$WORK/display" ] && break
  kill -0 "$XVFB_PID" 2> /dev/null || fail "Xvfb did not start (see xvfb.log)"
  sleep 0.1
done
[ -s "$WORK/display" ] || fail "Xvfb did not report a display number within 10 s"
export DISPLAY=":$(head -n 1 "$WORK/display")"
log "Xvfb on $DISPLAY (pid $XVFB_PID)"

# Without a window manager SDL's full-screen window is not resized to the
# screen and the picture is cropped. openbox runs its start-up command once it
# manages the screen.
openbox --sm-disable --startup "touch $WORK/wm-ready" > "$OUT/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 1 100); do
  [ -e "$WORK/wm-ready" ] && break
  kill -0 "$WM_PID" 2> /dev/null || fail "openbox did not start (see openbox.log)"
  sleep 0.1
done
[ -e "$WORK/wm-ready" ] || fail "openbox did not come up within 10 s"
log "openbox running (pid $WM_PID)"

# =============================================================================
STAGE="start"
cp -r "$SRC/data" "$WORK/data"
AUDIO="$WORK/audio.raw"
cd "$WORK/data" || fail "cannot enter $WORK/data"
START_MS=$(now_ms)
env -u SDL_VIDEODRIVER -u SDL_DISKAUDIODELAY SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO" \
  "$GAME" > "$OUT/game.log" 2>&1 &
GAME_PID=$!
cd "$OUT" || exit 1
log "rotorix started (pid $GAME_PID)"

# First intro frame: poll quickly with xwd where it is there, it is cheaper.
STAGE="intro"
FIRST_FRAME_MS=""
deadline=$((START_MS + 30000))
while [ "$(now_ms)" -lt "$deadline" ]; do
  game_alive || fail "the game exited before the intro showed"
  if command -v xwd > /dev/null; then
    poll="$WORK/poll.xwd"
    xwd -root -silent > "$poll" 2> /dev/null
  else
    poll="$WORK/poll.png"
    import -window root "$poll" 2> /dev/null
  fi
  t=$(now_ms)
  if [ -s "$poll" ] && check_intro "$poll"; then
    FIRST_FRAME_MS=$((t - START_MS))
    convert "$poll" "$OUT/01-intro.png"
    break
  fi
  sleep 0.02
done
[ -n "$FIRST_FRAME_MS" ] || fail "the intro never showed within 30 s: $REASON"
log "intro on screen after $FIRST_FRAME_MS ms"

STAGE="window"
WID=""
for _ in $(seq 1 50); do
  WID=$(xdotool search --onlyvisible --name '^Kordavan$' 2> /dev/null | head -n 1)
  [ -n "$WID" ] && break
  sleep 0.1
done
[ -n "$WID" ] || fail "no visible window named 'Kordavan'"
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$X" = 0 ] && [ "$Y" = 0 ] && [ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] ||
  fail "the game's window is ${WIDTH}x${HEIGHT} at $X,$Y, not full screen 800x600 at 0,0"
FOCUS=$(xdotool getwindowfocus 2> /dev/null)
if [ "$FOCUS" != "$WID" ]; then
  log "window $WID does not have the keyboard focus ($FOCUS); activating it"
  xdotool windowactivate --sync "$WID" 2> /dev/null
  xdotool windowfocus --sync "$WID" 2> /dev/null
  FOCUS=$(xdotool getwindowfocus 2> /dev/null)
  [ "$FOCUS" = "$WID" ] || fail "the game's window $WID does not get the keyboard focus (focus is on $FOCUS)"
fi
log "window $WID: full screen, has the keyboard focus"

# =============================================================================
STAGE="intro -> name screen (Esc)"
key Escape
until_shown 02-name 15 check_name_screen

STAGE="name screen: typing the pilot name"
EDIT_BEFORE="$WORK/edit-before.png"
convert "$SHOT" -crop 137x24+312+180 +repage "$EDIT_BEFORE"
for _ in 1 2 3 4 5 6 7; do key BackSpace; done
xdotool type --delay 60 "E2E Pilot" || fail "xdotool type"
sleep 0.5
changed=""
for _ in $(seq 1 20); do
  f=$(shot 03-name-typed) || fail "no screenshot"
  convert "$f" -crop 137x24+312+180 +repage "$WORK/edit-after.png"
  diff=$(compare -metric AE "$EDIT_BEFORE" "$WORK/edit-after.png" null: 2>&1)
  [ "${diff%% *}" != 0 ] && { changed=yes; break; }
  sleep 0.2
done
[ -n "$changed" ] || fail "the edit box at (312, 180) did not change while typing"

STAGE="name screen -> menu (map 2 clicked)"
xdotool mousemove --sync 561 143 || fail "xdotool mousemove"
sleep 0.2
xdotool click 1 || fail "xdotool click"
until_shown 04-menu 15 check_menu

# =============================================================================
STAGE="menu -> difficulty (Enter)"
sleep 0.3
AUDIO_MARK=$(audio_size)
key Return
until_shown 05-difficulty 15 check_difficulty 1

STAGE="menu sound"
sleep 0.5
AUDIO_NOW=$(audio_size)
[ "$AUDIO_NOW" -gt "$AUDIO_MARK" ] || fail "nothing was written to the sound file after the menu's key releases ($AUDIO_MARK bytes)"
PEAK=$(audio_peak "$AUDIO_MARK" "$AUDIO_NOW")
[ "$PEAK" -gt 64 ] || fail "the sound after the menu's key releases is silent (peak $PEAK in $((AUDIO_NOW - AUDIO_MARK)) bytes)"
log "sound after the menu's keys: $((AUDIO_NOW - AUDIO_MARK)) bytes, peak $PEAK"

STAGE="difficulty: Down to level 9"
for _ in 1 2 3 4 5 6 7 8; do
  key Down
  sleep 0.12
done
until_shown 06-difficulty-9 10 check_difficulty 9

# =============================================================================
STAGE="mission start (Enter released on level 9)"
key Return
until_shown 07-mission 15 check_hud
MISSION_MS=$(now_ms)
MISSION_TICKS=$(cpu_ticks)

STAGE="mission: steering"
# Right and Down last, so the leftover drift points away from 0 and dies out.
hold Up 0.3
hold Left 0.3
hold Right 0.9
hold Down 0.8
sleep 1

STAGE="mission: laser (Space held)"
xdotool keydown space || fail "xdotool keydown space"
until_shown 08-laser 10 check_laser
xdotool keyup space
log "laser at x $LASER_X, y $LASER_TOP..$LASER_BOTTOM"
check_hud "$SHOT" || fail "$REASON (see 08-laser.png)"

STAGE="mission: crosshair (S), firing until the ammunition runs out"
hold s 0.2
xdotool keydown space || fail "xdotool keydown space"
until_shown 09-crosshair 10 check_crosshair
[ "$CROSS_COL" = "$LASER_X" ] || log "note: the crosshair column x $CROSS_COL is not the earlier laser column x $LASER_X"
check_hud "$SHOT" || fail "$REASON (see 09-crosshair.png)"
log "crosshair row y $CROSS_ROW, column x $CROSS_COL"

STAGE="mission: end message"
until_shown 10-game-over 60 check_end_message
END_MS=$(now_ms)
END_TICKS=$(cpu_ticks)
xdotool keyup space

STAGE="back to the menu after the mission"
until_shown 11-menu-again 20 check_menu
log "menu back $(($(now_ms) - END_MS)) ms after the end message was seen"

# =============================================================================
STAGE="quit (Up, Enter)"
sleep 0.3
key Up
sleep 0.3
key Return
deadline=$(($(now_ms) + 20000))
while game_alive && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.1; done
if game_alive; then
  shot 12-not-quit > /dev/null
  fail "the game is still running 20 s after quit was chosen (see 12-not-quit.png)"
fi
wait "$GAME_PID"
STATUS=$?
GAME_PID=""
[ "$STATUS" -eq 0 ] || fail "the game exited with status $STATUS"
if grep -q "Application Error" "$OUT/game.log"; then
  fail "the game reported an error: $(grep -m1 'Application Error' "$OUT/game.log")"
fi

# =============================================================================
STAGE="figures"
HZ=$(getconf CLK_TCK)
WALL=$((END_MS - MISSION_MS))
CPU_MS=$(((END_TICKS - MISSION_TICKS) * 1000 / HZ))
echo "E2E PASSED"
echo "  time from process start to the first intro frame on screen: ${FIRST_FRAME_MS} ms (polled; target under 500 ms)"
echo "  CPU during the mission: ${CPU_MS} ms over ${WALL} ms wall = $(awk -v c="$CPU_MS" -v w="$WALL" 'BEGIN { printf "%.1f", w ? 100 * c / w : 0 }')% of one core (target under 10%)"
echo "  screenshots: $OUT"
exit 0
