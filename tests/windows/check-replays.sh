#!/usr/bin/env bash
# Every stored replay, recorded by the Linux game, verified by rotorix.exe under Wine: the same game to the
# bit on both systems.
#   tests/windows/check-replays.sh BUILD
set -euo pipefail
BUILD=$(cd "${1:?usage: check-replays.sh BUILD}" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
cd "$SRC/data"
exec "$SRC/tests/windows/wine-run.sh" "$BUILD/rotorix.exe" --verify "$SRC"/tests/replays/*.rtxr
