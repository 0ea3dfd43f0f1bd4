#!/usr/bin/env bash
# The stored traces: every script here, played by the headless runner from a
# fresh copy of data/, must give the trace stored beside it to the byte and
# each picture it takes ("shot NAME.png") to the pixel. A change that alters
# what the program does on purpose stores the new ones with `make traces`.
#
#   tests/traces/check.sh BUILD_DIR            compare (a ctest)
#   tests/traces/check.sh --update BUILD_DIR   store what BUILD_DIR gives now
#
# NAME.script is played into NAME.trace; the pictures' pixels are kept as
# fingerprints (SHA-256 of the raw RGB) in NAME.pixels, one picture a line.
set -u -o pipefail

UPDATE=0
if [ "${1:-}" = "--update" ]; then
  UPDATE=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--update] BUILD_DIR" >&2
  exit 2
fi
HERE=$(cd "$(dirname "$0")" && pwd)
DATA="$HERE/../../data"
SIM="$(cd "$1" && pwd)/rotorix-sim"
# Another build's runner, and how to start it (the Windows one under Wine: tests/windows/check-traces.sh).
if [ -n "${ROTORIX_SIM_RUN:-}" ]; then
  read -r -a SIM_RUN <<< "$ROTORIX_SIM_RUN"
else
  [ -x "$SIM" ] || { echo "no headless runner at $SIM" >&2; exit 1; }
  SIM_RUN=("$SIM")
fi
command -v convert > /dev/null || { echo "convert (ImageMagick) is not installed (scripts/install-deps)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-traces.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# A copy of data/ to play in: the large files linked, score.dat a real copy,
# since a score-mode mission rewrites it.
fresh_data() {
  rm -rf "$WORK/data"
  mkdir -p "$WORK/data"
  cp -rs "$(cd "$DATA" && pwd)/." "$WORK/data/"
  rm "$WORK/data/score.dat"
  cp "$DATA/score.dat" "$WORK/data/score.dat"
}

pixels_of() {  # the fingerprints of the pictures a script took
  local name=$1 shot
  for shot in $(grep -o '^shot .*' "$HERE/$name.script" | cut -d' ' -f2); do
    [ -s "$WORK/data/$shot" ] || { echo "$shot missing"; continue; }
    echo "$shot $(convert "$WORK/data/$shot" rgb:- | sha256sum | cut -d' ' -f1)"
  done
}

failed=0
for script in "$HERE"/*.script; do
  name=$(basename "$script" .script)
  fresh_data
  "${SIM_RUN[@]}" --dir "$WORK/data" "$script" > "$WORK/$name.trace" 2> "$WORK/$name.err"
  status=$?
  pixels_of "$name" > "$WORK/$name.pixels"
  if [ "$UPDATE" = 1 ]; then
    cp "$WORK/$name.trace" "$HERE/$name.trace"
    cp "$WORK/$name.pixels" "$HERE/$name.pixels"
    echo "stored $name ($(wc -l < "$HERE/$name.trace") trace lines, exit status $status)"
    continue
  fi
  if ! cmp -s "$WORK/$name.trace" "$HERE/$name.trace"; then
    echo "FAILED $name: the trace differs from the stored one (first differences below)"
    diff "$HERE/$name.trace" "$WORK/$name.trace" | head -10
    cat "$WORK/$name.err"
    failed=1
  elif ! cmp -s "$WORK/$name.pixels" "$HERE/$name.pixels"; then
    echo "FAILED $name: these pictures differ from the stored ones:"
    diff "$HERE/$name.pixels" "$WORK/$name.pixels" | grep '^>' | cut -d' ' -f2
    failed=1
  else
    echo "ok $name"
  fi
done
exit $failed
