# Plug-in bundles for the corvia host.
#
# corvia_add_plugin(<Name> SOURCES ... [RESOURCES_DIR dir] [LIBS ...] [OUTPUT_DIR dir]
#                   [EXPORTS symbol...])
#
# Builds a MODULE library "<Name>.so" into "<OUTPUT_DIR>/<Name>.plugin/" (default
# ${CMAKE_BINARY_DIR}/plugins, where the host looks) and copies the contents of RESOURCES_DIR
# (string tables in <lang>.lproj/, templates, pictures) next to it at every build.
#
# Every plug-in links the host library `corviahost` (one copy of the host types per process) and
# is compiled with hidden visibility; its link exports the entry point declared with
# CORVIA_PLUGIN_ENTRY and nothing else (CorviaPluginExports.map), so two plug-ins with classes of
# the same name never bind to each other's code. Libraries linked into a plug-in (a plug-in's
# model, the kit) are built hidden as well. The test <Name>.ExportsItsEntryOnly holds it.
# A bundle that must offer C functions of its own to the host lists them under EXPORTS (each
# defined with default visibility): its link then exports the entry and exactly those, from a
# version script made for it, and the test <Name>.ExportsItsEntryAndListedSymbolsOnly holds it.
# The target is named <Name>; the bundle folder is in the target property CORVIA_BUNDLE_DIR.
#
# A plug-in built into the default folder is one the program lists: it is also installed by the
# install component "payload" (the installer's "Corvia Prime.app") to plugins/<Name>.plugin/,
# with the RPATH $ORIGIN/../.. that finds the host library at the top of the bundle. Test
# plug-ins, built into folders of their own, are in no payload.
set(CORVIA_PLUGIN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/CorviaPluginExports.map)
set(CORVIA_CHECK_SYMBOLS ${CMAKE_CURRENT_LIST_DIR}/CheckSymbols.cmake)

# corvia_add_symbol_check(<test name> <target> FORBIDDEN <regex>...): a test that the target's
# file makes no undefined reference matching any of the patterns (a model that must not call a
# view or read the GUI palette).
function(corvia_add_symbol_check test target)
  cmake_parse_arguments(C "" "" "FORBIDDEN" ${ARGN})
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -DMODE=FORBIDDEN -DFILE=$<TARGET_FILE:${target}>
                                "-DPATTERNS=${C_FORBIDDEN}" -P ${CORVIA_CHECK_SYMBOLS})
  set_tests_properties(${test} PROPERTIES LABELS layering)
endfunction()

# corvia_add_include_check(<test name> DIRS <folder>... FORBIDDEN <regex>...): a test that no C++
# file under the folders includes a header whose written path matches a pattern (the kit, which
# never reaches the host).
set(CORVIA_CHECK_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)
function(corvia_add_include_check test)
  cmake_parse_arguments(C "" "" "DIRS;FORBIDDEN" ${ARGN})
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -DMODE=FORBIDDEN "-DDIRS=${C_DIRS}"
                                "-DPATTERNS=${C_FORBIDDEN}" -P ${CORVIA_CHECK_INCLUDES})
  set_tests_properties(${test} PROPERTIES LABELS layering)
endfunction()

# corvia_add_room_check(<test name> BASE <folder> ROOMS <room>... [ALLOWED <from>:<to>...]): a
# test that the rooms of a library (the subfolders of BASE, named from the ground up) include
# only headers of their own room and of the rooms below, and of a room above only where ALLOWED
# names the pair.
function(corvia_add_room_check test)
  cmake_parse_arguments(C "" "BASE" "ROOMS;ALLOWED" ${ARGN})
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -DMODE=ROOMS -DBASE=${C_BASE} "-DROOMS=${C_ROOMS}"
                                "-DALLOWED=${C_ALLOWED}" -P ${CORVIA_CHECK_INCLUDES})
  set_tests_properties(${test} PROPERTIES LABELS layering)
endfunction()

