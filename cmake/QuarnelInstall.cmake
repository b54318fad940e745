# Install rules for the library: the public headers, the static archive, the
# CMake package (find_package(Quarnel) gives Quarnel::quarnel) and quarnel.pc.
#
# Installed layout, below the prefix:
#   include/quarnel/*.h              the public headers, one include root
#   <libdir>/libquarnel.a            the library
#   <libdir>/cmake/Quarnel/          QuarnelConfig.cmake, version, targets
#   <libdir>/pkgconfig/quarnel.pc
#
# Both the CMake package and quarnel.pc find the prefix from where they are
# installed, so the tree may be installed with any --prefix or moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUARNEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quarnel")
set_target_properties(quarnel PROPERTIES EXPORT_NAME quarnel)

install(TARGETS quarnel EXPORT QuarnelTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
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
