# Compiler settings shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

if(CORVIA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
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
