# Runs the unwind host under gdb, stopping at each instruction of a forwarder thunk, and
# checks that every backtrace reaches the user code that called it and main beyond.
#   cmake -DGDB=<gdb or empty> -DHOST=<unwind_host> -DSCRIPT=<thunk_backtrace.gdb> -P check_thunk_backtrace.cmake
# Says "skipped: <why>" (the test's skip pattern) where there is no gdb or the system does
# not let it trace a process.
include(${CMAKE_CURRENT_LIST_DIR}/artifact_checks.cmake)

macro(skip why)
  message("skipped: ${why}")
  return()
endmacro()

if(NOT GDB)
  skip("gdb is not installed")
endif()
execute_process(COMMAND ${GDB} -nx -batch -x ${SCRIPT} ${HOST}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(errors MATCHES "ptrace: |Could not trace|Could not attach")
  skip("gdb may not trace a process here: ${errors}")
endif()

# Split into one list item per stop, after taking out what CMake reads in a list.
string(REGEX REPLACE "[][;]" "_" backtraces "${output}")
string(REPLACE "== backtrace\n" ";" backtraces "${backtraces}")
list(POP_FRONT backtraces)  # what gdb printed before the first stop
list(LENGTH backtraces stops)
if(NOT stops EQUAL 10)
  fail("expected 10 stops inside the thunk, gdb made ${stops}:\n${output}\n${errors}")
endif()
foreach(backtrace IN LISTS backtraces)
  if(NOT backtrace MATCHES "^#0 [^\n]*(NAMARC|zel_empty_slot) \\(")
    fail("a stop was not inside the thunk:\n${backtrace}")
  endif()
  if(NOT backtrace MATCHES "\n#[0-9]+ [^\n]*user_code_calling_namar \\(.*\n#[0-9]+ [^\n]*main \\(")
    fail("the backtrace does not reach the caller:\n${backtrace}")
  endif()
endforeach()

# The innermost frame of each stop, as the frame log reports it (gdb 12 on), was found by
# the unwind information ("dwarf2"): with none, gdb guesses ("amd64 prologue"). At a return
# instruction of assembly code gdb reads the return address from the stack pointer whatever
# the unwind information says ("amd64 epilogue"), which is right at any return.
string(REGEX MATCHALL "level=0,type=NORMAL_FRAME,unwinder=\"[^\"]*\"" innermost "${errors}")
list(REMOVE_DUPLICATES innermost)
list(REMOVE_ITEM innermost "level=0,type=NORMAL_FRAME,unwinder=\"dwarf2\""
  "level=0,type=NORMAL_FRAME,unwinder=\"amd64 epilogue\"")
if(innermost)
  fail("a frame inside the thunk was found without unwind information: ${innermost}")
endif()

report_artifact_failures(${HOST})
