#!/usr/bin/env bash
# The game as a player gets it: installed, then started from the desktop.
#
#   tests/install/run-install-test.sh BUILD_DIR SOURCE_DIR
#
# 1. `cmake --install BUILD_DIR` into a temporary prefix; every file in place,
#    the icons at their sizes; the desktop entry, the AppStream metadata and
#    the man page pass desktop-file-validate, appstreamcli and groff; the
#    program carries Debian's hardening (PIE, relro, now, stack protector,
#    fortified functions).
# 2. The prefix made read-only (a read-only bind mount when running as root,
#    whom file modes do not stop): a bad --data folder, no HOME and a
#    read-only HOME each end with a message and status 1.
# 3. Under Xvfb with openbox, the installed game started from an empty folder
#    with a fresh, empty HOME: Esc past the intro reaches the pilot screen,
#    and the player's folder holds a score.dat equal to the shipped one. The
#    prefix is checked unchanged afterwards. The test waits on the game's
#    account of what it shows (tests/lib/account.sh), not on a picture.
# 4. `cpack -G DEB` builds the .deb: its file list holds the game in
#    /usr/games, the data, the desktop entry, the icons; lintian finds no error
#    and no hardening tag.
# Screenshots and logs stay in BUILD_DIR/install-test/.
set -u -o pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2
SRC=$(cd "$2" && pwd) || exit 2
OUT="$BUILD/install-test"
APP_ID=org.rotorix.Rotorix
ICON_SIZES="32 48 64 128 256"
. "$SRC/tests/lib/x-display.sh"
. "$SRC/tests/lib/account.sh"

rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/rotorix-install.XXXXXX")
PREFIX="$WORK/prefix"
GAME_PID=""
STAGE="setup"

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_pid "$GAME_PID"
  stop_x_display
  chmod -R u+w "$WORK" 2> /dev/null
  rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'echo "INSTALL TEST interrupted during [$STAGE]" >&2; exit 130' INT TERM HUP

log() { echo "[install $(date +%T)] $*"; }
fail() {
  echo "INSTALL TEST FAILED [$STAGE]: $*" >&2
  echo "  logs and screenshots: $OUT" >&2
  exit 1
}
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || fail "'$tool' is not installed (scripts/install-deps installs it)"
  done
}
need cmake cpack readelf desktop-file-validate appstreamcli groff lintian dpkg-deb Xvfb openbox xdotool import convert identify

# =============================================================================
STAGE="install"
cmake --install "$BUILD" --prefix "$PREFIX" > "$OUT/install.log" 2>&1 || fail "cmake --install failed (see install.log)"
for file in bin/rotorix share/rotorix/maps/{1,2,3,4}.bmp share/rotorix/music/game.mp3 \
  share/rotorix/videos/intro.avi share/rotorix/cursor.ani share/rotorix/score.dat \
  "share/applications/$APP_ID.desktop" "share/metainfo/$APP_ID.metainfo.xml" share/man/man6/rotorix.6; do
  [ -f "$PREFIX/$file" ] || fail "no $file in the prefix"
done
for size in $ICON_SIZES; do
  icon="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  got=$(identify -format '%wx%h %m' "$icon" 2> /dev/null)
  [ "$got" = "${size}x${size} PNG" ] || fail "the ${size}x${size} icon is '$got'"
done
log "installed into $PREFIX"

STAGE="hardening"
# Debian's hardening flags, as the package's program carries them: a position-independent program, its
# relocations read-only and bound at start, stack protection and the checked forms of buffer functions.
GAME="$PREFIX/bin/rotorix"
readelf -hW "$GAME" | grep -Eq 'Type:[[:space:]]+DYN' || fail "the program is not position-independent"
readelf -lW "$GAME" | grep -q 'GNU_RELRO' || fail "the program has no read-only relocations (relro)"
readelf -dW "$GAME" | grep -Eq '\(BIND_NOW\)|Flags:.*\bNOW\b' || fail "the program's symbols are not bound at start (now)"
readelf --dyn-syms -W "$GAME" > "$OUT/dynsyms.txt"
grep -q '__stack_chk_fail' "$OUT/dynsyms.txt" || fail "the program has no stack protection"
grep -Eq '__[a-z]+_chk(@|$| )' "$OUT/dynsyms.txt" || fail "the program calls no checked (fortified) functions"
log "the program is hardened: PIE, relro, now, stack protector, fortified functions"

