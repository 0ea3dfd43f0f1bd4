# Run by CPack on the staged files before it builds the .deb: the game goes to
# /usr/games as Debian's games do (its shipped files are found at
# ../share/rotorix from either folder), and the man page is compressed as
# Debian's manual pages are.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${usr}/bin/rotorix" "${usr}/games/rotorix")
file(REMOVE_RECURSE "${usr}/bin")
execute_process(COMMAND gzip -9n "${usr}/share/man/man6/rotorix.6" COMMAND_ERROR_IS_FATAL ANY)
