#pragma once
// Fixtures of the PI-RADS window tests (ReportWindowTestSupport.h): a private home
// (XDG folders, user defaults), the plug-in's real resources as its bundle, studies written on the
// spot into a private database, the 41 sectors of the map, lesions placed in them, and a capture
// of log lines.

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "framework/testing/ReportWindowTestSupport.h"

namespace psr {
class PSRLesion;
class PSRSegment;
}  // namespace psr

namespace psrtest {

// The shared window test support: the private home, the study, addStudy, the per-test fixture.
using namespace reporttesting;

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

// The 41 sectors of the map in creation order (owned by the returned holder).
struct Sectors {
  std::vector<std::unique_ptr<psr::PSRSegment>> owned;
  QList<psr::PSRSegment*> list;
  // The first sector of `key` at `level` and `side`.
  psr::PSRSegment* find(const QString& key, quint64 level, quint64 side) const;
};
std::unique_ptr<Sectors> makeSectors();

// The plug-in's user defaults cleared and its bundle set before every test.
class WindowTest : public ReportWindowSettingsTest {
 protected:
  WindowTest();
};

}  // namespace psrtest
