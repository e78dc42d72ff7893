#pragma once
// Fixtures of the coronary window tests: a private home (XDG folders, user defaults), the
// plug-in's real resources as its bundle, the host's main bundle with its string tables, studies
// written on the spot into a private database, the diagram's 16 segments, and a capture of log
// lines.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/StudyFixture.h"
#include "host/testing/TestProcess.h"
#include "kit/testing/PluginTest.h"

namespace casr {
class CASRSegment;
}  // namespace casr

namespace casrtest {

// The private home of the test program (host/testing/TestProcess.h): processFolder, newDatabase.
using hosttesting::newDatabase;
using hosttesting::processFolder;

// Sets up the process before the application object: private XDG folders and user defaults, the
// host's main bundle (marker pattern and the host's own string tables).
inline void setUpProcess() {
  hosttesting::setUpProcess(hosttesting::MainBundle::WithHostStringTables);
}
// The plug-in's resources folder in the source tree (string tables, template).
QString resourcesPath();

// The host's study fixture with an accession number and a referring physician.
struct StudySpec : hosttesting::StudySpec {
  StudySpec() {
    accessionNumber = QStringLiteral("ACC-42");
    referringPhysician = QStringLiteral("House^Gregory");
  }
};

// hosttesting::addStudy with this plug-in's study defaults.
inline DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec = {}) {
  return hosttesting::addStudy(db, spec);
}

// The diagram's 16 segments in the diagram's order (owned by the holder).
struct Segments {
  std::vector<std::unique_ptr<casr::CASRSegment>> owned;
  QList<casr::CASRSegment*> list;
};
std::unique_ptr<Segments> makeSegments();

// Every test starts from absent settings, the real string tables, an English (US) locale, and
// captures the log lines.
class WindowTest : public kit::testing::PluginSettingsTest {
 protected:
  WindowTest();
  bool logged(const QString& text) const { return !logLines.filter(text).isEmpty(); }
  static void setReportLanguage(const QString& language);
};

}  // namespace casrtest

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
