#!/usr/bin/env bash
# Writes the README's pictures of the screens into docs/, with the headless
# runner (virtual clock, no window):
#   tools/screenshots.sh [BUILD_DIR]      (default: build)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
SIM="$BUILD/rotorix-sim"
DOCS="$ROOT/docs"
[ -x "$SIM" ] || { echo "no headless runner at $SIM (make build)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-shots.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cp -r "$ROOT/data" "$WORK/data"   # the run must not touch the real score.dat
mkdir -p "$DOCS"

# A key pressed N times, as the runner's script lines.
presses() {
  for _ in $(seq "$2"); do printf 'down %s\nwait 100\nup %s\nwait 100\n' "$1" "$1"; done
}

cat > "$WORK/road.txt" <<SCRIPT
# Intro, a couple of seconds into the video.
wait 2500
shot $WORK/intro.png
press Esc
wait 500
# Pilot name and map.
$(presses Backspace 7)
text Maverick
wait 500
shot $WORK/name.png
click 561 143
wait 500
shot $WORK/menu.png
press Enter
wait 300
# Level 9: 200 shots, so the ammunition runs out within seconds.
$(presses Down 8)
wait 300
shot $WORK/difficulty.png
press Enter
wait 300
# In flight: a little to the right and down, crosshair on, laser firing.
down Right
wait 400
up Right
down Down
wait 250
up Down
wait 600
down S
wait 100
up S
down Space
wait 500
shot $WORK/mission.png
# Fire until the ammunition runs out.
wait 6000
up Space
wait 500
shot $WORK/end.png
SCRIPT

"$SIM" --dir "$WORK/data" "$WORK/road.txt" > "$WORK/trace.txt"

for name in intro name menu difficulty mission end; do
  [ -s "$WORK/$name.png" ] || { echo "the runner wrote no $name.png" >&2; exit 1; }
  cp "$WORK/$name.png" "$DOCS/$name.png"
  echo "docs/$name.png"
done
