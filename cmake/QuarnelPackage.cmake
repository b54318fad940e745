# What the Debian package carries beyond the library's own install rules
# (cmake/QuarnelInstall.cmake): the command-line tool with its manual page,
# the demo window with its desktop entry. Then CPack, for `./run package`.
# Included last, once every folder has defined its targets.
include(GNUInstallDirs)

if(TARGET quarnel-cli)
  install(TARGETS quarnel-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tool)
endif()

# The manual page is installed compressed, as Debian keeps them.
find_program(QUARNEL_GZIP gzip)
if(QUARNEL_GZIP AND NOT WIN32)
  set(manpage "${PROJECT_BINARY_DIR}/quarnel.1.gz")
  add_custom_command(OUTPUT "${manpage}"
                     COMMAND "${QUARNEL_GZIP}" -9 -n -c "${PROJECT_SOURCE_DIR}/docs/quarnel.1" > "${manpage}"
                     DEPENDS "${PROJECT_SOURCE_DIR}/docs/quarnel.1" VERBATIM)
  add_custom_target(quarnel-manpage ALL DEPENDS "${manpage}")
  install(FILES "${manpage}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tool)
endif()

# Shell completion, where Debian's bash-completion and zsh look for it.
if(TARGET quarnel-cli AND NOT WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/completions/quarnel.bash"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME quarnel COMPONENT tool)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/completions/_quarnel"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" COMPONENT tool)
endif()

if(TARGET quarneldemo)
  install(TARGETS quarneldemo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT demo)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/quarneldemo.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT demo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VENDOR "Quarnel")
set(CPACK_PACKAGE_CONTACT "Quarnel developers <developers@quarnel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "symmetric file and buffer encryption: library, tool and demo")
set(CPACK_PACKAGE_DESCRIPTION
    "TQuarnel encrypts memory buffers in place, in chained (CBC) or plain mode,
with two CRC-32 checksums, and writes and reads self-describing encrypted
file containers (.qrn). This package holds the static library with its headers, CMake package and
pkg-config file, the command-line tool quarnel and the demo window quarneldemo.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries (libstdc++, Qt 6 Widgets) come from dpkg-shlibdeps;
# the window's platform plugins are loaded, not linked, so they are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET quarneldemo)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
