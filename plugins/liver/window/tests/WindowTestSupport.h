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

namespace lsrtest {

// Sets up the process before the application object: private XDG folders and user defaults, the
// host's main bundle with the marker pattern, offscreen platform.
void setUpProcess();
// The process's private folder (removed at exit).
QString processFolder();
// The plug-in's resources folder in the source tree.
QString resourcesPath();

// The host's study fixture with an accession number and physicians.
struct StudySpec : hosttesting::StudySpec {
  StudySpec() {
    accessionNumber = QStringLiteral("ACC-7");
    referringPhysician = QStringLiteral("House^Gregory");
  }
};

// A new empty database in the process folder, made the active one. Owned by the caller.
DicomDatabase* newDatabase();
// Writes `spec.images` small images of a new study and imports them.
DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec = {});

// Every test starts from absent settings, the real string tables, an English (US) locale, and
// captures the log lines.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool logged(const QString& text) const { return !logLines.filter(text).isEmpty(); }
  static void setDefault(const char* key, const QVariant& value);
  static void setReportLanguage(const QString& language);

  QStringList logLines;

 private:
  n2::LogSink m_previousSink;
};

}  // namespace lsrtest

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
