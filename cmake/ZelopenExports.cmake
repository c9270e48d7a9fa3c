# The module's export list for the ELF linker, written from the tables that name what it
# exports: the binding, the two entry points, and the two functions of each data block.
#   zelopen_write_exports_map(<file> <path of zelopen_blocks.def>)
function(zelopen_write_exports_map file blocks_table)
  file(STRINGS "${blocks_table}" lines REGEX "^ZEL_DATA_BLOCK\\(")
  set(get_data "")
  set(init_data "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ZEL_DATA_BLOCK\\( *([A-Za-z0-9_]+).*" "\\1" block "${line}")
    string(APPEND get_data " GetData_${block};")
    string(APPEND init_data " InitData_${block};")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT
"/* The module's dynamic symbol table: these and nothing else. Written by CMake from
   interface/zelopen_blocks.def. */
{
  global:
    InitializeZELSubroutines;
    User1Function;
    UserfFunction;
   ${get_data}
   ${init_data}
  local:
    *;
};
")
endfunction()
