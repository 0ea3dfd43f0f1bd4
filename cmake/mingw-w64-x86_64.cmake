# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the -posix compilers: std::thread needs them).
# The libraries the game links (SDL2, FFmpeg, FreeType, utf8proc, GoogleTest) come from the prefix that
# scripts/windows/build-libs.sh builds once into the cache: ROTORIX_MINGW_PREFIX, or the environment's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ROTORIX_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ROTORIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROTORIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ROTORIX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ROTORIX_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ROTORIX_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT ROTORIX_MINGW_PREFIX AND DEFINED ENV{ROTORIX_MINGW_PREFIX})
  set(ROTORIX_MINGW_PREFIX $ENV{ROTORIX_MINGW_PREFIX})
endif()
set(ROTORIX_MINGW_PREFIX "${ROTORIX_MINGW_PREFIX}" CACHE PATH "The cross-built libraries' prefix")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROTORIX_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${ROTORIX_MINGW_TRIPLE} ${ROTORIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds only the cross-built libraries and zlib's MinGW package, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${ROTORIX_MINGW_PREFIX}/lib/pkgconfig:/usr/${ROTORIX_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The Windows build's tests run under Wine, in a Wine prefix of the build's own (tests/windows/wine-run.sh).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)
endif()
