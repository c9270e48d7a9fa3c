# Checks a built zelopen.dll as the Windows loader sees it.
#   cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DMODULE=<zelopen.dll>
#         -DEXPORTS_MAP=<exports.map> -P check_pe_module.cmake
include(${CMAKE_CURRENT_LIST_DIR}/artifact_checks.cmake)

tool_output(headers ${OBJDUMP} -p ${MODULE})

# ASLR anywhere in the 64-bit address space, and no execution of data pages. The base
# relocations must be there too, or the loader cannot move the image at all.
string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" found "${headers}")
math(EXPR characteristics "0x0${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
foreach(flag IN ITEMS "HIGH_ENTROPY_VA;32" "DYNAMIC_BASE;64" "NX_COMPAT;256")
  list(GET flag 0 name)
  list(GET flag 1 bit)
  math(EXPR present "${characteristics} & ${bit}")
  if(NOT present)
    fail("DllCharacteristics lacks ${name}")
  endif()
endforeach()
string(REGEX MATCH "Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation Directory" relocations "${headers}")
if(NOT relocations OR CMAKE_MATCH_1 MATCHES "^0+$")
  fail("no base relocations: the image cannot be moved")
endif()

# Exports: the names of the export table, nothing more and nothing less.
# The rows read "[   0] Name"; brackets would upset CMake's lists, so they go first.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" table "${headers}")
string(REGEX REPLACE "[ \t]+\\[ *[0-9]+\\] " "" table "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "[^\n]+" exports "${table}")
exported_names(${EXPORTS_MAP} expected)
expect_same_names("exports" "${expected}" "${exports}")

# Imports: only DLLs that every Windows system has in its system folder, so that the
# module works when dropped next to the solver alone.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  fail("no imported DLL found: the import table was not read")
endif()
foreach(import IN LISTS imports)
  string(SUBSTRING "${import}" 10 -1 dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|ntdll|msvcrt|ucrtbase|user32|advapi32|api-ms-win-[a-z0-9-]+)\\.dll$")
    fail("imports ${dll}, which is not a Windows system DLL")
  endif()
endforeach()

report_artifact_failures(${MODULE})
