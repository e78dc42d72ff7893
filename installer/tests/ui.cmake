# The account windows' tests: the server-message window, the sign-in window and the account
# dialogs, offscreen, against the fake account service.
if(NOT TARGET quillon_account_ui)
  return()
endif()

# One program of the three test files (CTest still starts it once per test).
set(ui_test_files)
foreach(name WebViewAlert LoginWindow AccountDialogs)
  list(APPEND ui_test_files ${CMAKE_CURRENT_LIST_DIR}/ui/${name}_test.cpp)
endforeach()
add_executable(ui_tests ${ui_test_files} ${CMAKE_CURRENT_LIST_DIR}/ui/UiTestMain.cpp)
target_include_directories(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/ui)
target_link_libraries(ui_tests PRIVATE quillon_account_ui quillon_fake_account_service
                      foundation_testing Qt6::Test GTest::gtest GTest::gmock)
target_compile_definitions(ui_tests PRIVATE CORVIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(ui_tests
  DISCOVERY_TIMEOUT 60
  # One variable: the test main sets the web engine's sandbox switch and private folders.
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS account_ui TIMEOUT 120)

# The quit timer ends the program: a small program shows a message and is left alone.
add_executable(ui_quit_timer_probe ${CMAKE_CURRENT_LIST_DIR}/ui/QuitTimerProbe.cpp)
target_link_libraries(ui_quit_timer_probe PRIVATE quillon_account_ui foundation_testing)
target_compile_definitions(ui_tests PRIVATE QUIT_TIMER_PROBE="$<TARGET_FILE:ui_quit_timer_probe>")
add_dependencies(ui_tests ui_quit_timer_probe)
