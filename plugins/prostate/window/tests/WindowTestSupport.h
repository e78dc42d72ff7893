#pragma once
// Fixtures of the PI-RADS window tests: a private home (XDG folders, user defaults), the
// plug-in's real resources as its bundle, studies written on the spot into a private database,
// the 41 sectors of the map, lesions placed in them, and a capture of log lines.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <ostream>

#include "foundation/Bundle.h"
#include "foundation/Log.h"

#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/StudyFixture.h"

namespace psr {
class PSRLesion;
class PSRSegment;
}  // namespace psr

namespace psrtest {

// Sets up the process before the application object: private XDG folders and user defaults, the
// host's main bundle with the marker pattern, offscreen platform.
void setUpProcess();
// The process's private folder (removed at exit).
QString processFolder();
// The plug-in's resources folder in the source tree (string tables, template, picture).
QString resourcesPath();

// The host's study fixture with an accession number and a referring physician.
struct StudySpec : hosttesting::StudySpec {
  StudySpec() {
    accessionNumber = QStringLiteral("ACC-42");
    referringPhysician = QStringLiteral("House^Gregory");
  }
};

// A new empty database in the process folder, made the active one. Owned by the caller.
DicomDatabase* newDatabase();
// Writes `spec.images` small MR images of a new study and imports them.
DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec = {});

// The 41 sectors of the map in creation order (owned by the returned holder).
struct Sectors {
  std::vector<std::unique_ptr<psr::PSRSegment>> owned;
  QList<psr::PSRSegment*> list;
  // The first sector of `key` at `level` and `side`.
  psr::PSRSegment* find(const QString& key, quint64 level, quint64 side) const;
};
std::unique_ptr<Sectors> makeSectors();

// Every test starts from absent settings, the real string tables, an English (US) locale, and
// captures the log lines.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool logged(const QString& text) const { return !logLines.filter(text).isEmpty(); }
  static void setReportLanguage(const QString& language);

  QStringList logLines;

 private:
  n2::LogSink m_previousSink;
};

}  // namespace psrtest

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
