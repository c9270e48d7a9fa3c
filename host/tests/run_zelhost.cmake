# Runs zelhost on a model and checks what it leaves: the CSV, byte for byte against a
# reference when one is named, and its standard output, which must not hold one binding
# warning (zelhost exports every service routine) and must match each EXPECT pattern; the
# CSV must match each EXPECT_CSV pattern.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> [-DMODULE=<module>] -DMODEL=<toml> -DCSV=<out>
#         [-DREFERENCE=<csv>] [-DEXPECT=<regex;...>] [-DEXPECT_CSV=<regex;...>] -P run_zelhost.cmake
set(module_option)
if(MODULE)
  set(module_option --module ${MODULE})
endif()
file(REMOVE ${CSV})
execute_process(COMMAND ${EMULATOR} ${ZELHOST} ${module_option} --csv ${CSV} ${MODEL}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
message(STATUS "zelhost said:\n${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zelhost exited with ${status}")
endif()
if(output MATCHES "Warning: Func/Sub")
  message(FATAL_ERROR "binding did not find every service routine in zelhost")
endif()
foreach(pattern IN LISTS EXPECT)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "zelhost's output does not match: ${pattern}")
  endif()
endforeach()
file(READ ${CSV} csv)
foreach(pattern IN LISTS EXPECT_CSV)
  if(NOT csv MATCHES "${pattern}")
    message(FATAL_ERROR "${CSV} does not match: ${pattern}")
  endif()
endforeach()
if(REFERENCE)
  file(READ ${REFERENCE} expected HEX)
  file(READ ${CSV} actual HEX)
  if(NOT expected STREQUAL actual)
    message(FATAL_ERROR "${CSV} differs from ${REFERENCE}")
  endif()
endif()
