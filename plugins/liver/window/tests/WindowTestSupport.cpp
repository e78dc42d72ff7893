#include "WindowTestSupport.h"

#include "LSRBundle.h"

// The framework copy under test asks for its plug-in's bundle through this function, which the
// plug-in's entry point defines in the real bundle.
n2::Bundle corviaPluginBundle() {
  return n2::Bundle(lsrtest::resourcesPath());
}

namespace lsrtest {

QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/liver/resources");
}

WindowTest::WindowTest()
    : ReportWindowSettingsTest(
          {"ROIPreferMM", "TandryPreferedLanguageForReports", "LiverStructuredReportWindowPosition",
           "LSRWindowControllerDefaultConclusion"},
          [] { lsr::setPluginBundle(n2::Bundle(resourcesPath())); }) {}

}  // namespace lsrtest
