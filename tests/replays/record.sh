#!/usr/bin/env bash
# Records the replay set anew from the real game, played in an Xvfb display
# with openbox and driven by xdotool as a player would: each mission in a
# fresh copy of the data folder, started with --record, flown by a fixed
# pattern of keys until its end message has shown, then the game is ended.
# The controller's missions come from the runner's scripts, the won mission
# from a bot (tools/replays/won_bot.cpp).
#   tests/replays/record.sh BUILD [NAME...]   (make replays)
# Takes some five minutes: the missions run in real time. Review the lines
# `rotorix --verify` prints at the end before committing the new files.
set -uo pipefail

BUILD=$(cd "${1:?usage: record.sh BUILD [NAME...]}" && pwd)
shift
SRC=$(cd "$(dirname "$0")/../.." && pwd)
GAME="$BUILD/rotorix"
SET="$SRC/tests/replays"
WORK=$(mktemp -d /tmp/rotorix-replays.XXXXXX)
OUT="$BUILD/replays-recording"
mkdir -p "$OUT"
# shellcheck source=../lib/x-display.sh
. "$SRC/tests/lib/x-display.sh"
need_tools Xvfb openbox xdotool || exit 1

GAME_PID=""
cleanup() {
  stop_pid "$GAME_PID"
  stop_x_display
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
start_x_display "$WORK" "$OUT" 800x600 || { echo "record.sh: $REASON" >&2; exit 1; }

key() { xdotool key --clearmodifiers "$@"; }
down() { xdotool keydown "$@"; }
up() { xdotool keyup "$@"; }

# The pilot screen's map buttons, on an 800x600 screen where the picture
# fills it one to one.
map_button() {
  case $1 in
    1) echo "194 143" ;; 2) echo "561 143" ;; 3) echo "194 319" ;; 4) echo "561 319" ;;
  esac
}

# start NAME MAP ENTRY: the game up to the start of a mission on MAP at
# difficulty ENTRY (10: score mode), recording to NAME.rtxr.
start() {
  local name=$1 map=$2 entry=$3
  rm -rf "$WORK/data"
  cp -r "$SRC/data" "$WORK/data"
  cd "$WORK/data" || exit 1
  env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$GAME" --record "$WORK/$name.rtxr" > "$OUT/$name.log" 2>&1 &
  GAME_PID=$!
  cd "$OUT" || exit 1
  sleep 3
  key Escape # the intro
  sleep 1.5
  xdotool type --delay 60 "Replay $name"
  sleep 0.3
  # shellcheck disable=SC2046
  xdotool mousemove --sync $(map_button "$map")
  sleep 0.3
  xdotool click 1
  sleep 1
  key Return # the menu's first entry: the difficulty screen
  sleep 0.8
  for ((i = 1; i < entry; i++)); do
    key Down
    sleep 0.12
  done
  key Return # released: the mission starts
  sleep 0.3
}

# sweep SECONDS: the craft flies rows across the map, left and right, down
# and up, for about SECONDS.
sweep() {
  local until=$((SECONDS + $1)) across=Right along=Down row=0
  while [ $SECONDS -lt "$until" ]; do
    down $across
    sleep 1.1
    up $across
    down $along
    sleep 0.25
    up $along
    [ $across = Right ] && across=Left || across=Right
    row=$((row + 1))
    if [ $((row % 6)) -eq 0 ]; then [ $along = Down ] && along=Up || along=Down; fi
  done
}

# finish NAME: the end message has shown; the game is ended and the replay kept.
finish() {
  local name=$1
  stop_pid "$GAME_PID"
  GAME_PID=""
  if [ -s "$WORK/$name.rtxr" ]; then
    cp "$WORK/$name.rtxr" "$SET/$name.rtxr"
    echo "recorded $name"
  else
    echo "record.sh: no replay of $name (see $OUT/$name.log)" >&2
    FAILED=1
  fi
}

FAILED=0
wanted() { [ ${#NAMES[@]} -eq 0 ] || [[ " ${NAMES[*]} " == *" $1 "* ]]; }
NAMES=("$@")

# fired NAME MAP ENTRY SECONDS: a mission flown sweeping the map with fire
# held for SECONDS, then left to its end message.
fired() {
  wanted "$1" || return 0
  start "$1" "$2" "$3"
  down space
  sweep "$4"
  up space
  sleep 4
  finish "$1"
}

# Score mode on map 1: 90 s, hits as the monster crosses the sweeps.
fired score-mode-map1 1 10 91
# Level 1 on map 2: until the 1000 shots are gone (25 s at full frame rate,
# longer on a busy machine), unless ten hits win first.
fired level1-map2 2 1 40
# Level 9 on map 3: until the 200 shots are gone (5 s at full frame rate).
fired ammunition-out-map3 3 9 12

# Level 9 on map 4: flown without firing until its 50 s are up; the
# crosshair on and off and the boost on the way.
if wanted time-up-map4; then
  start time-up-map4 4 9
  key s
  sweep 20
  key Return
  sweep 10
  key r
  sweep 21
  sleep 4
  finish time-up-map4
fi

stop_x_display

# A controller's mission, from the runner's script: no controller can be
# driven in the X display.
if wanted controller-map2; then
  rm -f "$SET/controller-map2.rtxr"
  SDL_AUDIODRIVER=dummy "$BUILD/rotorix-sim" --dir "$SRC/data" --record "$SET/controller-map2.rtxr" \
    "$SET/controller-map2.script" > /dev/null
  [ -s "$SET/controller-map2.rtxr" ] && echo "recorded controller-map2 (runner)" || FAILED=1
fi

# The whole game by a game controller alone (intro, letter picker, map,
# menus, a score-mode mission steered by the stick), from the runner's script.
if wanted pad-score-map3; then
  rm -f "$SET/pad-score-map3.rtxr"
  SDL_AUDIODRIVER=dummy "$BUILD/rotorix-sim" --dir "$SRC/data" --record "$SET/pad-score-map3.rtxr" \
    "$SET/pad-score-map3.script" > /dev/null
  [ -s "$SET/pad-score-map3.rtxr" ] && echo "recorded pad-score-map3 (runner)" || FAILED=1
fi

# A won mission: sweeping blind never wins, so a bot flies it, aiming the
# laser at the monster frame by frame through the game's own keys.
if wanted won-map1; then
  "$BUILD/rotorix-won-bot" --dir "$SRC/data" --map 1 --level 1 --record "$SET/won-map1.rtxr" > /dev/null &&
    echo "recorded won-map1 (bot)" || FAILED=1
fi

cd "$SRC/data" && "$GAME" --verify "$SET"/*.rtxr
exit $((FAILED || $?))
