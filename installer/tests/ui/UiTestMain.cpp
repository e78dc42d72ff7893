// The account windows' test programs: a private home, the application object with shared
// OpenGL contexts (the web engine wants it before anything else), the installer's strings.
#include "foundation/Bundle.h"
#include "foundation/testing/IsolatedEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// Chromium frees some objects with a sized delete of another size; not ours to mend.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv) {
  QTemporaryDir root;
  n2::testing::isolateProcessEnvironment(root.path());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  n2::Bundle::setMain(n2::Bundle(QStringLiteral(CORVIA_SOURCE_DIR "/installer/resources")));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
