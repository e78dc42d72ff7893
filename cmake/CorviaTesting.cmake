include(GoogleTest)

# corvia_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One test executable; its cases are discovered by CTest and run headless.
function(corvia_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE CORVIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             CORVIA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The headless environment comes in through `cmake -E env` in front of the program: test
  # discovery hands a list-valued ENVIRONMENT property over as separate properties, so only its
  # first entry would reach the test.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}")
endfunction()
