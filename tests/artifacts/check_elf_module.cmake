# Checks a built zelopen.so as a loader and an attacker see it.
#   cmake -DREADELF=<readelf> -DMODULE=<zelopen.so> -DEXPORTS_MAP=<exports.map>
#         -DOBJECTS=<object|object|...> -P check_elf_module.cmake
include(${CMAKE_CURRENT_LIST_DIR}/artifact_checks.cmake)

tool_output(segments ${READELF} -W --program-headers ${MODULE})
tool_output(dynamic ${READELF} -W --dynamic ${MODULE})
tool_output(symbols ${READELF} -W --dyn-syms ${MODULE})

# Full RELRO: the relocated data is made read-only, and with every symbol bound at load
# nothing is left for a writable lazy-binding table.
if(NOT segments MATCHES "\n *GNU_RELRO ")
  fail("no GNU_RELRO segment: relocated data stays writable")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  fail("not bound immediately (no BIND_NOW): the GOT stays writable for lazy binding")
endif()
if(dynamic MATCHES "TEXTREL")
  fail("text relocations: the loader must make code writable")
endif()

string(REGEX MATCH "\n *GNU_STACK[^\n]*" stack "${segments}")
if(NOT stack MATCHES " RW  ")
  fail("the stack is not plain read-write:${stack}")
endif()
string(REGEX MATCHALL "\n *LOAD[^\n]*" loads "${segments}")
foreach(load IN LISTS loads)
  if(load MATCHES " RWE ")
    fail("a segment is writable and executable:${load}")
  endif()
endforeach()

# Each object must say for itself that it needs no executable stack (assembly does not say
# so unless written to), not only the link option that overrides it.
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  tool_output(sections ${READELF} -W --section-headers ${object})
  string(REGEX MATCH "\\.note\\.GNU-stack[^\n]*" note "${sections}")
  if(NOT note OR note MATCHES " PROGBITS +[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ +[A-Z]*X")
    fail("${object} does not declare a non-executable stack")
  endif()
endforeach()

# Defined global symbols of the dynamic symbol table: the exports and nothing else.
string(REGEX MATCHALL "\n[^\n]*(GLOBAL|WEAK)[^\n]*" entries "${symbols}")
set(defined "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES " UND ")
    string(REGEX MATCH "[^ ]+$" name "${entry}")
    string(REGEX REPLACE "@.*" "" name "${name}")
    list(APPEND defined ${name})
  endif()
endforeach()
exported_names(${EXPORTS_MAP} expected)
expect_same_names("dynamic symbols" "${expected}" "${defined}")

# Unwind information: every function of the module, the assembly thunks among them, lies in
# a frame description entry that begins where the function begins, so that a debugger, a
# profiler or an unwinder stopped at any of its instructions finds the caller.
tool_output(all_symbols ${READELF} -W --syms ${MODULE})
tool_output(frames ${READELF} -W --debug-dump=frames ${MODULE})
string(REGEX MATCHALL "pc=[0-9a-f]+\\.\\.[0-9a-f]+" fdes "${frames}")
foreach(fde IN LISTS fdes)
  string(REGEX MATCH "pc=([0-9a-f]+)\\.\\.([0-9a-f]+)" fde "${fde}")
  math(EXPR begin "0x${CMAKE_MATCH_1}")
  math(EXPR end "0x${CMAKE_MATCH_2}")
  set(fde_end_${begin} ${end})
endforeach()
string(REGEX MATCHALL "\n *[0-9]+: [0-9a-f]+ +(0x[0-9a-f]+|[0-9]+) FUNC [^\n]*" functions "${all_symbols}")
foreach(function IN LISTS functions)
  if(NOT function MATCHES ": ([0-9a-f]+) +(0x[0-9a-f]+|[0-9]+) FUNC +[A-Z]+ +[A-Z]+ +([A-Z]+|[0-9]+) +([^ ]+)")
    fail("unreadable symbol line:${function}")
    continue()
  endif()
  set(name ${CMAKE_MATCH_4})
  # Size 0: the C runtime's start-up pieces, which are no functions of the module's own.
  if(CMAKE_MATCH_3 STREQUAL "UND" OR CMAKE_MATCH_2 STREQUAL "0")
    continue()
  endif()
  set(size ${CMAKE_MATCH_2})
  math(EXPR begin "0x${CMAKE_MATCH_1}")
  math(EXPR end "${begin} + ${size}")
  if(NOT DEFINED fde_end_${begin} OR fde_end_${begin} LESS end)
    fail("no frame description covers ${name}")
  endif()
endforeach()
foreach(thunk ADDCONDC ADDCOND addcond_ GENERIC generic_ zel_empty_slot)
  if(NOT all_symbols MATCHES " ${thunk}\n")
    fail("${thunk} is not among the module's functions: the unwind check would not see it")
  endif()
endforeach()

report_artifact_failures(${MODULE})
