# Runs each benchmark program with --help, then with an option it does not know, in an empty
# folder (its working folder and temporary folder): --help must print its usage and end well, the
# wrong option end with 2 and the usage; both leave the folder empty.
# Variables: PROGRAMS (a list of programs), WORK (scratch folder in the build tree).
foreach(program ${PROGRAMS})
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK} ${program} --help
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --help failed (${rc}): ${out}${err}")
  endif()
  if(NOT out MATCHES "^[Uu]sage: ")
    message(FATAL_ERROR "${program} --help printed no usage: ${out}${err}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES true ${WORK}/*)
  if(left)
    message(FATAL_ERROR "${program} --help wrote ${left}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK} ${program} --no-such-option
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "[Uu]sage: ")
    message(FATAL_ERROR "${program} --no-such-option ended with ${rc}: ${out}${err}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES true ${WORK}/*)
  if(left)
    message(FATAL_ERROR "${program} --no-such-option wrote ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
