# Symbol checks run as tests (cmake -P):
#
#   -DMODE=EXPORTS -DFILE=<shared object> -DALLOWED=<name;...>
#       the defined dynamic symbols (nm -D --defined-only) that another object can bind to are
#       exactly ALLOWED. Local entries of the dynamic table (nm's lower-case types other than
#       u, v and w; some linkers keep a few there) bind to nothing and are left out;
#   -DMODE=FORBIDDEN -DFILE=<archive or object> -DPATTERNS=<regex;...>
#       no undefined reference of FILE (nm -C --undefined-only) matches a pattern: the library
#       does not call into what the patterns name.
#
# Prints what it found and fails with a message naming each offending symbol.
find_program(NM nm REQUIRED)
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "no such file: ${FILE}")
endif()

if(MODE STREQUAL "EXPORTS")
  execute_process(COMMAND ${NM} -D --defined-only --format=posix "${FILE}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${FILE}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  set(found)
  foreach(line ${lines})
    # posix format: "<name> <type> <value> <size>"
    if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
      set(name ${CMAKE_MATCH_1})
      set(type ${CMAKE_MATCH_2})
      if(type MATCHES "^[A-Zuvw]$")
        list(APPEND found ${name})
      endif()
    endif()
  endforeach()
  list(SORT found)
  set(expected ${ALLOWED})
  list(SORT expected)
  if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " shown "${found}")
    message(FATAL_ERROR "${FILE} exports\n  ${shown}\nexpected only: ${ALLOWED}")
  endif()
  message(STATUS "${FILE} exports only: ${found}")
elseif(MODE STREQUAL "FORBIDDEN")
  execute_process(COMMAND ${NM} -C --undefined-only "${FILE}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${FILE}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  set(bad)
  foreach(line ${lines})
    foreach(pattern ${PATTERNS})
      if(line MATCHES "${pattern}")
        string(STRIP "${line}" line)
        list(APPEND bad "${line}")
      endif()
    endforeach()
  endforeach()
  if(bad)
    list(REMOVE_DUPLICATES bad)
    string(REPLACE ";" "\n  " shown "${bad}")
    message(FATAL_ERROR "${FILE} refers to what it must not use:\n  ${shown}")
  endif()
  message(STATUS "${FILE}: none of ${PATTERNS}")
else()
  message(FATAL_ERROR "MODE must be EXPORTS or FORBIDDEN")
endif()