STAGE="validate"
desktop-file-validate "$PREFIX/share/applications/$APP_ID.desktop" > "$OUT/desktop-file-validate.log" 2>&1
[ $? -eq 0 ] && [ ! -s "$OUT/desktop-file-validate.log" ] ||
  fail "desktop-file-validate: $(head -n 3 "$OUT/desktop-file-validate.log")"
appstreamcli validate --no-net "$PREFIX/share/metainfo/$APP_ID.metainfo.xml" > "$OUT/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(grep -E '^[EW]:' "$OUT/appstream.log" | head -n 3)"
groff -man -ww -z "$PREFIX/share/man/man6/rotorix.6" > "$OUT/groff.log" 2>&1
[ $? -eq 0 ] && [ ! -s "$OUT/groff.log" ] || fail "groff -man -ww: $(head -n 3 "$OUT/groff.log")"
log "desktop entry, metadata and man page validate"

# =============================================================================
STAGE="read-only prefix"
chmod -R a-w "$PREFIX"
manifest() { (cd "$PREFIX" && find . -printf '%p %y %s %m %T@ %l\n' | sort); }
manifest > "$WORK/manifest-before"
# Root writes through file modes; a read-only bind mount in a mount namespace
# of the game's own stops it.
RUN=()
if [ "$(id -u)" -eq 0 ]; then
  if unshare -m sh -c 'mount --bind -o ro "$1" "$1" && ! touch "$1/.w" 2> /dev/null' sh "$PREFIX"; then
    RUN=(unshare -m sh -c 'mount --bind -o ro "$0" "$0" && exec "$@"' "$PREFIX")
  else
    log "note: no read-only bind mount here; the prefix is checked unchanged afterwards"
  fi
fi

STAGE="errors before the display"
EMPTY="$WORK/empty"
mkdir -p "$EMPTY" "$WORK/ro-home"
cd "$EMPTY" || fail "cannot enter $EMPTY"
expect_exit_1() { # expect_exit_1 WHAT TEXT-IN-MESSAGE COMMAND...
  local what=$1 text=$2 status
  shift 2
  env -u DISPLAY SDL_VIDEODRIVER=dummy "$@" > "$OUT/$what.log" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$what: exit status $status, not 1 (see $what.log)"
  grep -q -- "$text" "$OUT/$what.log" || fail "$what: no '$text' in the message: $(head -n 2 "$OUT/$what.log")"
}
expect_exit_1 missing-data "$WORK/nowhere" "${RUN[@]}" "$PREFIX/bin/rotorix" --data "$WORK/nowhere"
expect_exit_1 no-home "--data DIR" env -u HOME -u XDG_DATA_HOME "${RUN[@]}" "$PREFIX/bin/rotorix"
if [ "$(id -u)" -eq 0 ]; then
  expect_exit_1 read-only-home "--data DIR" unshare -m sh -c \
    'mount --bind -o ro "$0" "$0" && exec env -u XDG_DATA_HOME HOME="$0" "$1"' "$WORK/ro-home" "$PREFIX/bin/rotorix"
else
  chmod a-w "$WORK/ro-home"
  expect_exit_1 read-only-home "--data DIR" env -u XDG_DATA_HOME HOME="$WORK/ro-home" "$PREFIX/bin/rotorix"
fi
log "a missing --data folder, no HOME and a read-only HOME: a message and status 1"

# =============================================================================
STAGE="display"
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
start_x_display "$WORK" "$OUT" || fail "$REASON"

STAGE="first start of the installed game"
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
account_start "$OUT/account.jsonl"
env -u XDG_DATA_HOME -u SDL_VIDEODRIVER HOME="$HOME_DIR" SDL_AUDIODRIVER=dummy ROTORIX_ACCOUNT="$ACCOUNT_FILE" \
  "${RUN[@]}" "$PREFIX/bin/rotorix" > "$OUT/game.log" 2>&1 &
GAME_PID=$!
ACCOUNT_PID=$GAME_PID

# yellow FILE X Y W H: how many pixels of the rectangle are yellow.
yellow() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -fuzz 25% -fill white -opaque yellow -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info: 2> /dev/null || echo 0
}
# The pilot screen, 640x480 centred: a 5-pixel yellow border from (80, 60).
pilot_screen() {
  [ "$(yellow "$1" 80 250 5 100)" -ge 450 ] && [ "$(yellow "$1" 300 60 100 5)" -ge 450 ]
}

