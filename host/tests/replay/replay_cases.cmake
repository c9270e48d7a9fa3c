# Records runs through recording modules and replays them.
#   cmake [-DEMULATOR=<runner>] -DZELHOST=<exe> -DMODULES=<folder of the modules>
#         -DSUFFIX=<.so|.dll> -DMODEL=<plate model.toml> -DTRACES=<stored traces>
#         -DTABLE=<service_table.def> -DWORK=<scratch folder> -P replay_cases.cmake
cmake_minimum_required(VERSION 3.24)
# The routines a fresh trace binds: as many as the table lists.
file(STRINGS ${TABLE} table_entries REGEX "^ZEL_SERVICE\\(")
list(LENGTH table_entries service_count)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)

# replay_case(<name> STATUS <n> [STDOUT <regex>] [STDERR <regex>] [ENV <VAR=value>]
#             [STDOUT_FILE <file>] ARGS <arguments>...)
# STDOUT_FILE keeps standard output's bytes in a file of WORK (a variable drops its "\r").
function(replay_case name)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "STATUS;STDOUT;STDERR;ENV;STDOUT_FILE" "ARGS")
  set(environment)
  if(C_ENV)
    set(environment ${CMAKE_COMMAND} -E env ${C_ENV})
  endif()
  set(output OUTPUT_VARIABLE out)
  if(C_STDOUT_FILE)
    set(output OUTPUT_FILE ${WORK}/${C_STDOUT_FILE})
  endif()
  execute_process(COMMAND ${environment} ${EMULATOR} ${ZELHOST} ${C_ARGS} WORKING_DIRECTORY ${WORK} TIMEOUT 300
    ${output} ERROR_VARIABLE err RESULT_VARIABLE status)
  if(C_STDOUT_FILE)
    file(READ ${WORK}/${C_STDOUT_FILE} out)
  endif()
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
replay_case(dump STATUS 0 STDOUT "^zelopen trace, format 2\n16 module platform=[^\n]* output=captured\n[0-9]+ binding bound=${service_count} missing=-\n.*\n[0-9]+ end records=[0-9]+\n$"
  ARGS replay --dump plate.trace)
set(module_dump "${last_out}")

# The dump's events without their byte offsets, and without the module record, which names
# the module that wrote the trace.
function(events_of dump variable)
  string(REGEX REPLACE "(^|\n)[0-9]+ " "\\1" events "${dump}")
  string(REGEX REPLACE "\nmodule [^\n]*" "" events "${events}")
  set(${variable} "${events}" PARENT_SCOPE)
endfunction()

# zelhost records the same run, through the plain module, as the recording module did in it:
# the same CSV, and the same events but for the module record.
replay_case(host_recorded_run STATUS 0 ARGS --module ${plain} --record host.trace --csv host.csv ${MODEL})
file(SHA256 ${WORK}/host.csv host_csv)
if(NOT plain_csv STREQUAL host_csv)
  message(SEND_ERROR "the CSV of the run with --record differs from the plain run's")
endif()
replay_case(host_dump STATUS 0 STDOUT "^zelopen trace, format 2\n16 module platform=[^\n]*zelopen${SUFFIX}\" output=captured\n"
  ARGS replay --dump host.trace)
events_of("${module_dump}" module_events)
events_of("${last_out}" host_events)
if(NOT module_events STREQUAL host_events)
  file(WRITE ${WORK}/module_events.txt "${module_events}")
  file(WRITE ${WORK}/host_events.txt "${host_events}")
  message(SEND_ERROR "the events zelhost recorded differ from the recording module's: see ${WORK}/module_events.txt and host_events.txt")
endif()
# Without --module: the module the trace names, the plain one.
replay_case(replay_host_trace STATUS 0 STDOUT "did what it did" ARGS replay host.trace)

# Cut inside a call: the calls before it replay, then the cut is said.
file(SIZE ${WORK}/plate.trace size)
math(EXPR half "${size} / 2")
execute_process(COMMAND head -c ${half} plate.trace OUTPUT_FILE cut.trace WORKING_DIRECTORY ${WORK})
replay_case(replay_cut STATUS 1 STDERR "cut\\.trace: byte [0-9]+: the trace is cut short"
  ARGS replay cut.trace --module ${plain})
