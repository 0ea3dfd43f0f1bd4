#!/usr/bin/env bash
# Cross-builds the libraries the Windows game links (SDL2, SDL2_mixer, SDL2_ttf, SDL2_image, FFmpeg with only
# what the game reads, FreeType, utf8proc, and GoogleTest for the tests) from Debian's own source packages,
# once, into a cache outside the clone:
#   ${ROTORIX_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rotorix/mingw}/<key>
# The key is made from the pinned source versions, the compiler and every build flag below, so a change of
# any of them builds a new prefix beside the old one and later runs reuse it. Prints the prefix as its last
# line. Two runs at once wait for each other (a lock per key); a killed run leaves only a temporary folder,
# which the next run removes: the prefix appears by one rename when it is whole.
set -euo pipefail
# Read whole before it runs, so the script may be edited while a build is under way.
{

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jobs=${JOBS:-$(nproc)}

# The pinned Debian source versions (bookworm and its security suite).
sources=(
  libsdl2=2.26.5+dfsg-1
  libsdl2-mixer=2.6.2+dfsg-2
  libsdl2-ttf=2.20.1+dfsg-2
  libsdl2-image=2.6.3+dfsg-1
  ffmpeg=7:5.1.9-0+deb12u1
  freetype=2.12.1+dfsg-5+deb12u4
  utf8proc=2.8.0-1
  googletest=1.12.1-0.2
)
# Raised when a step below changes in a way the flags do not show.
recipe=1

triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
cxx=$triple-g++-posix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cflags="-O2 -pipe"

cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=$cflags -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELEASE=$cflags -DNDEBUG" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_BINDIR=bin)
sdl_flags=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF)
mixer_flags=(-DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=
  -DSDL2MIXER_WAVE=ON)
ttf_flags=(-DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF)
image_flags=(-DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_AVIF=OFF
  -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_JPG_SAVE=OFF)
freetype_flags=(-DBUILD_SHARED_LIBS=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON
  -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_ZLIB=ON)
utf8proc_flags=(-DBUILD_SHARED_LIBS=ON -DUTF8PROC_ENABLE_TESTING=OFF)
gtest_flags=(-DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF)
# FFmpeg: the containers the game accepts for its music (mp3, wav, ogg, flac) and its intro (avi, matroska
# and webm, mov and mp4, ogg), and the decoders of the sound they hold and of the intro's pictures: MPEG-4
# part 2 and Motion JPEG (the shipped intro), VP8 and Theora. H.264 and VP9, which would double the build's
# time, are left out: such an intro plays on Linux only. No protocol, device, filter or program: the game
# hands FFmpeg its own reader.
ffmpeg_flags=(--disable-everything --disable-autodetect --disable-network --disable-programs --disable-doc
  --disable-avdevice --disable-avfilter --disable-postproc --enable-swscale --enable-swresample
  --enable-w32threads --enable-shared --disable-static --disable-debug
  --enable-demuxer=mp3,wav,ogg,flac,avi,matroska,mov
  --enable-decoder=mp3,mp3float,mp2,mp2float,pcm_s16le,pcm_s16be,pcm_u8,pcm_s24le,pcm_s32le,pcm_f32le,pcm_alaw,pcm_mulaw,adpcm_ms,adpcm_ima_wav,vorbis,opus,flac,aac,mpeg4,mjpeg,vp8,theora
  --enable-parser=mpegaudio,vorbis,opus,flac,aac,mpeg4video,mjpeg,vp8,vp3)

compiler_version=$($cc --version | head -1)
key=$(printf '%s\n' "recipe $recipe" "$cc $cxx" "$compiler_version" "$cflags" "${sources[@]}" \
  "${cmake_common[@]}" "${sdl_flags[@]}" "${mixer_flags[@]}" "${ttf_flags[@]}" "${image_flags[@]}" \
  "${freetype_flags[@]}" "${utf8proc_flags[@]}" "${gtest_flags[@]}" "${ffmpeg_flags[@]}" |
  sha256sum | cut -c1-16)

cache=${ROTORIX_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rotorix/mingw}
prefix=$cache/$key
if [ "${1:-}" = "--print-prefix" ]; then  # where the libraries are (or will be), building nothing
  echo "$prefix"
  exit 0
fi
mkdir -p "$cache"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

exec 9>"$cache/$key.lock"
echo "build-libs: waiting for the lock on $cache/$key" >&2
flock 9
if [ -f "$prefix/.complete" ]; then  # another run built it while this one waited
  echo "$prefix"
  exit 0
