#!/usr/bin/env bash
# The zip's real rotorix.exe under Wine, in an 800x600 X display (Xvfb and openbox), where full screen is
# the game's own size and a screenshot's pixels are the game's: the intro, Esc, a name typed, a map clicked,
# the menu, a score-mode mission fired, score.dat beside the exe rewritten (Windows-1252, CR LF) and the
# menu showing it, then Alt+Enter to a window and back. Each step waits for what the game did (its
# screen, the table's file, its window's state) for as long as a busy machine needs, never for a fixed time.
#   tests/windows/e2e.sh BUILD VERSION
set -uo pipefail
BUILD=$(cd "${1:?usage: e2e.sh BUILD VERSION}" && pwd)
VERSION=${2:?usage: e2e.sh BUILD VERSION}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
RUN=$SRC/tests/windows/wine-run.sh
export ROTORIX_WINE_ROOT=${ROTORIX_WINE_ROOT:-$BUILD/wine}
ZIP=$BUILD/Rotorix-$VERSION-windows-x64.zip
OUT=$BUILD/e2e-windows
# shellcheck source=../lib/x-display.sh
. "$SRC/tests/lib/x-display.sh"
need_tools Xvfb openbox xdotool xprop xclip import convert unzip || exit 1
[ -f "$ZIP" ] || { echo "no zip at $ZIP (cmake --build $BUILD --target windows-package)"; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-e2e-windows.XXXXXX")
GAME_PID=""
cleanup() {
  stop_pid "$GAME_PID"
  WINEPREFIX=$ROTORIX_WINE_ROOT/prefix wineserver -k 2> /dev/null
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT
rm -rf "$OUT"
mkdir -p "$OUT"
log() { echo "[e2e-windows $(date +%T)] $*"; }
fail() {
  log "FAILED: $*"
  import -window root "$OUT/failed.png" 2> /dev/null
  [ -f "$WORK/game.log" ] && tail -20 "$WORK/game.log"
  exit 1
}
now() { date +%s; }

"$RUN" cmd /c exit 0 || fail "no Wine prefix"
unzip -q "$ZIP" -d "$WORK" || fail "cannot unzip $ZIP"
GAME=$WORK/Rotorix
# A table whose every place a score of 0 beats, so the mission's score is entered whatever it hits.
printf -- '-1\r\nA\r\n-1\r\nB\r\n-1\r\nC\r\n-1\r\nD\r\n-1\r\nE\r\n' > "$GAME/score.dat"
start_x_display "$WORK" "$OUT" 800x600 || fail "$REASON"

# --- pictures -----------------------------------------------------------------------------------------------
shot() { SHOT=$OUT/$1.png; import -window root "$SHOT" 2> /dev/null; }
# count CLASS X Y W H: pixels of the rectangle of the last shot in a colour class (16-bit colours, a little off).
count() {
  convert "$SHOT" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- 2> /dev/null |
    awk -v want="$1" -F'[(),: ]+' '
      /^#/ { next }
      { r = $3; g = $4; b = $5; c = "other"
        if (r < 24 && g < 24 && b < 24) c = "black"
        else if (r > 224 && g > 224 && b < 48) c = "yellow"
        else if (r < 48 && g > 224 && b < 48) c = "lime"
        else if (r < 48 && g > 100 && g < 160 && b < 48) c = "green"
        else if (r > 224 && g < 48 && b < 48) c = "red"
        if (c == want) n++ }
      END { print n + 0 }'
}
intro_shown() { [ "$(count red 304 535 160 16)" -ge 20 ]; }
pilot_shown() { [ "$(count yellow 81 100 4 400)" -ge 1200 ] && [ "$(count green 320 300 40 40)" -ge 1400 ]; }
menu_shown() {
  local i
  for i in 0 1 2 3 4; do [ "$(count red 128 $((8 + 16 * i)) 200 16)" -ge 15 ] || return 1; done
}
mission_shown() { [ "$(count yellow 0 0 110 58)" -ge 20 ]; }  # the head-up display, in map 1's yellow
# until_shown NAME SECONDS CHECK: screenshots until CHECK holds on one.
until_shown() {
  local name=$1 deadline=$(($(now) + $2)) check=$3
  while :; do
    kill -0 "$GAME_PID" 2> /dev/null || fail "the game ended while waiting for the $name"
    shot "$name" && "$check" && { log "$name shown"; return 0; }
    [ "$(now)" -lt "$deadline" ] || fail "no $name after $2 s (see $OUT/$name.png)"
    sleep 0.3
  done
}
key() { xdotool key --clearmodifiers "$@" || fail "xdotool key $*"; }
click() { xdotool mousemove "$1" "$2" && sleep 0.2 && xdotool click 1 || fail "click at $1,$2"; }
fullscreen() { xprop -id "$WINDOW" _NET_WM_STATE 2> /dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }
until_state() {  # WHAT SECONDS COMMAND...
  local what=$1 deadline=$(($(now) + $2))
  shift 2
  until "$@"; do
    [ "$(now)" -lt "$deadline" ] || fail "$what did not come within the time"
    sleep 0.3
  done
  log "$what"
}

# --- the game ------------------------------------------------------------------------------------------------
started=$(now)
(cd "$GAME" && exec "$RUN" ./rotorix.exe) > "$WORK/game.log" 2>&1 &
GAME_PID=$!
until_shown intro 120 intro_shown
log "the intro after $(($(now) - started)) s"
WINDOW=$(xdotool search --name '^Kordavan$' | head -1)
[ -n "$WINDOW" ] || fail "no window named Kordavan"
fullscreen || fail "the game did not start full screen"
key Escape
until_shown pilot-screen 60 pilot_shown
# "Zo" typed; the "ë" pasted, as xdotool types a letter that is not on the keyboard by giving a spare key
# that letter for a moment, and Wine on a busy machine reads the key after it was given back.
xdotool type --delay 80 "Zo" || fail "xdotool type"
printf 'ë' | xclip -selection clipboard -i || fail "xclip -i"
key ctrl+v
click 194 143
until_shown menu 60 menu_shown
before=$(stat -c %Y "$GAME/score.dat")
key Return
not_menu() { ! menu_shown; }
until_shown difficulty 60 not_menu
for _ in 1 2 3 4 5 6 7 8 9; do key Down; done
key Return
until_shown mission 60 mission_shown
xdotool keydown space
log "score mission under way (90 s of play)"
table_rewritten() { [ "$(stat -c %Y "$GAME/score.dat")" != "$before" ]; }
until_state "score.dat rewritten" 240 table_rewritten
xdotool keyup space
table=$(od -An -c "$GAME/score.dat" | tr -s ' ')
log "score.dat:$table"
# The mission's score in the first place, the name in Windows-1252 (ë is one byte, 0xEB), CR LF every line.
head -c 12 "$GAME/score.dat" | od -An -tx1 | tr -d ' \n' | grep -qE '^[0-9a-f]*0d0a5a6feb0d0a' ||
  fail "the first place is not the mission's score and Zoë in Windows-1252 with CR LF"
[ "$(tr -cd '\n' < "$GAME/score.dat" | wc -c)" = 10 ] && [ "$(tr -cd '\r' < "$GAME/score.dat" | wc -c)" = 10 ] ||
  fail "score.dat is not ten CR LF lines"
until_shown menu-with-score 60 menu_shown

# Alt+Enter to a window and back, on a display larger than the window: Wine keeps the full-screen state of
# any window that covers the whole screen, frame and all, and on the 800x600 display the game's 800x600
# window does. The game is started anew there; the key is sent again only when a window that was still
# coming up missed it (no change after 20 s).
stop_pid "$GAME_PID"
WINEPREFIX=$ROTORIX_WINE_ROOT/prefix wineserver -k 2> /dev/null
stop_x_display
start_x_display "$WORK" "$OUT" 1280x1024 -large || fail "$REASON"
(cd "$GAME" && exec "$RUN" ./rotorix.exe) > "$WORK/game.log" 2>&1 &
GAME_PID=$!
game_window() { WINDOW=$(xdotool search --name '^Kordavan$' | head -1) && [ -n "$WINDOW" ] && fullscreen; }
until_state "a full-screen window on the 1280x1024 display" 120 game_window
windowed() { ! fullscreen && xdotool getwindowgeometry "$WINDOW" | grep -q 'Geometry: 800x600'; }
switch_to() {  # WHAT CHECK
  local try
  for try in 1 2 3; do
    key alt+Return
    deadline=$(($(now) + 20))
    while [ "$(now)" -lt "$deadline" ]; do
      "$2" && { log "Alt+Enter: $1"; return 0; }
      sleep 0.3
    done
  done
  fail "Alt+Enter did not make $1"
}
switch_to "an 800x600 window" windowed
switch_to "full screen again" fullscreen
log "passed: intro, name, map, menu, score mission, table rewritten and shown, Alt+Enter and back"
