# GoogleTest for the test programs, as GTest::gtest_main: the target system's own package
# where it has one (Debian's libgtest-dev on Linux), else built here from the sources Debian's
# googletest package puts in /usr/src/googletest (a Windows build finds no package).
if(TARGET GTest::gtest_main)
  return()
endif()
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(zelopen_gtest_sources /usr/src/googletest)
  if(NOT EXISTS ${zelopen_gtest_sources}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest not found: neither a GTest package for this target nor its sources in "
      "${zelopen_gtest_sources} (install googletest, or turn the tests off with -DBUILD_TESTING=OFF)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${zelopen_gtest_sources} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
