# The routines the guides list by name are the ones the build makes of the table: zelhost's
# served routines (docs/zelhost.md) as its generated declarations say, and the routines
# USE ZELOPEN declares (docs/user-subroutines.md) as the generated module has them. A routine
# added, served or given an interface fails this test until the guide names it.
#   cmake -DGENERATED=<generated folder> -DROOT=<source tree> -P prose_lists.cmake
set(problems "")

# The names in backquotes in text between the phrases after and before, upper-cased.
function(listed_names out text after before)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(names "")
  string(FIND "${text}" "${after}" from)
  string(FIND "${text}" "${before}" to)
  if(from GREATER_EQUAL 0 AND to GREATER from)
    string(LENGTH "${after}" skip)
    math(EXPR from "${from} + ${skip}")
    math(EXPR length "${to} - ${from}")
    string(SUBSTRING "${text}" ${from} ${length} between)
    string(REGEX MATCHALL "`[A-Za-z0-9_]+`" quoted "${between}")
    foreach(q IN LISTS quoted)
      string(REPLACE "`" "" q "${q}")
      string(TOUPPER "${q}" q)
      list(APPEND names ${q})
    endforeach()
    list(SORT names)
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(compare what guide listed built)
  list(SORT built)
  if(NOT listed STREQUAL built)
    string(REPLACE ";" ", " listed "${listed}")
    string(REPLACE ";" ", " built "${built}")
    set(problems "${problems}${guide} lists ${what} as [${listed}], but the build has [${built}]\n" PARENT_SCOPE)
  endif()
endfunction()

# zelhost's served routines.
file(STRINGS "${GENERATED}/zelhost_services.h" served_line REGEX "^// Served ")
string(REGEX REPLACE "^// Served [^:]*: " "" served "${served_line}")
string(REPLACE ", " ";" served "${served}")
file(READ "${ROOT}/docs/zelhost.md" guide)
listed_names(listed "${guide}" "so binding finds them all." "serve the model")
compare("the routines zelhost serves" docs/zelhost.md "${listed}" "${served}")

# The interfaces of USE ZELOPEN.
file(STRINGS "${GENERATED}/zelopen.f90" heads REGEX "^    (character[^ ]* )?(subroutine|function) [a-z0-9_]+\\(")
set(declared "")
foreach(head IN LISTS heads)
  string(REGEX REPLACE ".*(subroutine|function) ([a-z0-9_]+)\\(.*" "\\2" name "${head}")
  string(TOUPPER "${name}" name)
  list(APPEND declared ${name})
endforeach()
file(READ "${ROOT}/docs/user-subroutines.md" guide)
listed_names(listed "${guide}" "argument lists zelopen knows:" "gfortran then refuses a wrong call")
compare("the routines USE ZELOPEN declares" docs/user-subroutines.md "${listed}" "${declared}")

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "the guides name the routines the build serves and declares")
