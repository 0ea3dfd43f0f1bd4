#!/usr/bin/env bash
# Verifies every replay of the set with the game built in BUILD: each must
# play back to the bit under today's rules. A change of the rules on purpose
# shows here as a mismatch; `make replays` records the set anew.
#   tests/replays/check.sh BUILD
set -euo pipefail
BUILD=$(cd "${1:?usage: check.sh BUILD}" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
cd "$SRC/data"
exec "$BUILD/rotorix" --verify "$SRC"/tests/replays/*.rtxr
