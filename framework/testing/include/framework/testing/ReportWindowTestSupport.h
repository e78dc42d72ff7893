#pragma once
// What every report plug-in's window test support shares: the host's private home of the test
// program (host/testing/TestProcess.h: setUpProcess before the application object,
// processFolder, newDatabase), the study of a report window test (an accession number and a
// referring physician, as the report heads print them), the per-test fixture (the kit's
// PluginSettingsTest, with log lines looked up and the report language set), and readable
// failure messages for Qt strings. A plug-in's tests/WindowTestSupport.h brings them into its own
// namespace (using namespace reporttesting) and adds its resources path, its fixture with its own
// user defaults and bundle, and what else is its own.
//
// Header only (corvia_framework_testing): it uses the host's test support and the kit's, which
// stays free of the host.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <ostream>

#include "foundation/testing/QStringPrinting.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/StudyFixture.h"
#include "host/testing/TestProcess.h"
#include "kit/testing/PluginTest.h"

namespace reporttesting {

using hosttesting::newDatabase;
using hosttesting::processFolder;
using hosttesting::setUpProcess;

// The host's study fixture with an accession number and a referring physician.
struct StudySpec : hosttesting::StudySpec {
  StudySpec(const QString& accession = QStringLiteral("ACC-7")) {
    accessionNumber = accession;
    referringPhysician = QStringLiteral("House^Gregory");
  }
};

// hosttesting::addStudy with the window tests' study defaults.
inline DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec = {}) {
  return hosttesting::addStudy(db, spec);
}

// Every test starts from the plug-in's user defaults absent, its real string tables, an English
// (US) locale, and captures the log lines.
class ReportWindowSettingsTest : public kit::testing::PluginSettingsTest {
 protected:
  using PluginSettingsTest::PluginSettingsTest;
  bool logged(const QString& text) const { return !logLines.filter(text).isEmpty(); }
  // The language of the report (the user default every report plug-in reads).
  static void setReportLanguage(const QString& language) {
    setDefault("TandryPreferedLanguageForReports", language);
  }
};

}  // namespace reporttesting
