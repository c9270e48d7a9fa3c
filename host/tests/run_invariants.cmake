# zelhost_check_invariants(<problems variable> <exit status> <standard output> <folder> <arguments>...)
# After a run of zelhost with <arguments> in <folder>, sets <problems variable> to the
# invariants it broke (docs/zelhost.md, "What every run keeps"), or to nothing. Needs
# CHECK_RUN, the checking program, and CHECK_EMULATOR where it needs one to run (Wine; not
# valgrind, which has zelhost to watch); without CHECK_RUN it checks nothing.
function(zelhost_check_invariants result status printed folder)
  set(${result} "" PARENT_SCOPE)
  # A run that did not end by itself (a timeout) has failed its check already.
  if(NOT CHECK_RUN OR NOT status MATCHES "^[0-9]+$")
    return()
  endif()
  string(SHA1 name "${folder};${ARGN}")
  set(printed_file ${folder}/../printed-${name}.txt)
  file(WRITE ${printed_file} "${printed}")
  execute_process(COMMAND ${CHECK_EMULATOR} ${CHECK_RUN} ${status} ${printed_file} -- ${ARGN}
    WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  file(REMOVE ${printed_file})
  if(NOT code STREQUAL "0")
    set(${result} "${out}${err}" PARENT_SCOPE)
  endif()
endfunction()
