# Run before a module with Fortran sources links: a SUBROUTINE USER1 or USERF whose argument
# list is not the one the host passes builds and links, and then reads the wrong addresses.
# gfortran tells the argument lists of the procedures a source defines; a source it cannot
# check alone (options, include folders it lacks here) is left to the compiler's own
# diagnostics.
#   cmake -DCOMPILER=<gfortran> -DMODULE=<target> -DFLAGS=<options;...> -DSOURCES=<files;...>
#         -P check_fortran_user_subroutines.cmake
set(expected_user1 17)
set(expected_userf 18)
set(problems "")
foreach(source IN LISTS SOURCES)
  execute_process(COMMAND ${COMPILER} ${FLAGS} -fsyntax-only -fc-prototypes-external ${source}
    OUTPUT_VARIABLE prototypes ERROR_QUIET RESULT_VARIABLE status)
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
    string(TOUPPER ${routine} name)
    if(NOT count EQUAL expected_${routine})
      string(APPEND problems "zelopen: module ${MODULE}: ${source} defines SUBROUTINE ${name} with "
        "${count} arguments, but the host calls ${name} with ${expected_${routine}}: declare all "
        "${expected_${routine}}, in their positions, even those it does not use\n")
    endif()
  endforeach()
endforeach()
if(problems)
  # As it is, one line each, for editors that jump to the file named.
  message(NOTICE "${problems}")
  message(FATAL_ERROR "USER1 or USERF does not take the host's arguments")
endif()
