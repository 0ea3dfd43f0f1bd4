#!/usr/bin/env bash
# Packs the Windows build into what a player gets:
#   BUILD/Rotorix-VERSION-windows-x64.zip   unzipped anywhere, the game plays from its folder
#   BUILD/Rotorix-VERSION-setup.exe         installs under Program Files (Start-menu entry, uninstaller, /S)
# Both hold the same folder: rotorix.exe and its DLLs, the game's files, the fonts, a short README and the
# licence notices.
#   scripts/windows/package.sh BUILD PREFIX VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
prefix=$2
version=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
triple=x86_64-w64-mingw32

stage=$build/package/Rotorix
rm -rf "$build/package"
mkdir -p "$stage"
cp "$build/rotorix.exe" "$stage/"
$triple-strip "$stage/rotorix.exe"
"$src/scripts/windows/runtime-dlls.sh" "$prefix" "$stage" "$stage/rotorix.exe"
for dll in "$stage"/*.dll; do $triple-strip --strip-unneeded "$dll"; done
cp -r "$src/data/." "$stage/"
mkdir -p "$stage/fonts" "$stage/licences"
cp "$build"/fonts/*.ttf "$stage/fonts/"
cp "$prefix"/licences/*.txt "$stage/licences/"
cp /usr/share/doc/fonts-liberation2/copyright "$stage/licences/Liberation-fonts.txt"
cp /usr/share/doc/fonts-dejavu-core/copyright "$stage/licences/DejaVu-fonts.txt"
# MinGW's runtime: winpthread (MIT and BSD notices) and GCC's libssp (GPL with the runtime exception).
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/MinGW-w64.txt" 2> /dev/null || true
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/GCC-runtime.txt" 2> /dev/null || true
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licences/zlib.txt" 2> /dev/null || true
cp "$src/dist/copyright" "$stage/licences/Rotorix.txt"
sed "s/@VERSION@/$version/g" "$src/dist/windows/README.txt.in" | sed 's/$/\r/' > "$stage/README.txt"

zip=$build/Rotorix-$version-windows-x64.zip
rm -f "$zip"
(cd "$build/package" && zip -qr -9 "$zip" Rotorix)

setup=$build/Rotorix-$version-setup.exe
rm -f "$setup"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" -DICON="$src/dist/windows/rotorix.ico" \
  "$src/dist/windows/rotorix.nsi"
echo "$zip ($(du -k "$zip" | cut -f1) KB)"
echo "$setup ($(du -k "$setup" | cut -f1) KB)"
