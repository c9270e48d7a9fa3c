# The number of service routines, wherever the prose gives it, is the table's: a routine added
# to binding/service_table.def fails this test until every guide that counts them says so
# (BENCHMARKS.md, a record of what was measured when, keeps the count it was measured with).
#   cmake -DTABLE=<service_table.def> -DROOT=<source tree> -P prose_counts.cmake
file(STRINGS ${TABLE} entries REGEX "^ZEL_SERVICE\\(")
list(LENGTH entries count)
file(GLOB texts ${ROOT}/README.md ${ROOT}/docs/*.md ${ROOT}/host/model/model-format.md)
set(problems "")
foreach(text IN LISTS texts)
  file(READ ${text} content)
  # A count may be broken over two lines.
  string(REGEX REPLACE "[ \t\r\n]+" " " content "${content}")
  string(REGEX MATCHALL "[0-9]+ (service )?(routines|lookups)" counted "${content}")
  foreach(each IN LISTS counted)
    string(REGEX MATCH "^[0-9]+" number "${each}")
    if(NOT number EQUAL count)
      file(RELATIVE_PATH name ${ROOT} ${text})
      string(APPEND problems "${name} says \"${each}\", but the table holds ${count} routines\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "every count of the routines in the prose is the table's ${count}")
