#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a Wine prefix and home of the build's own (made on the
# first use, by one run at a time, and reused by the tests after it), so no test touches the user's ~/.wine:
#   tests/windows/wine-run.sh PROGRAM.exe ARGS...
# ROTORIX_WINE_ROOT names the folder that holds them (ctest sets it in the build folder); without it, one
# under TMPDIR for this user. No prompts (mscoree and mshtml are not installed), no debug chatter, and a
# null sound device, since a test machine has no sound card.
set -euo pipefail
root=${ROTORIX_WINE_ROOT:-${TMPDIR:-/tmp}/rotorix-wine-$(id -u)}
mkdir -p "$root"
export WINEPREFIX=$root/prefix
export HOME=$root/home
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=-all
export WINEARCH=win64
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
wine=$(command -v wine || command -v wine64)
(
  flock 9
  if [ ! -f "$WINEPREFIX/.made" ]; then
    mkdir -p "$HOME"
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
    DISPLAY= "$wine" wineboot -i > "$root/wineboot.log" 2>&1 || { cat "$root/wineboot.log" >&2; exit 1; }
    wineserver -w 2> /dev/null || /usr/lib/wine/wineserver64 -w 2> /dev/null || true
    touch "$WINEPREFIX/.made"
  fi
) 9> "$root/.lock"
exec "$wine" "$@"
