# Runs one model with several output intervals, its calls as the model sets them, and
# requires the same verdict from each: the exit status, the heaters' figures and every
# requirement's line, worst values included, the same bytes. The first run's report must
# also match each EXPECT pattern.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODEL=<toml> -DWORK=<scratch folder>
#         -DINTERVALS=<s;s;...> [-DEXPECT=<regex;...>] -P verdict_invariance.cmake
cmake_minimum_required(VERSION 3.24)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(first)
foreach(interval IN LISTS INTERVALS)
  execute_process(COMMAND ${EMULATOR} ${ZELHOST} --output-interval ${interval} --csv ${WORK}/every_${interval}.csv
    ${MODEL} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\r" "" output "${output}")
  set(verdict "exit status ${status}\n")
  string(REGEX MATCHALL "(^|\n)(  heaters|  loads on|requirements:|  met|  VIOLATED)[^\n]*" lines "${output}")
  foreach(line IN LISTS lines)
    string(APPEND verdict "${line}\n")
  endforeach()
  if(NOT first)
    set(first ${interval})
    set(first_verdict "${verdict}")
    foreach(pattern IN LISTS EXPECT)
      if(NOT verdict MATCHES "${pattern}")
        message(FATAL_ERROR "with output every ${interval} s the verdict does not match ${pattern}:\n${verdict}${errors}")
      endif()
    endforeach()
  elseif(NOT verdict STREQUAL first_verdict)
    message(FATAL_ERROR "output every ${interval} s gives\n${verdict}\nand output every ${first} s\n${first_verdict}")
  endif()
endforeach()
