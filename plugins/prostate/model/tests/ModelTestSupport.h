#pragma once
// Shared test set-up for the PI-RADS model: user defaults in a private temporary file, the
// plug-in's real string tables, an English (US) locale, a scripted alert presenter and a log
// capture per test.

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "PSRBundle.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace psr::test {

inline QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/prostate/resources");
}

class ModelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    n2::UserDefaults::setStandardStorageForTesting(m_dir->filePath(QStringLiteral("defaults.ini")));
  }
  void TearDown() override { m_dir.reset(); }

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
};

inline ::testing::Environment* const kModelEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModelEnvironment);

// Every model test starts from absent settings, the real tables and an English locale.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n2::UserDefaults& defaults = n2::UserDefaults::standard();
    for (const char* key :
         {"ROIPreferMM", "PSRAutoComputePIRADSScore", "TandryPreferedLanguageForReports"})
      defaults.removeObjectForKey(QString::fromLatin1(key));
    setPluginBundle(n2::Bundle(resourcesPath()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_previousSink = n2::setLogSink([this](const QString& line) { logLines.append(line); });
  }
  void TearDown() override {
    n2::setLogSink(m_previousSink);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  static void setDefault(const char* key, const QVariant& value) {
    n2::UserDefaults::standard().setValue(QString::fromLatin1(key), value);
  }

  // Log lines that mention `text`.
  int logLinesMentioning(const QString& text) const {
    int n = 0;
    for (const QString& line : logLines)
      if (line.contains(text)) ++n;
    return n;
  }

  QStringList logLines;
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};

 private:
  n2::LogSink m_previousSink;
};

}  // namespace psr::test
