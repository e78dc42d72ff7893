#pragma once
// Shared set-up of the liver model tests: user defaults in a private temporary file, a plug-in
// bundle with an English and a French table, an English (US) locale, a scripted alert presenter
// and a log capture per test.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "LSRBundle.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace lsr::test {

class LiverModelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    n2::UserDefaults::setStandardStorageForTesting(m_dir->filePath(QStringLiteral("defaults.ini")));
    // The English table is the keys themselves; the French one names a few things.
    QDir(m_dir->path()).mkpath(QStringLiteral("bundle/en.lproj"));
    QDir(m_dir->path()).mkpath(QStringLiteral("bundle/fr.lproj"));
    writeTable("bundle/en.lproj/Localizable.strings", "\"Benign\" = \"Benign\";\n");
    writeTable("bundle/fr.lproj/Localizable.strings",
               "\"Benign\" = \"Bénin\";\n\"Cyst\" = \"Kyste\";\n\"Fat\" = \"Graisse\";\n"
               "\"Wash Out\" = \"Lavage\";\n\"Calcification\" = \"calcification\";\n");
    s_bundlePath = m_dir->filePath(QStringLiteral("bundle"));
  }
  void TearDown() override { m_dir.reset(); }

  static inline QString s_bundlePath;

 private:
  void writeTable(const char* path, const char* text) {
    QFile f(m_dir->filePath(QString::fromLatin1(path)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  std::unique_ptr<QTemporaryDir> m_dir;
};

inline ::testing::Environment* const kLiverModelEnvironment =
    ::testing::AddGlobalTestEnvironment(new LiverModelEnvironment);

// Every test starts from absent settings, the test bundle, an English locale and no alerts.
class LiverModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : {"ROIPreferMM", "TandryPreferedLanguageForReports"}) {
      n2::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
    }
    setPluginBundle(n2::Bundle(LiverModelEnvironment::s_bundlePath));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_previousSink = n2::setLogSink([this](const QString& line) { logLines.append(line); });
  }
  void TearDown() override { n2::setLogSink(m_previousSink); }

  static void setDefault(const char* key, const QVariant& value) {
    n2::UserDefaults::standard().setValue(QString::fromLatin1(key), value);
  }
  static void setMillimeters(bool on) { setDefault("ROIPreferMM", on); }

  int logLinesMentioning(const QString& text) const {
    int n = 0;
    for (const QString& line : logLines) n += line.contains(text) ? 1 : 0;
    return n;
  }

  QStringList logLines;
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};

 private:
  n2::LogSink m_previousSink;
};

}  // namespace lsr::test
