# What the Debian packages carry beyond the library's own install rules
# (cmake/QuarnelInstall.cmake), and CPack, for `./run package`. Included
# last, once every folder has defined its targets.
#
# One install component per package:
#   library      libquarnel4     the shared library libquarnel.so.4
#   development  libquarnel-dev  headers, static library, the .so link, CMake package, quarnel.pc,
#                                the examples
#   python       python3-quarnel the Python package quarnel and its dist-info
#   tool         quarnel         the tool, its manual page, bash and zsh completion
#   demo         quarneldemo     the window, its desktop entry, file type, icon,
#                                AppStream entry, manual page, and the Nemo and
#                                Dolphin entries "Encrypt/Decrypt with Quarnel"
#   nautilus     quarnel-nautilus  the same two entries for GNOME Files
# Each holds the copyright file, the changelog, the README and the security
# notes in /usr/share/doc/PACKAGE; the tool's and the development package's
# also the container format. tools/finish-debian-packages.sh then strips
# the programs and libraries, writes the -dbgsym packages and adds the
# Multi-Arch fields listed here in debian-multiarch.
include(GNUInstallDirs)

if(TARGET quarnel-cli)
  install(TARGETS quarnel-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tool)
endif()

# Manual pages and changelogs are installed compressed, as Debian keeps
# them; gzip -n stores no name and no time, so that builds are identical.
find_program(QUARNEL_GZIP gzip)
function(quarnel_gzipped source target)
  set(out "${PROJECT_BINARY_DIR}/gz/${target}")
  add_custom_command(OUTPUT "${out}" COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/gz"
                     COMMAND "${QUARNEL_GZIP}" -9 -n -c "${source}" > "${out}" DEPENDS "${source}" VERBATIM)
  string(MAKE_C_IDENTIFIER "${target}" name)
  add_custom_target("gz_${name}" ALL DEPENDS "${out}")
endfunction()

if(QUARNEL_GZIP AND NOT WIN32)
  quarnel_gzipped("${PROJECT_SOURCE_DIR}/docs/quarnel.1" quarnel.1.gz)
  quarnel_gzipped("${PROJECT_SOURCE_DIR}/docs/quarneldemo.1" quarneldemo.1.gz)
  quarnel_gzipped("${PROJECT_SOURCE_DIR}/packaging/changelog" changelog.gz)
  # Documents above 4 KiB are kept compressed, as dh_compress leaves them.
  quarnel_gzipped("${PROJECT_SOURCE_DIR}/README.md" README.md.gz)
  quarnel_gzipped("${PROJECT_SOURCE_DIR}/docs/container-format.md" container-format.md.gz)
  quarnel_gzipped("${PROJECT_SOURCE_DIR}/docs/json.md" json.md.gz)
  if(TARGET quarnel-cli)
    install(FILES "${PROJECT_BINARY_DIR}/gz/quarnel.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tool)
  endif()
  if(TARGET quarneldemo)
    install(FILES "${PROJECT_BINARY_DIR}/gz/quarneldemo.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
            COMPONENT demo)
  endif()
endif()

# Shell completion, where Debian's bash-completion, zsh and fish look for it.
if(TARGET quarnel-cli AND NOT WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/completions/quarnel.bash"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME quarnel COMPONENT tool)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/completions/_quarnel"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" COMPONENT tool)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/completions/quarnel.fish"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d" COMPONENT tool)
endif()

if(TARGET quarneldemo)
  install(TARGETS quarneldemo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT demo)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/quarneldemo.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT demo)
  # The desktop opens containers with the window: their file type (by the
  # extension and the signature), the window's icon and its AppStream entry.
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/quarnel-mime.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages"
          RENAME quarneldemo.xml COMPONENT demo)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/quarneldemo.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT demo)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/example.quarnel.quarneldemo.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT demo)
  # "Encrypt with Quarnel" for any file and "Decrypt with Quarnel" for
  # containers in the file managers' context menus: Nemo's actions and
  # Dolphin's service menus are plain files; GNOME Files needs the Python
  # extension of its own package.
  set(file_managers "${PROJECT_SOURCE_DIR}/packaging/file-managers")
  install(FILES "${file_managers}/quarneldemo-encrypt.nemo_action" "${file_managers}/quarneldemo-decrypt.nemo_action"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/nemo/actions" COMPONENT demo)
  install(FILES "${file_managers}/quarneldemo-encrypt.desktop" "${file_managers}/quarneldemo-decrypt.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/kio/servicemenus" COMPONENT demo)
  install(FILES "${file_managers}/quarnel_nautilus.py" DESTINATION "${CMAKE_INSTALL_DATADIR}/nautilus-python/extensions"
          COMPONENT nautilus)
endif()

# Each package has its copyright file and changelog in /usr/share/doc.
set(QUARNEL_PACKAGES library libquarnel4 development libquarnel-dev python python3-quarnel tool quarnel demo
                     quarneldemo nautilus quarnel-nautilus)
set(QUARNEL_COMPONENTS development)
if(TARGET quarnel_shared AND NOT WIN32)
  list(APPEND QUARNEL_COMPONENTS library python)
endif()
if(TARGET quarnel-cli)
  list(APPEND QUARNEL_COMPONENTS tool)
endif()
if(TARGET quarneldemo)
  list(APPEND QUARNEL_COMPONENTS demo nautilus)
endif()
foreach(component IN LISTS QUARNEL_COMPONENTS)
  list(FIND QUARNEL_PACKAGES ${component} at)
  math(EXPR at "${at} + 1")
  list(GET QUARNEL_PACKAGES ${at} package)
  set(doc "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${PROJECT_SOURCE_DIR}/docs/SECURITY.md"
          DESTINATION "${doc}" COMPONENT ${component})
  if(QUARNEL_GZIP AND NOT WIN32)
    install(FILES "${PROJECT_BINARY_DIR}/gz/changelog.gz" "${PROJECT_BINARY_DIR}/gz/README.md.gz"
            DESTINATION "${doc}" COMPONENT ${component})
    if(component STREQUAL "tool" OR component STREQUAL "development")
      install(FILES "${PROJECT_BINARY_DIR}/gz/container-format.md.gz" DESTINATION "${doc}" COMPONENT ${component})
    endif()
    # What --json writes, which the tool's manual page points to.
    if(component STREQUAL "tool")
      install(FILES "${PROJECT_BINARY_DIR}/gz/json.md.gz" DESTINATION "${doc}" COMPONENT tool)
    endif()
  endif()
endforeach()
# The examples the README builds against an installed tree.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/examples/" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/libquarnel-dev/examples"
        COMPONENT development)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VENDOR "Quarnel")
