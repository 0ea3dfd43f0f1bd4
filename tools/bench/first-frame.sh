#!/usr/bin/env bash
# The time from starting the real game to its first picture on screen (the
# intro), as the median of several starts in a virtual X display.
#
#   tools/bench/first-frame.sh BUILD_DIR [RUNS [WxH [OTHER_BUILD_DIR]]]
#                                      (default 9 runs, 800x600)
#
# With OTHER_BUILD_DIR (an older build, say) the two games start in turn in
# the same display, and both medians and their ratio are printed: one run,
# one machine load. With FIRST_FRAME_DESKTOP=wayland the display is weston
# nested in Xvfb (tests/lib/wayland-display.sh) and the game runs natively on
# Wayland; the default is x11.
#
# Each start runs BUILD_DIR/rotorix from a copy of data/ under Xvfb and
# openbox with SDL's dummy audio driver. A small library preloaded into the game ends the
# process as soon as the first frame has been handed to the window, so the
# process's whole run is the figure: loading the libraries, SDL, the window,
# the screens, the fonts, the media files and the first intro frame.
set -eu -o pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [RUNS [WxH]]" >&2
  exit 2
fi
GAMES=("$(cd "$1" && pwd)/rotorix")
RUNS=${2:-9}
SIZE=${3:-800x600}  # the desktop; the e2e test's is 800x600
[ -z "${4:-}" ] || GAMES+=("$(cd "$4" && pwd)/rotorix")
DESKTOP=${FIRST_FRAME_DESKTOP:-x11}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tests/lib/x-display.sh"
. "$ROOT/tests/lib/wayland-display.sh"
for game in "${GAMES[@]}"; do
  [ -x "$game" ] || { echo "no game at $game (build first)" >&2; exit 1; }
done
need_tools Xvfb openbox cc timeout || exit 1

WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-first-frame.XXXXXX")
cleanup() {
  stop_x_display
  stop_wayland_display
  rm -rf "$WORK"
}
trap cleanup EXIT

# The first frame reaches the window through one of these, whichever the
# window uses; the process ends right after it.
cat > "$WORK/first_frame.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>
static void Shown(void) { _exit(0); }
int SDL_UpdateWindowSurface(void* window) {
  int (*real)(void*) = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  real(window);
  Shown();
  return 0;
}
void SDL_RenderPresent(void* renderer) {
  void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  Shown();
}
C
cc -shared -fPIC -O2 -o "$WORK/first_frame.so" "$WORK/first_frame.c" -ldl

# A desktop as players have it: Xvfb with a window manager. Without one, SDL
# waits up to 100 ms for a full-screen request that nobody answers.
# The game sees only the display asked for.
if [ "$DESKTOP" = wayland ]; then
  need_tools weston || exit 1
  start_wayland_display "$WORK" "$WORK" "$SIZE" 1 || { echo "$0: $REASON" >&2; exit 1; }
  where="weston $SIZE nested in Xvfb"
  run_env=(-u DISPLAY WAYLAND_DISPLAY="$WAYLAND_DISPLAY" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR")
else
  start_x_display "$WORK" "$WORK" "$SIZE" || { echo "$0: $REASON" >&2; exit 1; }
  where="Xvfb $SIZE with openbox"
  run_env=(-u WAYLAND_DISPLAY)
fi

cp -r "$ROOT/data" "$WORK/data"
cd "$WORK/data"
declare -A times
for run in $(seq 0 "$RUNS"); do  # the first start warms the caches and is not counted
  for i in "${!GAMES[@]}"; do
    start=$(date +%s%N)
    timeout 30 env -u SDL_VIDEODRIVER "${run_env[@]}" SDL_AUDIODRIVER=dummy LD_PRELOAD="$WORK/first_frame.so" \
      "${GAMES[$i]}" > "$WORK/game.log" 2>&1 || { echo "$0: the game failed:" >&2; cat "$WORK/game.log" >&2; exit 1; }
    [ "$run" = 0 ] || times[$i]+="$((($(date +%s%N) - start) / 1000000)) "
  done
done
medians=()
for i in "${!GAMES[@]}"; do
  sorted=$(printf '%s\n' ${times[$i]} | sort -n)
  medians+=("$(echo "$sorted" | sed -n "$(((RUNS + 1) / 2))p")")
  echo "start to the first frame: median ${medians[$i]} ms" \
    "(min $(echo "$sorted" | head -1), max $(echo "$sorted" | tail -1); $RUNS starts, $where) ${GAMES[$i]}"
done
if [ "${#GAMES[@]}" = 2 ]; then
  echo "ratio: $(awk -v a="${medians[0]}" -v b="${medians[1]}" 'BEGIN { printf "%.2f", b ? a / b : 0 }')" \
    "(the first build's median over the second's, starts taken in turn)"
fi
