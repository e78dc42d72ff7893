#pragma once
// Fixtures of the coronary window tests (ReportWindowTestSupport.h): a private home
// (XDG folders, user defaults), the plug-in's real resources as its bundle, the host's main
// bundle with its string tables, studies written on the spot into a private database, the
// diagram's 16 segments, and a capture of log lines.

#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "framework/testing/ReportWindowTestSupport.h"

namespace casr {
class CASRSegment;
}  // namespace casr

namespace casrtest {

// The shared window test support: the private home, the study, addStudy, the per-test fixture.
using namespace reporttesting;

// Sets up the process before the application object: private XDG folders and user defaults, the
// host's main bundle (marker pattern and the host's own string tables).
inline void setUpProcess() {
  hosttesting::setUpProcess(hosttesting::MainBundle::WithHostStringTables);
}

// The plug-in's resources folder in the source tree.
QString resourcesPath();

// The study of this plug-in's window tests: accession number ACC-42.
struct StudySpec : reporttesting::StudySpec {
  StudySpec() : reporttesting::StudySpec(QStringLiteral("ACC-42")) {}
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

// The plug-in's user defaults cleared and its bundle set before every test.
class WindowTest : public ReportWindowSettingsTest {
 protected:
  WindowTest();
};

}  // namespace casrtest
