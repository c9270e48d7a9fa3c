# Runs a test program and compares its standard output, byte for byte, with a file.
#   cmake -DPROGRAM=<exe> [-DEMULATOR=<runner>] -DEXPECTED=<file> -DACTUAL=<file>
#         [-DTABLE=<service_table.def>] -P expect_output.cmake
# In the expected file, a line that reads "@binding warnings@" stands for the warning that
# binding writes for each routine of the table, in the table's order, each line ended as
# that line is.
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  OUTPUT_FILE ${ACTUAL}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}:\n${errors}")
endif()
# Bytes as hexadecimal digits throughout: line ends stay exactly as they are.
file(READ ${EXPECTED} expected HEX)
file(READ ${ACTUAL} actual HEX)
string(HEX "@binding warnings@" placeholder)
if(expected MATCHES "${placeholder}((0d)?0a)")
  set(line_end "${CMAKE_MATCH_1}")
  include(${CMAKE_CURRENT_LIST_DIR}/../host/cmake/service_names.cmake)
  zelhost_service_names(names "${TABLE}")
  set(warnings "")
  foreach(name IN LISTS names)
    string(HEX "   ** Warning: Func/Sub \"${name}\" symbol could not be found" warning)
    string(APPEND warnings "${warning}${line_end}")
  endforeach()
  string(REPLACE "${placeholder}${line_end}" "${warnings}" expected "${expected}")
endif()
if(NOT expected STREQUAL actual)
  message(FATAL_ERROR "standard output differs from ${EXPECTED}; it is kept in ${ACTUAL}\n"
    "expected: ${expected}\nactual:   ${actual}")
endif()
