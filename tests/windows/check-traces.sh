#!/usr/bin/env bash
# The stored traces, played by rotorix-sim.exe under Wine: each must be written byte for byte as the Linux
# runner writes it (tests/traces/check.sh, which this runs with the Windows runner).
#   tests/windows/check-traces.sh BUILD
set -euo pipefail
BUILD=$(cd "${1:?usage: check-traces.sh BUILD}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ROTORIX_SIM_RUN="$HERE/wine-run.sh $BUILD/rotorix-sim.exe" exec "$HERE/../traces/check.sh" "$BUILD"
