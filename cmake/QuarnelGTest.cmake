# GoogleTest for the test suite: the installed package on the build
# machine, or, when QUARNEL_GTEST_SOURCE_DIR names its sources (as the
# cross build does), compiled here with the same compiler as the tests.
if(QUARNEL_GTEST_SOURCE_DIR)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${QUARNEL_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)  # defines GTest::gtest_main
else()
  find_package(GTest REQUIRED)
endif()
