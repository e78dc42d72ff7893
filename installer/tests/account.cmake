# The account client's tests and its fake service.

# The fake account service: four HTTP servers on 127.0.0.1 (plain or TLS), scripted per action.
add_library(quillon_fake_account_service STATIC
            ${CMAKE_CURRENT_LIST_DIR}/fake/FakeAccountService.cpp
            ${CMAKE_CURRENT_LIST_DIR}/fake/FakeAccountService.h)
target_include_directories(quillon_fake_account_service PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillon_fake_account_service PUBLIC quillon_account Qt6::Network)
target_compile_definitions(quillon_fake_account_service
                           PRIVATE CORVIA_FAKE_SERVICE_CERT_DIR="${CMAKE_CURRENT_LIST_DIR}/fake")

set(ACCOUNT_TESTS
    RegistrationBlock RegistrationMachine RegistrationTransport HttpExchange
    SubscriptionsSession SubscriptionsList SubscriptionsSync
    KeyedArchive Gzip SSKeychainUtility LibsecretStoreUnavailable FakeAccountServiceProgram)
set(account_test_files)
foreach(name ${ACCOUNT_TESTS})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
    list(APPEND account_test_files ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
  endif()
endforeach()
# What reads the service's replies and stored blobs is also in the sanitizer pass. The test
# without a session bus takes the bus away before anything starts: a program of its own.
corvia_add_test_programs(account_ TESTS ${account_test_files}
  LIBS quillon_fake_account_service quillon_account foundation_testing LABELS account
  INPUT RegistrationBlock RegistrationTransport HttpExchange SubscriptionsSession
        SubscriptionsList SubscriptionsSync KeyedArchive Gzip
  ALONE LibsecretStoreUnavailable)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/LibsecretStore_test.cpp)
# The real Secret Service: a private session bus and keyring for the one test program.
add_executable(account_LibsecretStore_test ${CMAKE_CURRENT_LIST_DIR}/LibsecretStore_test.cpp)
target_link_libraries(account_LibsecretStore_test PRIVATE quillon_fake_account_service
                      quillon_account foundation_testing PkgConfig::LIBSECRET GTest::gtest
                      GTest::gtest_main)
add_test(NAME account_LibsecretStore_test
         COMMAND dbus-run-session -- ${CMAKE_CURRENT_LIST_DIR}/with-secret-service.sh
                 $<TARGET_FILE:account_LibsecretStore_test>)
set_tests_properties(account_LibsecretStore_test PROPERTIES
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
                     LABELS account TIMEOUT 120)
endif()

corvia_test_program(t ${CMAKE_CURRENT_LIST_DIR}/FakeAccountServiceProgram_test.cpp)
if(t)
  add_dependencies(${t} corvia-fake-account-service)
  target_compile_definitions(${t} PRIVATE
                             FAKE_SERVICE_PROGRAM="$<TARGET_FILE:corvia-fake-account-service>")
endif()
