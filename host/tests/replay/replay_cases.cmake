# Records runs through recording modules and replays them.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODULES=<folder of the modules>
#         -DSUFFIX=<.so|.dll> -DMODEL=<plate model.toml> -DTRACES=<stored traces>
#         -DWORK=<scratch folder> -P replay_cases.cmake
cmake_minimum_required(VERSION 3.24)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

# replay_case(<name> STATUS <n> [STDOUT <regex>] [STDERR <regex>] [ENV <VAR=value>] ARGS <arguments>...)
function(replay_case name)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "STATUS;STDOUT;STDERR;ENV" "ARGS")
  set(environment)
  if(C_ENV)
    set(environment ${CMAKE_COMMAND} -E env ${C_ENV})
  endif()
  execute_process(COMMAND ${environment} ${EMULATOR} ${ZELHOST} ${C_ARGS} WORKING_DIRECTORY ${WORK} TIMEOUT 300
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(problems)
  if(NOT "${status}" STREQUAL "${C_STATUS}")
    list(APPEND problems "exit status ${status}, expected ${C_STATUS}")
  endif()
  if(DEFINED C_STDOUT AND NOT out MATCHES "${C_STDOUT}")
    list(APPEND problems "standard output does not match ${C_STDOUT}")
  endif()
  if(DEFINED C_STDERR AND NOT err MATCHES "${C_STDERR}")
    list(APPEND problems "standard error does not match ${C_STDERR}")
  endif()
  if(problems)
    message(SEND_ERROR "${name}: ${problems}\n--- stdout:\n${out}\n--- stderr:\n${err}")
  else()
    message(STATUS "${name}: ok")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

set(plain ${MODULES}/zelopen${SUFFIX})
set(recording ${MODULES}/zelopen_recording${SUFFIX})
set(band ${MODULES}/zelopen_band${SUFFIX})

# The recording module is the plain one towards the host: the same CSV, byte for byte.
replay_case(plain_run STATUS 0 ARGS --module ${plain} --csv plain.csv ${MODEL})
replay_case(recorded_run STATUS 0 ENV ZELOPEN_TRACE=plate.trace
  ARGS --module ${recording} --csv recorded.csv ${MODEL})
file(SHA256 ${WORK}/plain.csv plain_csv)
file(SHA256 ${WORK}/recorded.csv recorded_csv)
if(NOT plain_csv STREQUAL recorded_csv)
  message(SEND_ERROR "the recording module's CSV differs from the plain module's")
endif()

replay_case(replay_plain STATUS 0 STDOUT "^zelhost replay: the module did what it did: [1-9][0-9]* calls, [1-9][0-9]* service calls"
  ARGS replay plate.trace --module ${plain})
# Changed in one place, the upper temperature of its band: found at the call whose loads differ.
replay_case(replay_band STATUS 3
  STDERR "^zelhost replay: the module did something else: call [0-9]+ \\(USER1 at t = [0-9.e+]+ s\\): the load at node position [0-9]+ is [-0-9.e+]+ W, the trace has [-0-9.e+]+ W\n$"
  ARGS replay plate.trace --module ${band})
replay_case(dump STATUS 0 STDOUT "^zelopen trace, format 1\n16 module platform=.*\n[0-9]+ binding bound=52 missing=-\n"
  ARGS replay --dump plate.trace)

# Cut inside a call: the calls before it replay, then the cut is said.
file(SIZE ${WORK}/plate.trace size)
math(EXPR half "${size} / 2")
execute_process(COMMAND head -c ${half} plate.trace OUTPUT_FILE cut.trace WORKING_DIRECTORY ${WORK})
replay_case(replay_cut STATUS 1 STDERR "cut\\.trace: byte [0-9]+: the trace is cut short"
  ARGS replay cut.trace --module ${plain})
replay_case(dump_cut STATUS 1 STDOUT "^zelopen trace, format 1\n.*call_end" STDERR "byte [0-9]+: the trace is cut short"
  ARGS replay --dump cut.trace)

# Traces recorded on each target replay on both.
foreach(stored IN ITEMS linux windows)
  replay_case(replay_from_${stored} STATUS 0 STDOUT "did what it did"
    ARGS replay ${TRACES}/plate-120s.${stored}.trace --module ${plain})
endforeach()

# A run that crashes leaves its trace readable up to the last call that completed.
replay_case(crashed_run STATUS 1 ENV ZELOPEN_TRACE=crash.trace
  ARGS --module ${MODULES}/zelhost_recording_crash_module${SUFFIX} --csv crash.csv ${CMAKE_CURRENT_LIST_DIR}/../faults/two_nodes.toml)
replay_case(dump_crashed STATUS 0 STDOUT "call USER1 t=10 flag=1\n.*call_end[^\n]*\n" ARGS replay --dump crash.trace)

replay_case(usage STATUS 2 STDERR "a trace is missing" ARGS replay)
replay_case(usage_option STATUS 2 STDERR "unknown option --fast" ARGS replay --fast plate.trace)
replay_case(not_a_trace STATUS 1 STDERR "byte 0: not a zelopen trace" ARGS replay ${MODEL})
