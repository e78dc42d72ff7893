#pragma once
// Fixtures of the liver window tests: a private home (XDG folders, user defaults), the
// plug-in's real resources as its bundle, studies written on the spot into a private database,
// and a capture of log lines.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <ostream>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/StudyFixture.h"
#include "host/testing/TestProcess.h"
#include "kit/testing/PluginTest.h"

namespace lsrtest {

// The private home of the test program (host/testing/TestProcess.h): setUpProcess before the
// application object, processFolder, newDatabase.
using hosttesting::newDatabase;
using hosttesting::processFolder;
using hosttesting::setUpProcess;

// The plug-in's resources folder in the source tree.
QString resourcesPath();

// The host's study fixture with an accession number and physicians.
struct StudySpec : hosttesting::StudySpec {
  StudySpec() {
    accessionNumber = QStringLiteral("ACC-7");
    referringPhysician = QStringLiteral("House^Gregory");
  }
};

// hosttesting::addStudy with this plug-in's study defaults.
inline DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec = {}) {
  return hosttesting::addStudy(db, spec);
}

// Every test starts from absent settings, the real string tables, an English (US) locale, and
// captures the log lines.
class WindowTest : public kit::testing::PluginSettingsTest {
 protected:
  WindowTest();
  bool logged(const QString& text) const { return !logLines.filter(text).isEmpty(); }
  static void setReportLanguage(const QString& language);
};

}  // namespace lsrtest

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
