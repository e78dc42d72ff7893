#pragma once
// Shared test set-up for the PI-RADS model: user defaults in a private temporary file, the
// plug-in's real string tables, an English (US) locale, a scripted alert presenter and a log
// capture per test.

#include "PSRBundle.h"
#include "foundation/Bundle.h"
#include "kit/testing/PluginTest.h"

namespace psr::test {

inline QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/prostate/resources");
}

inline ::testing::Environment* const kModelEnvironment =
    ::testing::AddGlobalTestEnvironment(new kit::testing::PrivateDefaultsEnvironment);

// Every model test starts from absent settings, the real tables and an English locale.
class ModelTest : public kit::testing::PluginTest {
 protected:
  ModelTest()
      : PluginTest({"ROIPreferMM", "PSRAutoComputePIRADSScore", "TandryPreferedLanguageForReports"},
                   [] { setPluginBundle(n2::Bundle(resourcesPath())); }) {}
};

}  // namespace psr::test
