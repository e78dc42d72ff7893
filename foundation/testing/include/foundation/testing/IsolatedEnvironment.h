#pragma once
// For test programs only: points every per-user location of the process (XDG folders, the
// runtime folder, the standard user defaults) into `root`, so a test never reads or writes the
// real user's data, and sets the headless platform and the web engine's sandbox switch.
// Call once, before the application object is made.

#include <QDir>
#include <QFile>
#include <QString>

#include "foundation/UserDefaults.h"

namespace n2::testing {

inline void isolateProcessEnvironment(const QString& root) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
  QDir().mkpath(root + "/runtime");
  QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  UserDefaults::setStandardStorageForTesting(root + "/defaults.ini");
}

}  // namespace n2::testing
