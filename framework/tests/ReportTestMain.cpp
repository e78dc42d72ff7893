// The framework's test programs need an application object (web engine, fonts) and a private
// home; this main replaces gtest_main for them.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "ReportTestSupport.h"

// Qt WebEngine's Chromium frees some objects with a sized delete of another size; that is
// Chromium's business, not ours, and AddressSanitizer would stop every rendering test on it.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv) {
  reporttest::setUpProcess();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
