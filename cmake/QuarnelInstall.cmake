# Install rules for the library: headers, the static archive, the CMake
# package (find_package(Quarnel) gives Quarnel::quarnel) and quarnel.pc.
#
# Installed layout, below the prefix:
#   include/quarnel/cipher/*.h, include/quarnel/container/*.h,
#   include/quarnel/platform/*.h      the public headers
#   <libdir>/libquarnel.a                the library
#   <libdir>/cmake/Quarnel/              QuarnelConfig.cmake, version, targets
#   <libdir>/pkgconfig/quarnel.pc
#
# The headers include one another by their source-tree paths
# ("cipher/block_core.h", "platform/component.h"), so both include/ and
# include/quarnel/ go on a user's include path: include/ for the documented
# spelling <quarnel/cipher/quarnel.h>, include/quarnel/ so that the headers
# find each other. The imported target and quarnel.pc set both.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUARNEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quarnel")

target_include_directories(quarnel PUBLIC
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/quarnel>)
set_target_properties(quarnel PROPERTIES EXPORT_NAME quarnel)

foreach(dir IN ITEMS cipher container platform)
  if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}")
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}/"
            DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quarnel/${dir}"
            COMPONENT development
            FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

install(TARGETS quarnel EXPORT QuarnelTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
        INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT QuarnelTargets NAMESPACE Quarnel:: DESTINATION "${QUARNEL_INSTALL_CMAKEDIR}"
        COMPONENT development)

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/QuarnelConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/QuarnelConfig.cmake"
                              INSTALL_DESTINATION "${QUARNEL_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QuarnelConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuarnelConfig.cmake" "${PROJECT_BINARY_DIR}/QuarnelConfigVersion.cmake"
        DESTINATION "${QUARNEL_INSTALL_CMAKEDIR}" COMPONENT development)

# quarnel.pc names the configured prefix (CMAKE_INSTALL_PREFIX); install
# with that prefix, or under DESTDIR for a package root.
configure_file("${CMAKE_CURRENT_LIST_DIR}/quarnel.pc.in" "${PROJECT_BINARY_DIR}/quarnel.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/quarnel.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
        COMPONENT development)