account_picture Form5 || fail "$REASON (see game.log)"
# Esc again should the window not have had the keyboard yet: a player would press it again.
for try in 1 2 3 4 5 6; do
  wid=$(xdotool search --onlyvisible --name '^Kordavan$' 2> /dev/null | head -n 1)
  if [ -n "$wid" ]; then
    [ "$(xdotool getwindowfocus 2> /dev/null)" = "$wid" ] || timeout 3 xdotool windowactivate --sync "$wid" > /dev/null 2>&1
    xdotool key --clearmodifiers Escape
    account_picture Form6 20 && break
  else
    REASON="the game says the intro is up, but no window of it shows"
    sleep 0.3
  fi
  [ "$try" -lt 6 ] || fail "$REASON (see game.log)"
done
SHOT="$OUT/pilot.png"
reached=""
for _ in $(seq 1 20); do
  if import -window root "$SHOT" 2> /dev/null && pilot_screen "$SHOT"; then
    reached=yes
    break
  fi
  sleep 0.2
done
[ -n "$reached" ] || fail "the game says the pilot screen is up, but it does not show (see pilot.png, game.log)"
log "Esc past the intro: the pilot screen is up"

STAGE="the player's folder"
PLAYER="$HOME_DIR/.local/share/rotorix"
[ -f "$PLAYER/score.dat" ] && [ ! -L "$PLAYER/score.dat" ] || fail "no score.dat of the player's own in $PLAYER"
cmp -s "$PLAYER/score.dat" "$PREFIX/share/rotorix/score.dat" || fail "the player's score.dat differs from the shipped one"
[ -w "$PLAYER/score.dat" ] || fail "the player's score.dat is not writable"
for entry in maps music videos cursor.ani; do
  [ "$(readlink "$PLAYER/$entry")" = "$PREFIX/share/rotorix/$entry" ] || fail "$PLAYER/$entry does not lead to the install"
done
stop_pid "$GAME_PID"
GAME_PID=""
! grep -E "Application Error|^rotorix:" "$OUT/game.log" || fail "the game reported an error"
manifest > "$WORK/manifest-after"
cmp -s "$WORK/manifest-before" "$WORK/manifest-after" ||
  fail "the install was changed: $(diff "$WORK/manifest-before" "$WORK/manifest-after" | head -n 3)"
log "the player's folder holds the shipped score.dat and links to the install; the install is unchanged"

# =============================================================================
STAGE="package"
cd "$WORK" || exit 1
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/package" > "$OUT/cpack.log" 2>&1 ||
  fail "cpack failed (see cpack.log)"
DEB=$(ls "$WORK"/package/rotorix_*.deb 2> /dev/null | head -n 1)
[ -n "$DEB" ] || fail "no .deb was made (see cpack.log)"
dpkg-deb -c "$DEB" | awk '{ print $6 }' > "$OUT/deb-files.txt"
for file in ./usr/games/rotorix ./usr/share/rotorix/maps/1.bmp ./usr/share/rotorix/music/game.mp3 \
  ./usr/share/rotorix/videos/intro.avi ./usr/share/rotorix/score.dat "./usr/share/applications/$APP_ID.desktop" \
  "./usr/share/metainfo/$APP_ID.metainfo.xml" ./usr/share/man/man6/rotorix.6.gz; do
  grep -qxF "$file" "$OUT/deb-files.txt" || fail "the .deb has no $file"
done
for size in $ICON_SIZES; do
  grep -qxF "./usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" "$OUT/deb-files.txt" ||
    fail "the .deb has no ${size}x${size} icon"
done
for dependency in libsdl2 libdecor-0-plugin-1; do
  dpkg-deb -f "$DEB" Depends | grep -q "$dependency" ||
    fail "the .deb's Depends name no $dependency: $(dpkg-deb -f "$DEB" Depends)"
done
lintian --fail-on error --display-info "$DEB" > "$OUT/lintian.log" 2>&1 || fail "lintian: $(grep '^E:' "$OUT/lintian.log" | head -n 3)"
! grep -q 'hardening-' "$OUT/lintian.log" || fail "lintian: $(grep 'hardening-' "$OUT/lintian.log" | head -n 3)"
log "$(basename "$DEB"): $(wc -l < "$OUT/deb-files.txt") entries, lintian finds no error and no hardening tag"

echo "INSTALL TEST PASSED in ${SECONDS} s"
exit 0
