# Install rules for the library: the public headers, the static archive,
# the shared library, the CMake package (find_package(Quarnel) gives
# Quarnel::quarnel) and quarnel.pc.
#
# Installed layout, below the prefix:
#   include/quarnel/*.h              the public headers, one include root
#   <libdir>/libquarnel.a            the static library
#   <libdir>/libquarnel.so.4         the shared library (libquarnel.so links to it;
#                                    on Windows bin/libquarnel.dll and <libdir>/libquarnel.dll.a)
#   <libdir>/cmake/Quarnel/          QuarnelConfig.cmake, version, targets
#   <libdir>/pkgconfig/quarnel.pc
#
# Both the CMake package and quarnel.pc find the prefix from where they are
# installed, so the tree may be installed with any --prefix or moved.
#
# Install components: development (headers, archive, the .so link, CMake
# package, quarnel.pc) and library (the shared library itself).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUARNEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quarnel")
# Quarnel::quarnel_static and Quarnel::quarnel_shared; QuarnelConfig.cmake
# adds Quarnel::quarnel, naming one of them.
set_target_properties(quarnel PROPERTIES EXPORT_NAME quarnel_static)
set(QUARNEL_INSTALLED_TARGETS quarnel)
if(TARGET quarnel_shared)
  set_target_properties(quarnel_shared PROPERTIES EXPORT_NAME quarnel_shared)
  list(APPEND QUARNEL_INSTALLED_TARGETS quarnel_shared)
endif()
install(TARGETS ${QUARNEL_INSTALLED_TARGETS} EXPORT QuarnelTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT library NAMELINK_COMPONENT development
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT library
        FILE_SET HEADERS DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
install(EXPORT QuarnelTargets NAMESPACE Quarnel:: DESTINATION "${QUARNEL_INSTALL_CMAKEDIR}"
        COMPONENT development)

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/QuarnelConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/QuarnelConfig.cmake"
                              INSTALL_DESTINATION "${QUARNEL_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QuarnelConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuarnelConfig.cmake" "${PROJECT_BINARY_DIR}/QuarnelConfigVersion.cmake"
        DESTINATION "${QUARNEL_INSTALL_CMAKEDIR}" COMPONENT development)

# quarnel.pc names its prefix relative to its own folder (${pcfiledir}),
# which pkg-config fills in where the file lies.
file(RELATIVE_PATH QUARNEL_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file("${CMAKE_CURRENT_LIST_DIR}/quarnel.pc.in" "${PROJECT_BINARY_DIR}/quarnel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/quarnel.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
        COMPONENT development)
