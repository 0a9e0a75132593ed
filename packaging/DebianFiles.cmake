# Runs inside CPack on the staged files before the package is made: Debian
# wants the manual page and the changelog compressed, without a timestamp,
# and the program without the compiler's notes (.comment, .note).
if(CPACK_TARNWICK_SANITIZE)
  message(FATAL_ERROR "This build has the sanitizers on; package a build configured without TARNWICK_SANITIZE.")
endif()
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${usr}/${CPACK_TARNWICK_MANDIR}/man1/tarnwick.1")
  message(FATAL_ERROR "No staged manual page under ${usr}")
endif()
file(COPY "${CPACK_TARNWICK_SOURCE_DIR}/packaging/changelog" DESTINATION "${usr}/${CPACK_TARNWICK_DOCDIR}")
foreach(f "${CPACK_TARNWICK_MANDIR}/man1/tarnwick.1" "${CPACK_TARNWICK_DOCDIR}/changelog")
  execute_process(COMMAND gzip -9nf "${usr}/${f}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded
                        "${usr}/bin/tarnwick" COMMAND_ERROR_IS_FATAL ANY)