set(CPACK_PACKAGE_CONTACT "Quarnel developers <developers@quarnel.example>")
# Every package is built from the one source, whose changelog they carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE quarnel)
# Each component's description starts with its own synopsis line. CPackDeb
# puts the common summary in front of it unless that is CPack's default,
# so the default is kept.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUARNEL_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quarnel.example/")
# Stripped afterwards by tools/finish-debian-packages.sh, which keeps the
# debugging information in the -dbgsym packages.
set(CPACK_STRIP_FILES OFF)
# The run-time libraries (libstdc++, Qt 6 Widgets) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The first line of each description is its package's synopsis.
set(QUARNEL_ABOUT
    "TQuarnel encrypts memory buffers in place, in chained (CBC) or plain mode,\n\
with two CRC-32 checksums, and writes and reads self-describing encrypted\n\
file containers (.qrn).\n\n")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquarnel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "symmetric encryption component for C++20 (development files)\n${QUARNEL_ABOUT}\
This package holds the headers of the C++ and the C interface, the static\n\
library, the link to the shared library, the CMake package\n\
(find_package(Quarnel)) and the pkg-config file quarnel.pc.")
set(QUARNEL_PACKAGE_VERSION "${PROJECT_VERSION}")
if(TARGET quarnel_shared AND NOT WIN32)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libquarnel4 (= ${QUARNEL_PACKAGE_VERSION})")

  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libquarnel4)
  set(CPACK_DEBIAN_LIBRARY_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  # The control files of a shared library package: the symbols file (the
  # version each exported symbol came with), shlibs for the packages built
  # against it, and the trigger that renews the loader's cache.
  set(control "${PROJECT_BINARY_DIR}/debian-library")
  # The symbols file, with the development package that programs built
  # against it name among their build dependencies.
  file(READ "${PROJECT_SOURCE_DIR}/packaging/libquarnel4.symbols" symbols)
  # The field follows the line that names the library.
  string(REGEX MATCH "^(#[^\n]*\n)*[^\n]*\n" head "${symbols}")
  string(LENGTH "${head}" rest)
  string(SUBSTRING "${symbols}" ${rest} -1 tail)
  set(symbols "${head}* Build-Depends-Package: libquarnel-dev\n${tail}")
  file(WRITE "${control}/symbols" "${symbols}")
  file(WRITE "${control}/shlibs" "libquarnel ${PROJECT_VERSION_MAJOR} libquarnel4 (>= ${QUARNEL_PACKAGE_VERSION})\n")
  file(WRITE "${control}/triggers" "activate-noawait ldconfig\n")
  # The trigger renews the cache, so there are no maintainer scripts: the
  # names of absent ones keep CPack from writing scripts that run ldconfig.
  file(REMOVE "${control}/postinst" "${control}/postrm")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
      "${control}/symbols;${control}/shlibs;${control}/triggers;${control}/postinst;${control}/postrm")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
      "symmetric encryption component (shared library)\n${QUARNEL_ABOUT}\
This package holds the shared library libquarnel.so.4, with its C++ and C\n\
interfaces, for the programs and bindings that use it.")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quarnel)
  set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, libquarnel4 (>= ${QUARNEL_PACKAGE_VERSION})")
  # Byte-compiled when installed and the compiled files removed with the
  # package, by py3compile and py3clean, as dh_python3's scripts do.
  set(control "${PROJECT_BINARY_DIR}/debian-python")
  foreach(script postinst prerm)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/python3-quarnel.${script}" "${control}/${script}" COPYONLY)
  endforeach()
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA "${control}/postinst;${control}/prerm")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
      "symmetric encryption component for Python 3\n${QUARNEL_ABOUT}\
This package holds the Python package quarnel, which calls the shared\n\
library through ctypes: import quarnel.")
endif()

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME quarnel)
set(CPACK_DEBIAN_TOOL_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "encrypt and decrypt files in the qrn container format\n${QUARNEL_ABOUT}\
This package holds the command-line tool quarnel, with its manual page and\n\
its bash and zsh completion.")

