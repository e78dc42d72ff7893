# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# corvia_ccache_pch(<target>): lets ccache keep the compilations of a target that uses a
# precompiled header, which it otherwise refuses ("could not use precompiled header"). It must be
# told to be sloppy about what it cannot see through the header: macros defined before it (none:
# CMake includes it first, with -include), __DATE__ and __TIME__ (used by no such target) and the
# times of include files (the header is made in the same build, just before its users); gcc must
# name the header in its preprocessed output (-fpch-preprocess, which only the preprocessing
# run ccache makes reads). The setting goes with the launcher, for these targets alone: a user's
# own ccache settings stay as they are for everything else.
function(corvia_ccache_pch target)
  if(NOT CCACHE_PROGRAM)
    return()
  endif()
  set(launcher env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set_target_properties(${target} PROPERTIES C_COMPILER_LAUNCHER "${launcher}"
                                             CXX_COMPILER_LAUNCHER "${launcher}")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

add_compile_options(-Wall -Wextra)
# A unity build includes each source into one file, and GCC then warns of every class that
# derives from one in an anonymous namespace (a test fixture's tests): the warning is meant for
# headers, which a source so included is not.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

# How much debug information the build writes: "full" (what the build type says), "lines" (line
# tables only: stack traces with file and line, at a fraction of the cost) or "none". The test
# script builds with less: it compiles everything cold and never opens a debugger.
set(CORVIA_DEBUG_INFO "full" CACHE STRING "Debug information: full, lines or none")
set_property(CACHE CORVIA_DEBUG_INFO PROPERTY STRINGS full lines none)
if(CORVIA_DEBUG_INFO STREQUAL "lines")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
elseif(CORVIA_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(NOT CORVIA_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "CORVIA_DEBUG_INFO must be full, lines or none (not ${CORVIA_DEBUG_INFO})")
endif()

# Precompiled headers for the test programs. With gcc only: it uses a precompiled header whose
# macros differ from the program's own (the test programs link different Qt modules) when those
# macros do not touch the header; clang refuses any difference.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(CORVIA_PCH "Precompile shared headers (test programs, Qt libraries)" ON)
else()
  set(CORVIA_PCH OFF)
endif()

# Each Qt library's own precompiled header (corvia_qt_pch) is built with that library's flags, so
# it suits clang as well.
option(CORVIA_QT_PCH "Precompile the Qt headers of the host library and the plug-ins' objects" ON)

# Test code (the test programs and the plug-ins' test libraries) may be compiled without
# optimisation: the code under test keeps the build type's level, and test code, mostly
# expanded test macros and fixtures, compiles in about half the time. The test script does so.
option(CORVIA_OPTIMIZE_TESTS "Compile test code with the build type's optimisation" ON)

# corvia_test_code(<target>): marks a target as test code (see CORVIA_OPTIMIZE_TESTS).
function(corvia_test_code target)
  if(NOT CORVIA_OPTIMIZE_TESTS)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# corvia_qt_pch(<target>): precompiles the Qt and standard headers that a Qt library's sources
# share, for that target alone (its own flags and definitions, so nothing can differ).
# Not in a unity build: a library is then one translation unit, which reads the headers once
# anyway, and precompiling them would only add a compilation.
function(corvia_qt_pch target)
  if(CORVIA_QT_PCH AND NOT CMAKE_UNITY_BUILD)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/QtPch.h)
    corvia_ccache_pch(${target})
  endif()
endfunction()

if(CORVIA_SANITIZE)
  # -O1, the usual level for the sanitizers: reports stay exact and the build is much cheaper.
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CORVIA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "CORVIA_FUZZ needs clang (configure with CC=clang CXX=clang++)")
endif()
if(CORVIA_FUZZ AND CORVIA_SANITIZE)
  # Coverage feedback for the fuzzers comes from the libraries' own code, not only from the
  # fuzzer's file; the sanitizer runtime supplies the coverage hooks to every other program.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# corvia_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target, built only with CORVIA_FUZZ.
# Each fuzzer is registered in CORVIA_FUZZERS so scripts/fuzz.sh can run them all.
function(corvia_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT CORVIA_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY CORVIA_FUZZERS ${name})
endfunction()
