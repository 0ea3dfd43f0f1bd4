#!/usr/bin/env bash
# Runs each fuzz target for SECONDS from its seed corpus and fails on the first finding.
#
#   tests/fuzz/run-fuzzers.sh FUZZ_BUILD_DIR SECONDS [TARGET...]   (default: every fuzz_* the build made)
#
# Seeds are read from tests/fuzz/corpus/<target>/ and never written; what a run adds to the corpus stays in
# FUZZ_BUILD_DIR/corpus/<target>/, and a finding is kept as FUZZ_BUILD_DIR/findings/<target>-crash-... (turn
# it into a regression case: a seed here and a test beside the code).
set -u -o pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 FUZZ_BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2  # absolute: a target may change its working directory
SECONDS_EACH=$2
shift 2
if [ $# -eq 0 ]; then
  for built in "$BUILD"/fuzz_*; do
    [ -f "$built" ] && [ -x "$built" ] && set -- "$@" "$(basename "$built")"
  done
  [ $# -gt 0 ] || { echo "$0: no fuzz targets in $BUILD" >&2; exit 2; }
fi
SEEDS="$(cd "$(dirname "$0")" && pwd)/corpus"

# The score table target writes its files in a folder of its own under TMPDIR; in memory, its fsync costs
# nothing and the fuzzer runs a hundred times faster.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

status=0
for target in "$@"; do
  work="$BUILD/corpus/$target"
  mkdir -p "$work" "$BUILD/findings"
  echo "fuzz: $target for ${SECONDS_EACH}s" >&2
  # Findings are crashes, sanitizer reports, leaks, inputs slower than 10 s or using more than 2 GB.
  if ! "$BUILD/$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$BUILD/findings/$target-" -print_final_stats=1 "$work" "$SEEDS/$target" \
      > "$BUILD/$target.log" 2>&1; then
    echo "fuzz: $target FOUND A PROBLEM; the input is in $BUILD/findings/, the report in $BUILD/$target.log" >&2
    grep -E "ERROR|SUMMARY|==[0-9]+==" "$BUILD/$target.log" | head -n 20 >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$BUILD/$target.log" | sed "s/^/  /" >&2
  fi
done
exit $status
