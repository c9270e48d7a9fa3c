# Makes the package archive with cpack and unpacks it as a user would, into a fresh folder.
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DGENERATOR=<ZIP|TGZ> -DARCHIVES=<dir>
#         -DUNPACKED=<dir> -DPACKAGE=<the unpacked package's folder> -DWINDOWS=<bool>
#         -P unpack_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
file(REMOVE_RECURSE ${ARCHIVES} ${UNPACKED})
run_step("cpack" ${CPACK} --config ${CONFIG} -G ${GENERATOR} -B ${ARCHIVES})
set(output "${step_output}")
file(GLOB archive ${ARCHIVES}/*.zip ${ARCHIVES}/*.tar.gz)
list(LENGTH archive count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} archives in ${ARCHIVES}, not one:\n${output}")
endif()
file(MAKE_DIRECTORY ${UNPACKED})
file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${UNPACKED})

# Everything a user needs, from the archive alone.
set(expected
  include/zelopen/zelopen.h include/zelopen/zelopen.f90 include/zelopen/service_table.def
  lib/cmake/zelopen/zelopenConfig.cmake lib/cmake/zelopen/ZelopenModule.cmake
  share/zelopen/templates/template/CMakeLists.txt share/zelopen/templates/fortran-template/user1.f
  share/doc/zelopen/user-subroutines.md share/doc/zelopen/model-format.md)
if(WINDOWS)
  list(APPEND expected bin/zelhost.exe bin/zelopen.dll lib/libzelopen_core.a
    lib/cmake/zelopen/mingw-w64.cmake lib/cmake/zelopen/wine-run)
else()
  list(APPEND expected bin/zelhost bin/zelopen.so lib/libzelopen_core.a lib/cmake/zelopen/exports.map)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PACKAGE}/${file})
    message(FATAL_ERROR "${archive} holds no ${file}")
  endif()
endforeach()
message(STATUS "${archive} unpacked into ${PACKAGE}")

# The .deb holds the same files below /usr.
find_program(DPKG_DEB dpkg-deb)
if(NOT WINDOWS AND DPKG_DEB)
  execute_process(COMMAND ${CPACK} --config ${CONFIG} -G DEB -B ${ARCHIVES}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  file(GLOB deb ${ARCHIVES}/*.deb)
  if(NOT status EQUAL 0 OR NOT deb)
    message(FATAL_ERROR "cpack made no .deb:\n${output}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} --contents ${deb} OUTPUT_VARIABLE contents RESULT_VARIABLE status)
  foreach(file IN LISTS expected)
    if(NOT contents MATCHES " \\./usr/${file}\n")
      message(FATAL_ERROR "${deb} holds no /usr/${file}:\n${contents}")
    endif()
  endforeach()
endif()