function(corvia_add_plugin name)
  cmake_parse_arguments(P "" "RESOURCES_DIR;OUTPUT_DIR" "SOURCES;LIBS;EXPORTS" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "corvia_add_plugin(${name}): SOURCES is required")
  endif()
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR ${CMAKE_BINARY_DIR}/plugins)
  endif()
  set(bundle_dir ${P_OUTPUT_DIR}/${name}.plugin)
  get_filename_component(output_dir ${P_OUTPUT_DIR} ABSOLUTE)
  set(in_payload OFF)
  if(output_dir STREQUAL "${CMAKE_BINARY_DIR}/plugins")
    set(in_payload ON)
  endif()

  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE corviahost ${P_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${bundle_dir}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    AUTOMOC ON
    AUTOUIC ON
    AUTORCC ON
    CORVIA_BUNDLE_DIR ${bundle_dir})
  # A plug-in must resolve every symbol at build time: the host loads it with RTLD_NOW. Not under
  # the sanitizers: their runtime lives in the executable, so a module leaves its hooks open.
  if(NOT CORVIA_SANITIZE AND NOT CORVIA_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set(exports_map ${CORVIA_PLUGIN_EXPORTS_MAP})
  set(exports_test ${name}.ExportsItsEntryOnly)
  if(P_EXPORTS)
    # The shared map with the listed symbols beside the entry.
    set(exports_map ${CMAKE_CURRENT_BINARY_DIR}/${name}Exports.map)
    file(READ ${CORVIA_PLUGIN_EXPORTS_MAP} map_text)
    list(JOIN P_EXPORTS ";\n    " listed)
    string(REPLACE "corvia_plugin_entry;" "corvia_plugin_entry;\n    ${listed};" map_text
                   "${map_text}")
    file(CONFIGURE OUTPUT ${exports_map} CONTENT "${map_text}" @ONLY)
    set(exports_test ${name}.ExportsItsEntryAndListedSymbolsOnly)
  endif()
  target_link_options(${name} PRIVATE "LINKER:--version-script=${exports_map}")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports_map})
  set(allowed corvia_plugin_entry ${P_EXPORTS})
  list(JOIN allowed "$<SEMICOLON>" allowed_arg)
  add_test(NAME ${exports_test}
           COMMAND ${CMAKE_COMMAND} -DMODE=EXPORTS -DFILE=$<TARGET_FILE:${name}>
                   "-DALLOWED=${allowed_arg}" -P ${CORVIA_CHECK_SYMBOLS})
  set_tests_properties(${exports_test} PROPERTIES LABELS plugins)

  if(P_RESOURCES_DIR)
    get_filename_component(res_dir ${P_RESOURCES_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE res_files CONFIGURE_DEPENDS ${res_dir}/*)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_dir}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${res_dir} ${bundle_dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${res_files}
      COMMENT "Copying resources of plug-in ${name}")
    add_custom_target(${name}_resources DEPENDS ${stamp})
    add_dependencies(${name} ${name}_resources)
  endif()

  if(in_payload)
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
    install(TARGETS ${name} LIBRARY DESTINATION plugins/${name}.plugin
            COMPONENT payload EXCLUDE_FROM_ALL)
    set_property(GLOBAL APPEND PROPERTY CORVIA_PAYLOAD_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY CORVIA_PAYLOAD_PLUGINS ${name})
    # The payload is made again when these rules change.
    set_property(GLOBAL APPEND PROPERTY CORVIA_PAYLOAD_FILES
                 ${CMAKE_CURRENT_BINARY_DIR}/cmake_install.cmake)
    if(P_RESOURCES_DIR)
      install(DIRECTORY ${res_dir}/ DESTINATION plugins/${name}.plugin
              COMPONENT payload EXCLUDE_FROM_ALL)
      set_property(GLOBAL APPEND PROPERTY CORVIA_PAYLOAD_FILES ${res_files})
    endif()
  endif()
endfunction()
