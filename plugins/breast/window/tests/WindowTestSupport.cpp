#include "WindowTestSupport.h"

#include "BSRBundle.h"

// The framework copy under test asks for its plug-in's bundle through this function, which the
// plug-in's entry point defines in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(bsrtest::resourcesPath());
}

namespace bsrtest {

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/breast/resources");
}

WindowTest::WindowTest()
    : ReportWindowSettingsTest({"ROIPreferMM", "TandryPreferedLanguageForReports", "MammaraWindow",
                                "BSRWindowControllerDefaultConclusion"},
                               [] { bsr::setPluginBundle(n2::Bundle(resourcesPath())); }) {}

}  // namespace bsrtest
