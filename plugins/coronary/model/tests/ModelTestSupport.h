#pragma once
// Shared set-up of the coronary model tests: per-user folders and defaults in a private
// temporary folder, a GUI application for fonts (headless), the plug-in's real string tables,
// an English (US) locale, a scripted alert presenter and the log lines of each test; segments for
// the saved state.

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <QList>
#include <QPainterPath>
#include <vector>

#include "CASRSegment.h"
#include "CASRTexts.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/IsolatedEnvironment.h"

// Widget tests share this set-up; they need the widget application.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using CASRTestApplication = QApplication;
#else
#include <QGuiApplication>
using CASRTestApplication = QGuiApplication;
#endif

namespace casr::test {

inline QString resourcesPath() {
  return QStringLiteral(CORVIA_SOURCE_DIR "/plugins/coronary/resources");
}

class ModelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    n2::testing::isolateProcessEnvironment(m_dir->path());
    static int argc = 1;
    static char name[] = "coronary_model_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new CASRTestApplication(argc, argv);
  }

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
};

inline ::testing::Environment* const kModelEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModelEnvironment);

// Every model test starts from no report language, the real tables and an English locale.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setReportLanguage(QString());
    setPluginBundle(n2::Bundle(resourcesPath()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_previousSink = n2::setLogSink([this](const QString& line) { logLines.append(line); });
  }
  void TearDown() override { n2::setLogSink(m_previousSink); }

  // Sets (or, with a null text, removes) the user default of the report language.
  static void setReportLanguage(const QString& language) {
    const QString key = QStringLiteral("TandryPreferedLanguageForReports");
    if (language.isNull())
      n2::UserDefaults::standard().removeObjectForKey(key);
    else
      n2::UserDefaults::standard().setValue(key, language);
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

// The diagram's 16 segments as the saved state reads them, named "1" to "16" in the diagram's
// order, each an ellipse of its own (owned by the holder).
struct Segments {
  std::vector<std::unique_ptr<CASRSegment>> owned;
  QList<CASRSegment*> list;
};
inline std::unique_ptr<Segments> makeSegments() {
  auto segments = std::make_unique<Segments>();
  for (int n = 1; n <= 16; ++n) {
    auto segment = std::make_unique<CASRSegment>();
    QPainterPath path;
    path.addEllipse(QRectF(40.0 * n, 40.0 * n, 60, 30));
    segment->setPath(path);
    segment->setName(QString::number(n));
    segments->list.append(segment.get());
    segments->owned.push_back(std::move(segment));
  }
  return segments;
}

}  // namespace casr::test