replay_case(dump_cut STATUS 1 STDOUT "^zelopen trace, format 2\n.*call_end" STDERR "byte [0-9]+: the trace is cut short"
  ARGS replay --dump cut.trace)

# Cut exactly between two records, before the third call: every record is whole, and the
# missing end record says the trace is cut.
string(REGEX MATCHALL "\n[0-9]+ call USER1" calls "${module_dump}")
list(GET calls 2 third_call)
string(REGEX MATCH "[0-9]+" at "${third_call}")
execute_process(COMMAND head -c ${at} plate.trace OUTPUT_FILE between.trace WORKING_DIRECTORY ${WORK})
replay_case(replay_between STATUS 1 STDERR "between\\.trace: byte ${at}: the trace is cut short: it has no end record"
  ARGS replay between.trace --module ${plain})
replay_case(dump_between STATUS 1 STDOUT "\n[0-9]+ block_in TDMAX [^\n]*\n$" STDERR "byte ${at}: the trace is cut short: it has no end record"
  ARGS replay --dump between.trace)

# Traces recorded on each target replay on both.
# (zelhost: recorded by `zelhost --record` on Linux.)
foreach(stored IN ITEMS linux windows zelhost)
  replay_case(replay_from_${stored} STATUS 0 STDOUT "did what it did"
    ARGS replay ${TRACES}/plate-120s.${stored}.trace --module ${plain})
endforeach()

# A run that crashes leaves its trace readable up to the last call that completed.
replay_case(crashed_run STATUS 1 ENV ZELOPEN_TRACE=crash.trace
  ARGS --module ${MODULES}/zelhost_recording_crash_module${SUFFIX} --csv crash.csv ${CMAKE_CURRENT_LIST_DIR}/../faults/two_nodes.toml)
# What the crashed call wrote is left beside the trace; a clean end leaves no such file.
if(NOT EXISTS ${WORK}/crash.trace.output OR EXISTS ${WORK}/plate.trace.output OR EXISTS ${WORK}/host.trace.output)
  message(SEND_ERROR "crash.trace.output is missing, or a clean run left its .output file")
endif()
replay_case(dump_crashed STATUS 1 STDOUT "call USER1 t=10 flag=1 null=-\n.*call_end[^\n]*\n"
  STDERR "the trace is cut short: it has no end record" ARGS replay --dump crash.trace)
replay_case(replay_crashed STATUS 1 STDERR "crash\\.trace: byte [0-9]+: the trace is cut short: it has no end record"
  ARGS replay crash.trace --module ${MODULES}/zelhost_recording_crash_module${SUFFIX})

# A module's standard output: the recording module's is the plain one's, byte for byte; the
# trace holds each call's (as the C run time was handed it, before Windows's line ends);
# zelhost --record takes the same; a replay compares it and names the first difference.
set(two_nodes ${CMAKE_CURRENT_LIST_DIR}/../faults/two_nodes.toml)
# The bytes the host sees, its line ends included (Windows's text mode: "\n" as "\r\n").
set(nl "\n")
if(SUFFIX STREQUAL ".dll")
  set(nl "\r\n")
endif()
set(expected_output)
foreach(t 0 10 20 30 40)
  string(APPEND expected_output "t = ${t} s${nl}heater on${nl}load 1 W${nl}end\r${nl}USERF${nl}")
endforeach()
file(WRITE ${WORK}/expected_output.txt "${expected_output}")
file(SHA256 ${WORK}/expected_output.txt expected_output_hash)
# <case> <the trace the module writes, or -> <module> <the trace zelhost writes, or ->
set(print_runs
  print_plain - zelhost_printing -
  print_recorded print.trace zelhost_printing_recording -
  print_host_recorded - zelhost_printing print_host.trace)
