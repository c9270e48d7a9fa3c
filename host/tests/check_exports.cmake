# Checks that a host program exports every service routine of the table, each under its
# exact name, and no other routine of its own; and, for Windows, that it needs no DLL but
# the system's.
#   cmake -DPROGRAM=<exe> -DTABLE=<service_table.def> -DNM=<nm> -DOBJDUMP=<objdump> -DWINDOWS=<bool>
#         -P check_exports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/service_names.cmake)
zelhost_service_names(expected "${TABLE}")
list(SORT expected)

if(WINDOWS)
  execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
  endif()
  # The export names follow "[Ordinal/Name Pointer] Table", one "[   n] NAME" a line.
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
  set(lines)
  if(start GREATER_EQUAL 0)
    string(SUBSTRING "${dump}" ${start} -1 table)
    string(REPLACE "\n" ";" lines "${table}")
    list(REMOVE_AT lines 0)
  endif()
  set(exported)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*\\[ *[0-9]+\\] ([A-Za-z0-9_]+)$")
      break()
    endif()
    list(APPEND exported ${CMAKE_MATCH_1})
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    # MinGW's own run-time DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) are not on
    # a user's machine.
    if(import MATCHES "DLL Name: lib")
      message(FATAL_ERROR "${PROGRAM} needs a DLL that Windows does not have: ${import}")
    endif()
  endforeach()
else()
  execute_process(COMMAND ${NM} -D --defined-only ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -D ${PROGRAM} failed")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(exported)
  foreach(line IN LISTS lines)
    # Versioned names are copies of the C and C++ libraries' data and mangled ones are C++
    # library templates, which the linker must export for the libraries' sake.
    if(line MATCHES "^[0-9a-f]+ [A-Za-z] ([^@ ]+)$")
      set(name ${CMAKE_MATCH_1})
      if(NOT name MATCHES "^_Z")
        list(APPEND exported ${name})
      endif()
    endif()
  endforeach()
endif()

list(SORT exported)
if(NOT exported STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "${PROGRAM} does not export exactly the service routines.\n"
    "missing: ${missing}\nexported besides: ${extra}")
endif()
list(LENGTH exported count)
message(STATUS "${PROGRAM} exports the ${count} service routines and nothing else")