set(CPACK_DEBIAN_DEMO_PACKAGE_NAME quarneldemo)
set(CPACK_DEBIAN_DEMO_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION utils)
# The window's platform plugins are loaded, not linked, so they are named.
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_DEMO_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_COMPONENT_DEMO_DESCRIPTION
    "demonstration window of the Quarnel encryption component\n${QUARNEL_ABOUT}\
This package holds quarneldemo, a Qt 6 window that encrypts text in memory\n\
and files on disk, with its desktop entry and manual page.")
# lintian's notes that are wrong for these packages, each with its reason;
# the library's names its file with a wildcard, so that the file is the
# same for every architecture.
set(QUARNEL_FORTIFY_NOTE "# Built with -D_FORTIFY_SOURCE=2; no call has a destination whose size the
# compiler knows, so none takes a checked variant.\n")
if(TARGET quarnel_shared AND NOT WIN32)
  set(package ${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME})
  file(WRITE "${PROJECT_BINARY_DIR}/lintian/library" "${QUARNEL_FORTIFY_NOTE}\
${package}: hardening-no-fortify-functions [usr/lib/*/libquarnel.so.*]\n")
  install(FILES "${PROJECT_BINARY_DIR}/lintian/library" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
          RENAME ${package} COMPONENT library)
endif()
if(TARGET quarnel-cli)
  set(package ${CPACK_DEBIAN_TOOL_PACKAGE_NAME})
  file(WRITE "${PROJECT_BINARY_DIR}/lintian/tool" "\
# Pieces of longer messages (\"a CONTAINER is\", \"another output\") that the
# compiler stores as immediate values, not words of their own.
${package}: spelling-error-in-binary ONTAINER CONTAINER [usr/bin/quarnel]
${package}: spelling-error-in-binary anothe another [usr/bin/quarnel]\n")
  install(FILES "${PROJECT_BINARY_DIR}/lintian/tool" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
          RENAME ${package} COMPONENT tool)
endif()
if(TARGET quarneldemo)
  set(package ${CPACK_DEBIAN_DEMO_PACKAGE_NAME})
  file(WRITE "${PROJECT_BINARY_DIR}/lintian/demo"
       "${QUARNEL_FORTIFY_NOTE}${package}: hardening-no-fortify-functions [usr/bin/quarneldemo]\n")
  install(FILES "${PROJECT_BINARY_DIR}/lintian/demo" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
          RENAME ${package} COMPONENT demo)
endif()

# The Multi-Arch field of each package: the library and its development
# files install side by side for several architectures (every
# architecture-dependent file lies in /usr/lib/<multiarch>); the tool
# satisfies a dependency of a package of any architecture. The window and
# the Python package keep none: nothing depends on the window, and the
# Python package loads the library of its interpreter's architecture.
file(WRITE "${PROJECT_BINARY_DIR}/debian-multiarch"
     "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} same\n${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME} same\n"
     "${CPACK_DEBIAN_TOOL_PACKAGE_NAME} foreign\n")

set(CPACK_DEBIAN_NAUTILUS_PACKAGE_NAME quarnel-nautilus)
set(CPACK_DEBIAN_NAUTILUS_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_NAUTILUS_PACKAGE_SECTION gnome)
set(CPACK_DEBIAN_NAUTILUS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_NAUTILUS_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_NAUTILUS_PACKAGE_DEPENDS "python3-nautilus, quarneldemo (= ${QUARNEL_PACKAGE_VERSION})")
set(CPACK_COMPONENT_NAUTILUS_DESCRIPTION
    "Encrypt and Decrypt with Quarnel in GNOME Files\n${QUARNEL_ABOUT}\
This package adds two entries to the context menu of GNOME Files\n\
(Nautilus): Encrypt with Quarnel for any file and Decrypt with Quarnel for\n\
containers, which open the files in the quarneldemo window.")
include(CPack)
