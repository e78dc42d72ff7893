#include "WindowTestSupport.h"

#include "PSRArtwork.h"
#include "PSRBundle.h"
#include "PSRSegment.h"

// The framework copy under test asks for its plug-in's bundle through this function, which the
// plug-in's entry point defines in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(psrtest::resourcesPath());
}

namespace psrtest {

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/prostate/resources");
}

psr::PSRSegment* Sectors::find(const QString& key, quint64 level, quint64 side) const {
  for (psr::PSRSegment* s : list) {
    if (s->key() == key && s->level() == level && s->side() == side) return s;
  }
  return nullptr;
}

std::unique_ptr<Sectors> makeSectors() {
  auto sectors = std::make_unique<Sectors>();
  psr::PSRArtwork::create36Segments(sectors->list);
  for (psr::PSRSegment* s : sectors->list) sectors->owned.emplace_back(s);
  return sectors;
}

WindowTest::WindowTest()
    : ReportWindowSettingsTest({"ROIPreferMM", "PSRAutoComputePIRADSScore",
                                "TandryPreferedLanguageForReports", "PSRWindowFrame"},
                               [] { psr::setPluginBundle(n2::Bundle(resourcesPath())); }) {}

}  // namespace psrtest
