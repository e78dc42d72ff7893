# The account windows' tests: the server-message window, the sign-in window and the account
# dialogs, offscreen, against the fake account service.
if(NOT TARGET quillon_account_ui)
  return()
endif()

set(ACCOUNT_UI_TESTS WebViewAlert LoginWindow AccountDialogs)
foreach(name ${ACCOUNT_UI_TESTS})
  add_executable(ui_${name}_test ${CMAKE_CURRENT_LIST_DIR}/ui/${name}_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/ui/UiTestMain.cpp)
  target_include_directories(ui_${name}_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                             ${CMAKE_CURRENT_LIST_DIR}/ui)
  target_link_libraries(ui_${name}_test PRIVATE quillon_account_ui quillon_fake_account_service
                        foundation_testing Qt6::Test GTest::gtest GTest::gmock)
  target_compile_definitions(ui_${name}_test PRIVATE CORVIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(ui_${name}_test
    DISCOVERY_TIMEOUT 60
    # One variable: the test main sets the web engine's sandbox switch and private folders.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS account_ui TIMEOUT 120)
endforeach()

# The quit timer ends the program: a small program shows a message and is left alone.
add_executable(ui_quit_timer_probe ${CMAKE_CURRENT_LIST_DIR}/ui/QuitTimerProbe.cpp)
target_link_libraries(ui_quit_timer_probe PRIVATE quillon_account_ui foundation_testing)
target_compile_definitions(ui_WebViewAlert_test PRIVATE
                           QUIT_TIMER_PROBE="$<TARGET_FILE:ui_quit_timer_probe>")
add_dependencies(ui_WebViewAlert_test ui_quit_timer_probe)
