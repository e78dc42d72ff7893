#pragma once
// Shared test set-up for the BI-RADS model and drawing: user defaults in a private temporary
// file, a small plug-in bundle made by the test (English keys, a French table), an English
// locale, a scripted alert presenter and a log capture per test.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "BSRBundle.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace bsr::test {

class BreastEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    n2::UserDefaults::setStandardStorageForTesting(m_dir->filePath(QStringLiteral("defaults.ini")));
    // A bundle with a French table only: English texts are the keys themselves.
    const QString bundle = m_dir->filePath(QStringLiteral("Mammara.plugin"));
    QDir().mkpath(bundle + QStringLiteral("/fr.lproj"));
    QFile table(bundle + QStringLiteral("/fr.lproj/Localizable.strings"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(
        "\"Spiculated\" = \"Spicul\\U00e9e\";\n"
        "\"Highly Suspect\" = \"Tr\\U00e8s suspect\";\n"
        "\"Oblique\" = \"Oblique (fr)\";\n"
        "\"Right\" = \"Droit\";\n"
        "\"Index\" = \"Num\\U00e9ro\";\n"
        "\"Limited to %d lesions\" = \"Limit\\U00e9 \\U00e0 %d l\\U00e9sions\";\n");
    s_bundlePath = bundle;
  }
  void TearDown() override { m_dir.reset(); }

  static inline QString s_bundlePath;

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
};

inline ::testing::Environment* const kBreastEnvironment =
    ::testing::AddGlobalTestEnvironment(new BreastEnvironment);

// Every test starts from absent settings, the test bundle and an English locale.
class BreastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n2::UserDefaults& defaults = n2::UserDefaults::standard();
    for (const char* key : {"ROIPreferMM", "TandryPreferedLanguageForReports"})
      defaults.removeObjectForKey(QString::fromLatin1(key));
    setPluginBundle(n2::Bundle(BreastEnvironment::s_bundlePath));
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
  static void useReportLanguage(const char* language) {
    setDefault("TandryPreferedLanguageForReports", QString::fromLatin1(language));
  }

  QStringList logLines;
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};

 private:
  n2::LogSink m_previousSink;
};

// Drawing tests need the application object (fonts).
inline QGuiApplication& guiApplication() {
  static int argc = 1;
  static char name[] = "breast-tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      return existing;
    }
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

}  // namespace bsr::test