while(print_runs)
  list(POP_FRONT print_runs case module_trace module host_trace)
  set(environment ZELOPEN_TRACE=${module_trace})
  set(record)
  if(NOT host_trace STREQUAL "-")
    set(record --record ${host_trace})
  endif()
  replay_case(${case} STATUS 0 ENV ${environment} STDOUT_FILE ${case}.out
    ARGS --quiet --module ${MODULES}/${module}${SUFFIX} ${record} --csv ${case}.csv ${two_nodes})
  file(SHA256 ${WORK}/${case}.out hash)
  if(NOT hash STREQUAL expected_output_hash)
    message(SEND_ERROR "${case}: the module's standard output is not, byte for byte, ${WORK}/expected_output.txt")
  endif()
endwhile()
replay_case(print_dump STATUS 0
  STDOUT "call USER1 t=20 flag=1 null=-\n[0-9]+ output \"t = 20 s\\\\x0Aheater on\\\\x0Aload 1 W\\\\x0Aend\\\\x0D\\\\x0A\"\n[0-9]+ call_end positions=0\n[0-9]+ call USERF t=0 flag=0 null=-\n[0-9]+ output \"USERF\\\\x0A\"\n"
  ARGS replay --dump print.trace)
set(print_dump "${last_out}")
replay_case(print_host_dump STATUS 0 ARGS replay --dump print_host.trace)
events_of("${print_dump}" module_events)
events_of("${last_out}" host_events)
if(NOT module_events STREQUAL host_events)
  message(SEND_ERROR "zelhost --record took other output than the recording module:\n${host_events}\n---\n${module_events}")
endif()
# A Fortran module's PRINT and WRITE(6, ...), with standard output a pipe: the same text with
# and without the recording, in the trace, and replayed. (To a regular file gfortran's run
# time holds them in a buffer of its own past the call: docs/host-contract.md.)
replay_case(print_fortran_plain STATUS 0
  ARGS --quiet --module ${MODULES}/zelhost_printing_fortran${SUFFIX} --csv print_fortran.csv ${two_nodes})
set(plain_output "${last_out}")
replay_case(print_fortran_recorded STATUS 0 ENV ZELOPEN_TRACE=print_fortran.trace
  ARGS --quiet --module ${MODULES}/zelhost_printing_fortran_recording${SUFFIX} --csv print_fortran_recorded.csv ${two_nodes})
if(NOT last_out STREQUAL plain_output OR NOT last_out MATCHES "fortran at   40.0 s\nheater on\n$")
  message(SEND_ERROR "the Fortran recording module's standard output is not the plain one's:\n${last_out}\n---\n${plain_output}")
endif()
replay_case(print_fortran_dump STATUS 0
  STDOUT "call USER1 t=10 flag=1 null=-\n[0-9]+ output \"fortran at   10.0 s(\\\\x0D)?\\\\x0Aheater on(\\\\x0D)?\\\\x0A\"\n"
  ARGS replay --dump print_fortran.trace)
replay_case(print_fortran_replay STATUS 0 STDOUT "zelhost replay: the module did what it did"
  ARGS replay print_fortran.trace --module ${MODULES}/zelhost_printing_fortran${SUFFIX})

replay_case(print_replay STATUS 0 STDOUT "^t = 0 s\r?\nheater on\r?\n.*USERF\r?\nzelhost replay: the module did what it did"
  ARGS replay print.trace --module ${MODULES}/zelhost_printing${SUFFIX})
replay_case(print_replay_changed STATUS 3
  STDERR "zelhost replay: the module did something else: call 5 \\(USER1 at t = 20 s\\): its standard output differs at byte 17 of the call's: the module wrote \"heater off\\\\x0A\", the trace has \"heater on\\\\x0A\"\n$"
  ARGS replay print.trace --module ${MODULES}/zelhost_printing_changed${SUFFIX})

replay_case(usage STATUS 2 STDERR "a trace is missing" ARGS replay)
replay_case(usage_option STATUS 2 STDERR "unknown option --fast" ARGS replay --fast plate.trace)
replay_case(not_a_trace STATUS 1 STDERR "byte 0: not a zelopen trace" ARGS replay ${MODEL})
replay_case(record_unwritable STATUS 1 STDERR "--record no-such-folder/x\\.trace: the folder no-such-folder does not exist"
  ARGS --module ${plain} --record no-such-folder/x.trace --csv x.csv ${MODEL})
