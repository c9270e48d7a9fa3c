# Runs a test program and compares its standard output, byte for byte, with a file.
#   cmake -DPROGRAM=<exe> [-DEMULATOR=<runner>] -DEXPECTED=<file> -DACTUAL=<file> -P expect_output.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
  OUTPUT_FILE ${ACTUAL}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}:\n${errors}")
endif()
file(READ ${EXPECTED} expected HEX)
file(READ ${ACTUAL} actual HEX)
if(NOT expected STREQUAL actual)
  message(FATAL_ERROR "standard output differs from ${EXPECTED}; it is kept in ${ACTUAL}\n"
    "expected: ${expected}\nactual:   ${actual}")
endif()
