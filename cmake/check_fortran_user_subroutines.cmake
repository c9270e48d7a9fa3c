# Run before a module with Fortran sources links, on each of its Fortran sources:
# - a SUBROUTINE USER1 or USERF whose argument list is not the one the host passes builds
#   and links, and then reads the wrong addresses;
# - a COMMON block named as one of the host's data blocks (COMMON /TDMAX/) but declared
#   larger than it links with no more than a warning, and then overwrites what lies beyond.
# gfortran tells the argument lists of the procedures a source defines, and its object
# holds each COMMON block as a common symbol whose value nm gives as the block's size. A
# source it cannot compile alone (options, include folders it lacks here) is left to the
# compiler's own diagnostics.
#   cmake -DARGUMENTS=<file> -P check_fortran_user_subroutines.cmake
# where the file sets COMPILER, NM, MODULE, FLAGS, SOURCES, DATA_BLOCKS (zelopen_blocks.def)
# and SCRATCH (a folder for the objects).
include(${ARGUMENTS})
set(expected_user1 17)
set(expected_userf 18)
file(STRINGS ${DATA_BLOCKS} block_lines REGEX "^ZEL_DATA_BLOCK\\(")
foreach(line IN LISTS block_lines)
  if(line MATCHES "^ZEL_DATA_BLOCK\\( *([A-Z]+), *([a-z]+), *([0-9]+),")
    set(block_size_${CMAKE_MATCH_2}_ ${CMAKE_MATCH_3})
    set(block_name_${CMAKE_MATCH_2}_ ${CMAKE_MATCH_1})
  endif()
endforeach()
file(MAKE_DIRECTORY ${SCRATCH})

set(problems "")
set(index 0)
foreach(source IN LISTS SOURCES)
  math(EXPR index "${index} + 1")
  set(object ${SCRATCH}/${index}.o)
  execute_process(COMMAND ${COMPILER} ${FLAGS} -c -o ${object} -fc-prototypes-external ${source}
    WORKING_DIRECTORY ${SCRATCH} OUTPUT_VARIABLE prototypes ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    continue()
  endif()
  foreach(routine IN ITEMS user1 userf)
    if(NOT prototypes MATCHES "\n[a-z ]+ ${routine}_ \\(([^)]*)\\);")
      continue()
    endif()
    # The hidden lengths of CHARACTER arguments are not arguments the host passes.
    string(REGEX REPLACE ", size_t [a-z0-9_]+_len" "" parameters "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "size_t [a-z0-9_]+_len(, )?" "" parameters "${parameters}")
    set(count 0)
    if(NOT parameters MATCHES "^ *(void)? *$")
      string(REGEX MATCHALL "," commas "${parameters}")
      list(LENGTH commas count)
      math(EXPR count "${count} + 1")
    endif()
    string(TOUPPER ${routine} upper)
    if(NOT count EQUAL expected_${routine})
      string(APPEND problems "zelopen: module ${MODULE}: ${source} defines SUBROUTINE ${upper} with "
        "${count} arguments, but the host calls ${upper} with ${expected_${routine}}: declare all "
        "${expected_${routine}}, in their positions, even those it does not use\n")
    endif()
  endforeach()
  execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE status)
  string(REGEX MATCHALL "[0-9a-fA-F]+ C [a-z]+_\n" commons "${symbols}")
  foreach(common IN LISTS commons)
    string(REGEX MATCH "^([0-9a-fA-F]+) C ([a-z]+_)" ignored "${common}")
    set(symbol ${CMAKE_MATCH_2})
    if(NOT DEFINED block_size_${symbol})
      continue()
    endif()
    math(EXPR size "0x${CMAKE_MATCH_1}")
    if(size GREATER block_size_${symbol})
      set(block ${block_name_${symbol}})
      string(APPEND problems "zelopen: module ${MODULE}: ${source} declares COMMON /${block}/ of ${size} "
        "bytes, but the host's block ${block} holds ${block_size_${symbol}}: declare it no larger, or "
        "what the code writes past its end overwrites other data\n")
    endif()
  endforeach()
endforeach()
if(problems)
  # As it is, one line each, for editors that jump to the file named.
  message(NOTICE "${problems}")
  message(FATAL_ERROR "the Fortran sources do not fit the host's calls or data blocks")
endif()
