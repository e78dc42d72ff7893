#include "WindowTestSupport.h"

#include "CASRArtwork.h"
#include "CASRSegment.h"
#include "CASRTexts.h"
#include "foundation/UserDefaults.h"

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
    : PluginSettingsTest({"ROIPreferMM", "TandryPreferedLanguageForReports"},
                         [] { casr::setPluginBundle(n2::Bundle(resourcesPath())); }) {}

void WindowTest::setReportLanguage(const QString& language) {
  n2::UserDefaults::standard().setValue(QStringLiteral("TandryPreferedLanguageForReports"),
                                        language);
}

}  // namespace casrtest
