#include "WindowTestSupport.h"

#include "BSRBundle.h"
#include "foundation/UserDefaults.h"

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
    : PluginSettingsTest({"ROIPreferMM", "TandryPreferedLanguageForReports", "MammaraWindow",
                          "BSRWindowControllerDefaultConclusion"},
                         [] { bsr::setPluginBundle(n2::Bundle(resourcesPath())); }) {}

void WindowTest::setReportLanguage(const QString& language) {
  n2::UserDefaults::standard().setValue(QStringLiteral("TandryPreferedLanguageForReports"),
                                        language);
}

}  // namespace bsrtest
