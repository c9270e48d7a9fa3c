# Configures a template against a package for another platform: configuring must fail and
# say which platform the package is for.
#   cmake -DTEMPLATE=<folder> -DBINARY=<folder> -DCONFIGURE=<arguments> -DREFUSAL=<text>
#         -P wrong_platform.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${TEMPLATE} -B ${BINARY} ${CONFIGURE}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
if(status EQUAL 0)
  message(FATAL_ERROR "a package for the other platform was taken:\n${output}")
endif()
string(FIND "${flat}" "${REFUSAL}" at)
if(at LESS 0)
  message(FATAL_ERROR "configuring failed without saying \"${REFUSAL}\":\n${output}")
endif()
