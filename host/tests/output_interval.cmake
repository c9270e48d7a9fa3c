# Runs one model with several output intervals and requires the rows at their common
# times to be the same bytes: the module is called at the model's call interval, and the
# outputs between two calls are sampled without changing the run.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODEL=<toml> -DWORK=<scratch folder>
#         -DINTERVALS=<s;s;...> -P output_interval.cmake
cmake_minimum_required(VERSION 3.24)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
list(GET INTERVALS -1 coarsest)
foreach(interval IN LISTS INTERVALS)
  set(csv ${WORK}/every_${interval}.csv)
  execute_process(COMMAND ${EMULATOR} ${ZELHOST} --quiet --output-interval ${interval} --csv ${csv} ${MODEL}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zelhost exited with ${status} with --output-interval ${interval}:\n${errors}")
  endif()
  file(STRINGS ${csv} rows_${interval})
endforeach()
# The coarsest run's rows, by their time.
foreach(row IN LISTS rows_${coarsest})
  string(REGEX MATCH "^[^,]*" time "${row}")
  set(at_${time} "${row}")
  list(APPEND common ${time})
endforeach()
foreach(interval IN LISTS INTERVALS)
  set(found 0)
  foreach(row IN LISTS rows_${interval})
    string(REGEX MATCH "^[^,]*" time "${row}")
    if(DEFINED at_${time})
      math(EXPR found "${found} + 1")
      if(NOT row STREQUAL at_${time})
        message(FATAL_ERROR "at time ${time}, output every ${interval} s gives\n  ${row}\n"
          "and output every ${coarsest} s\n  ${at_${time}}")
      endif()
    endif()
  endforeach()
  list(LENGTH common expected)
  if(NOT found EQUAL expected)
    message(FATAL_ERROR "output every ${interval} s has ${found} of the ${expected} rows of output every ${coarsest} s")
  endif()
endforeach()
