# Runs the corvia program headless on a fresh synthetic study: it must import the study, open a
# viewer, load the test plug-ins, write its screenshot and quit cleanly.
# Variables: CORVIA, SYNTH (programs), WORK (scratch folder in the build tree), PLUGINS.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SYNTH} --out ${WORK}/study --slices 4 --size 64
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "corvia-synth failed (${rc}): ${out}${err}")
endif()
execute_process(COMMAND ${CORVIA} --database ${WORK}/db --import ${WORK}/study
                        --plugins ${PLUGINS} --screenshot ${WORK}/shot.png --demo-rois
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "corvia failed (${rc}): ${out}${err}")
endif()
foreach(expected "--- imported 4 images" "--- viewer ready: 4 images"
                 "--- plug-in loaded: CorviaTestAlpha"
                 "--- plug-in loaded: CorviaTestBeta" "plug-in skipped: ")
  string(FIND "${out}${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${expected}\" in the program's output:\n${out}${err}")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/shot.png)
  message(FATAL_ERROR "no screenshot written")
endif()
if(NOT EXISTS ${WORK}/db/DATABASE)
  message(FATAL_ERROR "no database folder")
endif()
# The program's main bundle: its string table and the report templates' marker pattern.
get_filename_component(program_dir ${CORVIA} DIRECTORY)
foreach(resource en.lproj/Localizable.strings RegExPattern.txt)
  if(NOT EXISTS ${program_dir}/resources/${resource})
    message(FATAL_ERROR "the program's resources lack ${resource}")
  endif()
endforeach()

# A second start on the same folder, with the index file gone as in a database from an older
# build: the import finds the images already there and copies nothing again.
file(GLOB_RECURSE before LIST_DIRECTORIES false ${WORK}/db/DATABASE/*.dcm)
file(GLOB_RECURSE index_files LIST_DIRECTORIES false ${WORK}/db/Index.sqlite*)
file(REMOVE ${index_files})
execute_process(COMMAND ${CORVIA} --database ${WORK}/db --import ${WORK}/study
                        --plugins ${PLUGINS} --screenshot ${WORK}/shot2.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "corvia failed at the second start (${rc}): ${out}${err}")
endif()
string(FIND "${out}${err}" "--- imported 0 images" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the second start imported again:\n${out}${err}")
endif()
file(GLOB_RECURSE after LIST_DIRECTORIES false ${WORK}/db/DATABASE/*.dcm)
list(LENGTH before n_before)
list(LENGTH after n_after)
if(NOT n_before EQUAL n_after)
  message(FATAL_ERROR "the database held ${n_before} files and now ${n_after}")
endif()
