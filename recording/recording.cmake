# The recording build's core: the plain core's sources, with the three that define the
# exports compiled under other names (plain_exports.h) and the recording exports around
# them. zelopen_add_module(<target> RECORD ...) links it in place of the plain core.
set(zelopen_recording_dir ${CMAKE_CURRENT_LIST_DIR})

# The plain names of the data blocks' functions, from their table.
file(STRINGS ${ZELOPEN_DATA_BLOCKS} zelopen_block_lines REGEX "^ZEL_DATA_BLOCK\\(")
set(zelopen_block_names "// Written by recording/recording.cmake from interface/zelopen_blocks.def.\n")
foreach(line IN LISTS zelopen_block_lines)
  string(REGEX REPLACE "^ZEL_DATA_BLOCK\\( *([A-Za-z0-9_]+).*" "\\1" block "${line}")
  foreach(verb IN ITEMS GetData InitData)
    string(APPEND zelopen_block_names "#define ${verb}_${block} zel_plain_${verb}_${block}\n")
  endforeach()
endforeach()
file(CONFIGURE OUTPUT ${ZELOPEN_GENERATED_DIR}/plain_block_names.h CONTENT "${zelopen_block_names}")

get_target_property(zelopen_recording_sources zelopen_core SOURCES)
list(REMOVE_ITEM zelopen_recording_sources
  binding/initialize.cpp exports/entry_points.cpp exports/data_blocks.cpp)
set(zelopen_plain_exporting
  ${zelopen_recording_dir}/plain_initialize.cpp
  ${zelopen_recording_dir}/plain_entry_points.cpp
  ${zelopen_recording_dir}/plain_data_blocks.cpp)
set_source_files_properties(${zelopen_plain_exporting} PROPERTIES
  COMPILE_OPTIONS "-include;${zelopen_recording_dir}/plain_exports.h")
add_library(zelopen_recording_core STATIC
  ${zelopen_recording_sources}
  ${zelopen_plain_exporting}
  ${zelopen_recording_dir}/recorder.cpp
  ${zelopen_recording_dir}/trace_writer.cpp
  ${zelopen_recording_dir}/output_capture.cpp
  ${zelopen_recording_dir}/recording_exports.cpp
  ${ZELOPEN_GENERATED_DIR}/recording_thunks.cpp)
add_library(zelopen::recording_core ALIAS zelopen_recording_core)
zelopen_configure_core(zelopen_recording_core)
target_include_directories(zelopen_recording_core
  PUBLIC $<BUILD_INTERFACE:${ZELOPEN_GENERATED_DIR}>
  PRIVATE ${zelopen_recording_dir} ${PROJECT_SOURCE_DIR}/exports)
target_link_libraries(zelopen_recording_core INTERFACE zelopen_fortran_entries)
