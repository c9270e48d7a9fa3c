# The files that follow from the service routine table, written by generate_services.py
# into the build tree when the project is configured, and again whenever the table, the
# generator or what it reads beside them changes (the build then re-runs the configuration).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZELOPEN_GENERATED_DIR ${CMAKE_BINARY_DIR}/zelopen-generated CACHE INTERNAL
  "the declarations and lists written from the service routine table")
set(zelopen_services_inputs
  ${CMAKE_CURRENT_LIST_DIR}/service_table.def
  ${CMAKE_CURRENT_LIST_DIR}/../host/service/served_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../interface/name_packing.f90)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/generate_services.py
    ${zelopen_services_inputs} ${ZELOPEN_GENERATED_DIR}
  RESULT_VARIABLE zelopen_services_status)
if(NOT zelopen_services_status EQUAL 0)
  message(FATAL_ERROR "binding/generate_services.py could not write the files of the service routine table")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/generate_services.py ${zelopen_services_inputs})
