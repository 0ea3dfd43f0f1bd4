#!/usr/bin/env bash
# The installer, as a player runs it, under Wine: installed silently (/S) under a folder of its own, the
# Start-menu entry made, the installed game started from elsewhere (it keeps the player's files in
# %APPDATA%\Rotorix, made with a copy of the shipped table, and writes nothing beside itself), then
# uninstalled silently: the game's folder goes, the player's files stay.
#   tests/windows/installer.sh BUILD VERSION
set -euo pipefail
BUILD=$(cd "${1:?usage: installer.sh BUILD VERSION}" && pwd)
VERSION=${2:?usage: installer.sh BUILD VERSION}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
RUN=$SRC/tests/windows/wine-run.sh
export ROTORIX_WINE_ROOT=${ROTORIX_WINE_ROOT:-$BUILD/wine}
SETUP=$BUILD/Rotorix-$VERSION-setup.exe
[ -f "$SETUP" ] || { echo "no installer at $SETUP (cmake --build $BUILD --target windows-package)"; exit 1; }

fail() { echo "FAILED: $*"; exit 1; }
"$RUN" cmd /c exit 0  # the Wine prefix made before its folders are looked at
DRIVE=$ROTORIX_WINE_ROOT/prefix/drive_c
USER_DIR=$(ls -d "$DRIVE"/users/*/AppData/Roaming | grep -v /Public/ | head -1)
DIR=$DRIVE/Rotorix-test
PLAYER=$USER_DIR/Rotorix
rm -rf "$DIR" "$PLAYER"

started=$(date +%s.%N)
"$RUN" "$SETUP" /S /D=C:\\Rotorix-test
"$RUN" wineboot -s > /dev/null 2>&1 || true
echo "installed in $(echo "$(date +%s.%N) - $started" | bc) s"
for f in rotorix.exe Uninstall.exe SDL2.dll avcodec-59.dll maps/1.bmp music/game.mp3 videos/intro.avi cursor.ani \
  score.dat fonts/LiberationSans-Regular.ttf fonts/DejaVuSans-Bold.ttf licences/FFmpeg.txt README.txt; do
  [ -f "$DIR/$f" ] || fail "the installer did not put $f in place"
done
ls "$DRIVE"/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Rotorix/Rotorix.lnk > /dev/null ||
  fail "no Start-menu entry"

version=$("$RUN" 'C:\Rotorix-test\rotorix.exe' --version)
echo "$version" | grep -q "$VERSION" || fail "--version said: $version"

# Started from another folder, as the Start menu does: a replay verified in the player's own folder.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-installer.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cp "$SRC/tests/replays/score-mode-map1.rtxr" "$WORK/"
verified=$(cd "$WORK" && "$RUN" 'C:\Rotorix-test\rotorix.exe' --verify score-mode-map1.rtxr)
echo "$verified"
echo "$verified" | grep -q ': ok$' || fail "the installed game did not verify the replay"
cmp "$PLAYER/score.dat" "$SRC/data/score.dat" || fail "no copy of the shipped table in %APPDATA%\\Rotorix"
[ -f "$PLAYER/maps/1.bmp" ] && [ -f "$PLAYER/videos/intro.avi" ] || fail "the shipped files are not readable there"
# Verifying only reads: it makes no settings file. The settings the installed game reads are the player's,
# in %APPDATA%\Rotorix: a bad line put there is named when the game starts (to watch a replay that is not
# there, which ends before any window).
[ ! -e "$PLAYER/rotorix.ini" ] || fail "--verify made a settings file"
printf '[audio]\r\nmusic = loud\r\n' > "$PLAYER/rotorix.ini"
read_settings=$(cd "$WORK" && "$RUN" 'C:\Rotorix-test\rotorix.exe' --play no-such.rtxr 2>&1 || true)
echo "$read_settings"
echo "$read_settings" | grep -q 'rotorix.ini:2: music' || fail "the installed game did not read %APPDATA%\\Rotorix\\rotorix.ini"
[ ! -e "$DIR/rotorix.ini" ] && [ ! -e "$DIR/replays" ] || fail "the game wrote into its install folder"
cmp "$DIR/score.dat" "$SRC/data/score.dat" || fail "the shipped table was changed"

"$RUN" 'C:\Rotorix-test\Uninstall.exe' /S
# The uninstaller runs on as a copy of itself: wait for every program of the prefix to end.
WINEPREFIX=$ROTORIX_WINE_ROOT/prefix wineserver -w
[ ! -e "$DIR/rotorix.exe" ] || fail "the uninstaller left rotorix.exe"
[ ! -e "$DRIVE/ProgramData/Microsoft/Windows/Start Menu/Programs/Rotorix" ] || fail "the Start-menu entry stayed"
[ -f "$PLAYER/score.dat" ] && [ -f "$PLAYER/rotorix.ini" ] || fail "the uninstaller took the player's files"
echo "installer: installed, played from the Start menu's folder, uninstalled; the player's files kept"
