#include "WindowTestSupport.h"

#include "CASRArtwork.h"
#include "CASRSegment.h"
#include "CASRTexts.h"

// The framework copy under test asks for its plug-in's bundle through this function, which the
// plug-in's entry point defines in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(casrtest::resourcesPath());
}

namespace casrtest {

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/coronary/resources");
}

std::unique_ptr<Segments> makeSegments() {
  auto segments = std::make_unique<Segments>();
  casr::CASRArtwork::createSegments(segments->list);
  for (casr::CASRSegment* s : segments->list) segments->owned.emplace_back(s);
  return segments;
}

WindowTest::WindowTest()
    : ReportWindowSettingsTest({"ROIPreferMM", "TandryPreferedLanguageForReports"},
                               [] { casr::setPluginBundle(n2::Bundle(resourcesPath())); }) {}

}  // namespace casrtest
