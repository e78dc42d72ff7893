#pragma once
// The test set-up the plug-ins' tests share: user defaults in a private temporary file for the
// whole program (PrivateDefaultsEnvironment, registered by the plug-in's support header), and per
// test (PluginSettingsTest): the plug-in's own user defaults removed, its bundle set, an English
// (US) locale and the test's log lines; PluginTest adds a scripted alert presenter.

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

namespace kit::testing {

class PrivateDefaultsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    n2::UserDefaults::setStandardStorageForTesting(m_dir->filePath(QStringLiteral("defaults.ini")));
  }
  void TearDown() override { m_dir.reset(); }

 protected:
  // A path in the program's private folder (valid between SetUp and TearDown).
  QString filePath(const QString& name) const { return m_dir->filePath(name); }

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
};

// Per test: the plug-in's own user defaults removed, its bundle set, an English (US) locale, and
// the test's log lines.
class PluginSettingsTest : public ::testing::Test {
 protected:
  // `clearedDefaults`: the user defaults removed before every test; `setBundle`: sets the
  // plug-in's bundle for the test.
  PluginSettingsTest(std::initializer_list<const char*> clearedDefaults,
                     std::function<void()> setBundle)
      : m_clearedDefaults(clearedDefaults), m_setBundle(std::move(setBundle)) {}

  void SetUp() override {
    n2::UserDefaults& defaults = n2::UserDefaults::standard();
    for (const char* key : m_clearedDefaults) defaults.removeObjectForKey(QString::fromLatin1(key));
    m_setBundle();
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

 private:
  std::vector<const char*> m_clearedDefaults;
  std::function<void()> m_setBundle;
  n2::LogSink m_previousSink;
};

// PluginSettingsTest with a scripted alert presenter for the test.
class PluginTest : public PluginSettingsTest {
 protected:
  using PluginSettingsTest::PluginSettingsTest;

  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
};

}  // namespace kit::testing
