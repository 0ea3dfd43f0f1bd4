# The Windows build (cross-built with MinGW-w64, cmake/mingw-w64-x86_64.cmake): its runtime beside the
# programs, its tests under Wine, and what a player gets: the zip and the installer.

# The DLLs and the shipped fonts beside the programs in the build folder, as in the zip, so the programs
# and the tests run from there.
set(ROTORIX_FONT_FILES
    /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
    /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
add_custom_target(windows-runtime ALL
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows/runtime-dlls.sh ${ROTORIX_MINGW_PREFIX} ${CMAKE_BINARY_DIR}
          $<TARGET_FILE:rotorix> $<TARGET_FILE:rotorix-sim> $<TARGET_FILE:rotorix_tests>
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ROTORIX_FONT_FILES} ${CMAKE_BINARY_DIR}/fonts/
  DEPENDS rotorix rotorix-sim rotorix_tests
  COMMENT "The runtime DLLs and fonts beside the programs")

# Every test runs its Windows programs in a Wine prefix of this build's own.
set(ROTORIX_WINE_ENV ROTORIX_WINE_ROOT=${CMAKE_BINARY_DIR}/wine)
set_tests_properties(unit-tests PROPERTIES ENVIRONMENT "${ROTORIX_WINE_ENV}")

# Every stored replay, recorded on Linux, verified by rotorix.exe.
add_test(NAME replays COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/check-replays.sh ${CMAKE_BINARY_DIR})
# The stored traces, written by rotorix-sim.exe byte for byte.
add_test(NAME stored-traces COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/check-traces.sh ${CMAKE_BINARY_DIR})
set_tests_properties(replays stored-traces PROPERTIES LABELS "unit;replays" TIMEOUT 600
                     ENVIRONMENT "${ROTORIX_WINE_ENV}")

# The zip and the installer: Rotorix-VERSION-windows-x64.zip and Rotorix-VERSION-setup.exe.
add_custom_target(windows-package
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows/package.sh ${CMAKE_BINARY_DIR} ${ROTORIX_MINGW_PREFIX}
          ${PROJECT_VERSION}
  DEPENDS rotorix windows-runtime
  COMMENT "Packing the zip and the installer")

# The installer run silently into a Wine prefix, the installed game started, then uninstalled.
add_test(NAME installer COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/installer.sh ${CMAKE_BINARY_DIR}
                                ${PROJECT_VERSION})
set_tests_properties(installer PROPERTIES LABELS install TIMEOUT 600 RUN_SERIAL TRUE
                     ENVIRONMENT "${ROTORIX_WINE_ENV}")

# The zip's real rotorix.exe in an X display under Wine, driven with xdotool.
add_test(NAME e2e COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/e2e.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 900 RUN_SERIAL TRUE ENVIRONMENT "${ROTORIX_WINE_ENV}")
