#!/usr/bin/env bash
# Instruction counts of the frame work, one line a figure: steady under any
# load on the machine, unlike timings. Each figure's section of
# rotorix_bench runs under callgrind, which counts only inside it.
#
#   tools/bench/count-instructions.sh BUILD_DIR [FIGURE ...]
#
# Figures: play-frame (one frame firing with the crosshair and the head-up
# display, as BM_PlayFrameNoUpload), present (one whole changed frame shown
# in a 1920x1080 window under SDL's dummy video driver, as BM_Present1080) and
# score-mission (a whole 90-second score-mode mission headless, as
# BM_ScoreMission90s).
set -eu -o pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [play-frame|present|score-mission ...]" >&2
  exit 2
fi
BENCH="$1/rotorix_bench"
shift
FIGURES=("$@")
[ ${#FIGURES[@]} -gt 0 ] || FIGURES=(play-frame present score-mission)
. "$(dirname "$0")/../../tests/lib/x-display.sh"
need_tools valgrind || exit 1
[ -x "$BENCH" ] || { echo "$0: no $BENCH (build first)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-instr.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

for figure in "${FIGURES[@]}"; do
  out="$WORK/$figure.callgrind"
  if ! times=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy valgrind --tool=callgrind --sigill-diagnostics=no \
    --collect-atstart=no --toggle-collect=rotorix_counted_section --callgrind-out-file="$out" \
    "$BENCH" --count "$figure" 2> "$WORK/$figure.log"); then
    cat "$WORK/$figure.log" >&2
    exit 1
  fi
  total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
  [ -n "$total" ] && [ "$times" -gt 0 ] || { echo "$0: no count for $figure" >&2; exit 1; }
  echo "$figure: $((total / times)) instructions"
done
