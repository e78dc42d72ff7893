include(GoogleTest)

# A precompiled header of what nearly every test program includes (GoogleTest and the common
# Qt Core types), built once and reused by every test program (CORVIA_PCH, on with gcc). The
# header holds only what all test programs can include: each links the foundation, so Qt Core.
if(CORVIA_PCH)
  add_library(corvia_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/Empty.cpp)
  target_link_libraries(corvia_test_pch PRIVATE Qt6::Core Qt6::Gui GTest::gtest GTest::gmock)
  corvia_test_code(corvia_test_pch)
  target_precompile_headers(corvia_test_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/TestPch.h)
  corvia_ccache_pch(corvia_test_pch)
endif()

# corvia_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One test executable; its cases are discovered by CTest and run headless.
# The label "input" marks the tests of code that reads outside input (files, archives, replies,
# saved states): the sanitizer build (CORVIA_INPUT_CHECKS_ONLY) builds and runs only those, and
# the target corvia_input_checks builds them with the fuzzers.
function(corvia_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE CORVIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             CORVIA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  corvia_test_code(${name})
  set_property(GLOBAL APPEND PROPERTY CORVIA_TEST_PROGRAMS ${name})
  if(CORVIA_PCH)
    target_precompile_headers(${name} REUSE_FROM corvia_test_pch)
    corvia_ccache_pch(${name})
  endif()
  if("input" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY CORVIA_INPUT_TESTS ${name})
  endif()
  # The headless environment comes in through `cmake -E env` in front of the program: test
  # discovery hands a list-valued ENVIRONMENT property over as separate properties, so only its
  # first entry would reach the test.
  # CORVIA_TEST_SCREEN (WIDTHxHEIGHT), set in a folder before its programs are made: their tests
  # run on a headless screen of that size, for windows tried at a size the default one (800x800)
  # cannot hold.
  set(platform offscreen)
  if(CORVIA_TEST_SCREEN MATCHES "^([0-9]+)x([0-9]+)$")
    set(config ${CMAKE_CURRENT_BINARY_DIR}/${name}_screen.json)
    file(WRITE ${config} "{ \"screens\": [ { \"name\": \"test\", \"x\": 0, \"y\": 0, "
      "\"width\": ${CMAKE_MATCH_1}, \"height\": ${CMAKE_MATCH_2}, \"logicalDpi\": 96, "
      "\"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
    set(platform offscreen:configfile=${config})
  endif()
  # The tests run as on a bare machine whatever terminal starts them: in the C locale (the
  # programs' texts in English unless a test asks for a language), and without the display of
  # a desktop, which the headless platform would otherwise take for its OpenGL (mapping the GL
  # driver's libraries) and the programs the tests start would open their windows on; the 3D
  # pictures (label vtk-render) keep it, they need one.
  set(bare --unset=LANGUAGE LC_ALL=C.UTF-8)
  if(NOT "vtk-render" IN_LIST T_LABELS)
    list(APPEND bare --unset=DISPLAY --unset=WAYLAND_DISPLAY)
  endif()
  list(JOIN bare ";" bare)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;${bare};QT_QPA_PLATFORM=${platform};QTWEBENGINE_DISABLE_SANDBOX=1;ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # The labels are set after discovery by a file of our own: discovery would hand a list of
  # labels over as separate properties (see above), so a test could carry only one.
  if(T_LABELS)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(CONFIGURE OUTPUT ${labels_file} CONTENT
"if(DEFINED ${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${T_LABELS}]==])
endif()
" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()

# corvia_add_test_programs(<prefix> TESTS <file>... LIBS ... LABELS ... [SOURCES ...]
#                          [INPUT <stem>...] [ALONE <stem>...])
# The test files of one folder, built as few programs. A file whose stem (its name without
# "_test") is among INPUT tests code that reads outside input: those make <prefix>input_tests,
# with "input" added to the LABELS (the sanitizer pass builds only them); the others make
# <prefix>tests. A file among ALONE sets up its process in a way the others must not share (its
# environment before main, the application object, a replaced allocator) and stays a program of
# its own, <prefix><file name>. SOURCES (support files, a main) go into every program.
# CTest starts a program once per test, with only that test selected, so tests that share a
# program still each run in a process of their own; what the files of one program must agree on
# is what runs in every process of it: static initialisers, global test environments and main.
# Sharing saves compiling the same headers again for every file (the unity build puts a
# program's sources into one translation unit), linking and test discovery.
# corvia_test_program(<var> <file>) gives the program a test file went into (the file as given
# to TESTS, or relative to the calling folder), for what that file alone needs (libraries,
# definitions, dependencies); empty when the file was not built.
function(corvia_add_test_programs prefix)
  cmake_parse_arguments(G "" "" "TESTS;SOURCES;LIBS;LABELS;INPUT;ALONE" ${ARGN})
  set(plain)
  set(input)
  foreach(src ${G_TESTS})
    get_filename_component(path ${src} ABSOLUTE)
    get_filename_component(n ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${n})
    if(stem IN_LIST G_ALONE)
      set(labels ${G_LABELS})
      if(stem IN_LIST G_INPUT)
        list(APPEND labels input)
      endif()
      corvia_add_gtest(${prefix}${n} SOURCES ${src} ${G_SOURCES} LIBS ${G_LIBS} LABELS ${labels})
      set_property(GLOBAL PROPERTY CORVIA_TEST_PROGRAM_OF_${path} ${prefix}${n})
    elseif(stem IN_LIST G_INPUT)
      list(APPEND input ${src})
      set_property(GLOBAL PROPERTY CORVIA_TEST_PROGRAM_OF_${path} ${prefix}input_tests)
    else()
      list(APPEND plain ${src})
      set_property(GLOBAL PROPERTY CORVIA_TEST_PROGRAM_OF_${path} ${prefix}tests)
    endif()
  endforeach()
  if(plain)
    corvia_add_gtest(${prefix}tests SOURCES ${plain} ${G_SOURCES} LIBS ${G_LIBS}
                     LABELS ${G_LABELS})
  endif()
  if(input)
    corvia_add_gtest(${prefix}input_tests SOURCES ${input} ${G_SOURCES} LIBS ${G_LIBS}
                     LABELS ${G_LABELS} input)
  endif()
endfunction()

function(corvia_test_program var file)
  get_filename_component(path ${file} ABSOLUTE)
  get_property(program GLOBAL PROPERTY CORVIA_TEST_PROGRAM_OF_${path})
  set(${var} ${program} PARENT_SCOPE)
endfunction()

# corvia_test_programs_moc_only_where_needed(): called once every test program is defined. A
# test program's own sources rarely declare a QObject (the code under test is in libraries,
# which have their own moc step), yet many are given AUTOMOC: for those, the moc step and its
# empty compilation are left out. A source that declares one (Q_OBJECT, Q_GADGET, Q_NAMESPACE,
# or includes its .moc), or the header beside it, keeps the step.
function(corvia_test_programs_moc_only_where_needed)
  get_property(programs GLOBAL PROPERTY CORVIA_TEST_PROGRAMS)
  foreach(t ${programs})
    get_target_property(automoc ${t} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(needed OFF)
    foreach(src ${sources})
      get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
      get_filename_component(base ${path} NAME_WE)
      get_filename_component(parent ${path} DIRECTORY)
      foreach(f ${path} ${parent}/${base}.h)
        if(EXISTS ${f})
          file(STRINGS ${f} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \".*\\.moc\"")
          if(hits)
            set(needed ON)
            break()
          endif()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
    elseif(CORVIA_PCH)
      # The file that gathers the moc output no source includes is compiled without the
      # precompiled header: loading it would cost more than the file (often empty: the sources
      # include their moc output).
      get_target_property(autogen_dir ${t} AUTOGEN_BUILD_DIR)
      if(NOT autogen_dir)
        get_target_property(binary_dir ${t} BINARY_DIR)
        set(autogen_dir ${binary_dir}/${t}_autogen)
      endif()
      set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${t}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
