#pragma once
// Fixtures of the BI-RADS window tests (ReportWindowTestSupport.h): a private home
// (XDG folders, user defaults), the plug-in's real resources as its bundle, studies written on the
// spot into a private database, and a capture of log lines.

#include <QString>

#include "framework/testing/ReportWindowTestSupport.h"

namespace bsrtest {

// The shared window test support: the private home, the study, addStudy, the per-test fixture.
using namespace reporttesting;

// The plug-in's resources folder in the source tree.
QString resourcesPath();

// The plug-in's user defaults cleared and its bundle set before every test.
class WindowTest : public ReportWindowSettingsTest {
 protected:
  WindowTest();
};

}  // namespace bsrtest
