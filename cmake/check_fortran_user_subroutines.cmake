# Run before a module with Fortran sources links, on each of its Fortran sources:
# - a SUBROUTINE USER1 or USERF whose argument list is not the one the host passes builds
#   and links, and then reads the wrong addresses;
# - a COMMON block named as one of the host's data blocks (COMMON /TDMAX/) but declared
#   larger than it links with no more than a warning, and then overwrites what lies beyond.
# Both are judged on what the build itself compiles: the argument lists come from gfortran
# run with the very command the generator wrote for the source (the target's options,
# definitions, include folders, form and CMAKE_Fortran_FLAGS, from the compile database),
# and the COMMON sizes from the objects about to be linked, where nm gives each common
# symbol's size. An option such as -fdefault-real-8 or -ffixed-line-length-132 thus counts
# as it does in the module; a source the check cannot compile so is an error, never a skip.
#   cmake -DARGUMENTS=<file> -P check_fortran_user_subroutines.cmake
# where the file sets NM, MODULE, OBJECT_FOLDER (CMakeFiles/<target>.dir/), DATABASE
# (compile_commands.json), SOURCES, DATA_BLOCKS (zelopen_blocks.def) and SCRATCH (a folder
# for the check's own outputs).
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
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

if(NOT EXISTS ${DATABASE})
  message(FATAL_ERROR "zelopen: module ${MODULE}: the checks of its Fortran sources read how the "
    "build compiles them from ${DATABASE}, which this generator did not write: use Ninja or a "
    "Makefile generator")
endif()
file(READ ${DATABASE} database)
string(JSON entries LENGTH "${database}")
math(EXPR last "${entries} - 1")

# The database's entry for one source of this module: the same file may be compiled by other
# targets too, each into its own object folder.
function(find_compile_command source)
  file(REAL_PATH ${source} wanted)
  foreach(i RANGE ${last})
    string(JSON file GET "${database}" ${i} file)
    string(JSON command GET "${database}" ${i} command)
    string(FIND "${command}" "/${OBJECT_FOLDER}" in_subfolder)
    string(FIND "${command}" " ${OBJECT_FOLDER}" in_top_folder)
    if(in_subfolder EQUAL -1 AND in_top_folder EQUAL -1)
      continue()
    endif()
    string(JSON directory GET "${database}" ${i} directory)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${directory}/${file}")
    endif()
    file(REAL_PATH "${file}" file)
    if(file STREQUAL wanted)
      set(found_command "${command}" PARENT_SCOPE)
      set(found_directory "${directory}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "zelopen: module ${MODULE}: ${source} has no entry in ${DATABASE}, so the "
    "check cannot compile it as the build does")
endfunction()

set(problems "")
set(index 0)
foreach(source IN LISTS SOURCES)
  math(EXPR index "${index} + 1")
  find_compile_command(${source})
  if(CMAKE_HOST_WIN32)
    separate_arguments(command WINDOWS_COMMAND "${found_command}")
  else()
    separate_arguments(command UNIX_COMMAND "${found_command}")
  endif()
  # The same command, its object and module files sent to the scratch folder (the modules
  # the source USEs still found where the build put them), and the prototypes asked for.
  set(check "")
  set(object "")
  set(next_is_object FALSE)
  set(next_is_modules FALSE)
  foreach(argument IN LISTS command)
    if(next_is_object)
      set(object "${argument}")
      list(APPEND check ${SCRATCH}/${index}.o)
      set(next_is_object FALSE)
    elseif(next_is_modules)
      list(APPEND check ${SCRATCH}/modules-${index} -I${argument})
      set(next_is_modules FALSE)
    elseif(argument STREQUAL "-o")
      list(APPEND check -o)
      set(next_is_object TRUE)
    elseif(argument STREQUAL "-J")
      list(APPEND check -J)
      set(next_is_modules TRUE)
    elseif(argument MATCHES "^-J(.+)$")
      list(APPEND check -J${SCRATCH}/modules-${index} -I${CMAKE_MATCH_1})
    else()
      list(APPEND check "${argument}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${SCRATCH}/modules-${index})
  execute_process(COMMAND ${check} -fc-prototypes-external
    WORKING_DIRECTORY ${found_directory} OUTPUT_VARIABLE prototypes ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zelopen: module ${MODULE}: ${source} did not compile for the check of "
      "its USER1, USERF and COMMON blocks with the build's own command:\n${found_command}\n${errors}")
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
  # The object the link takes, as the build made it.
  if(NOT IS_ABSOLUTE "${object}")
    set(object "${found_directory}/${object}")
  endif()
  execute_process(COMMAND ${NM} ${object} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zelopen: module ${MODULE}: nm could not read ${object}, the object of ${source}:\n${errors}")
  endif()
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