fi
# Whatever a killed run left for this key is stale: the lock is ours.
rm -rf "$cache/.tmp-$key-"* "$prefix"
work=$cache/.tmp-$key-$$
stage=$work/prefix
mkdir -p "$work/src" "$stage"
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
say() { echo "build-libs: [$(($(date +%s) - started)) s] $*" >&2; }

say "fetching the sources of ${sources[*]}"
(cd "$work/src" && apt-get source -qq --only-source "${sources[@]}" >/dev/null 2>"$work/apt.log") || {
  cat "$work/apt.log" >&2
  echo "build-libs: cannot fetch the pinned sources (scripts/install-windows-deps adds the deb-src entry;" \
    "a version no longer in the archive must be pinned anew above)" >&2
  exit 1
}
srcdir() { find "$work/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1; }

export PKG_CONFIG_LIBDIR="$stage/lib/pkgconfig:/usr/$triple/lib/pkgconfig"
export PKG_CONFIG_PATH=""
cmake_lib() {  # name source-folder flags...
  local name=$1 src=$2
  shift 2
  say "building $name"
  cmake -S "$src" -B "$work/build-$name" --toolchain "$toolchain" -DROTORIX_MINGW_PREFIX="$stage" \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" "${cmake_common[@]}" "$@" \
    >"$work/$name.log" 2>&1 || { tail -40 "$work/$name.log" >&2; exit 1; }
  cmake --build "$work/build-$name" -j"$jobs" >>"$work/$name.log" 2>&1 || { tail -40 "$work/$name.log" >&2; exit 1; }
  cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 || { tail -40 "$work/$name.log" >&2; exit 1; }
}

cmake_lib SDL2 "$(srcdir libsdl2)" "${sdl_flags[@]}"
cmake_lib freetype "$(srcdir freetype)" "${freetype_flags[@]}"
cmake_lib SDL2_ttf "$(srcdir libsdl2-ttf)" "${ttf_flags[@]}"
cmake_lib SDL2_mixer "$(srcdir libsdl2-mixer)" "${mixer_flags[@]}"
cmake_lib SDL2_image "$(srcdir libsdl2-image)" "${image_flags[@]}"
cmake_lib utf8proc "$(srcdir utf8proc)" "${utf8proc_flags[@]}"
cmake_lib googletest "$(srcdir googletest)" "${gtest_flags[@]}"

say "building FFmpeg"
ffsrc=$(srcdir ffmpeg)
mkdir -p "$work/build-ffmpeg"
(cd "$work/build-ffmpeg" && "$ffsrc/configure" --prefix="$stage" --enable-cross-compile --cross-prefix=$triple- \
  --cc="$cc" --cxx="$cxx" --arch=x86_64 --target-os=mingw32 --pkg-config=pkg-config \
  --extra-cflags="$cflags" "${ffmpeg_flags[@]}" >"$work/ffmpeg.log" 2>&1 &&
  make -j"$jobs" >>"$work/ffmpeg.log" 2>&1 && make install >>"$work/ffmpeg.log" 2>&1) ||
  { tail -40 "$work/ffmpeg.log" >&2; exit 1; }

# The licences travel with the DLLs in the game's zip.
mkdir -p "$stage/licences"
copy_licence() { cp "$2" "$stage/licences/$1.txt"; }
copy_licence SDL2 "$(srcdir libsdl2)/LICENSE.txt"
copy_licence SDL2_mixer "$(srcdir libsdl2-mixer)/LICENSE.txt"
copy_licence SDL2_ttf "$(srcdir libsdl2-ttf)/LICENSE.txt"
copy_licence SDL2_image "$(srcdir libsdl2-image)/LICENSE.txt"
copy_licence FreeType "$(srcdir freetype)/docs/FTL.TXT"
copy_licence utf8proc "$(srcdir utf8proc)/LICENSE.md"
copy_licence FFmpeg "$ffsrc/COPYING.LGPLv2.1"
printf '%s\n' "${sources[@]}" >"$stage/sources.txt"

# The prefix was built where it stands now; its text files (pkg-config, CMake and libtool files, the
# sdl2-config script) name it, and are pointed at where it is going.
grep -rlI --null "$stage" "$stage" | xargs -0 -r sed -i "s|$stage|$prefix|g"
find "$stage" -name '*.la' -delete
touch "$stage/.complete"
mv "$stage" "$prefix"
say "done: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
exit
}
