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
# What reads the service's replies and stored blobs is also in the sanitizer pass.
set(ACCOUNT_INPUT_TESTS
    RegistrationBlock RegistrationTransport HttpExchange SubscriptionsSession SubscriptionsList
    SubscriptionsSync KeyedArchive Gzip)
foreach(name ${ACCOUNT_TESTS})
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
    continue()
  endif()
  set(labels account)
  if(name IN_LIST ACCOUNT_INPUT_TESTS)
    list(APPEND labels input)
  endif()
  corvia_add_gtest(account_${name}_test
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp
                   LIBS quillon_fake_account_service quillon_account foundation_testing
                   LABELS ${labels})
endforeach()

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

if(TARGET account_FakeAccountServiceProgram_test)
  add_dependencies(account_FakeAccountServiceProgram_test corvia-fake-account-service)
  target_compile_definitions(account_FakeAccountServiceProgram_test PRIVATE
                             FAKE_SERVICE_PROGRAM="$<TARGET_FILE:corvia-fake-account-service>")
endif()
