// The TAVI tests need a widget application (pictures, fonts, widgets, the web engine) and a
// private home; this main replaces gtest_main for them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "TAVITestSupport.h"

// Qt WebEngine's Chromium frees some objects with a sized delete of another size; that is not
// ours to fix, and AddressSanitizer would stop every rendering test on it.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv) {
  tavitest::setUpProcess();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
