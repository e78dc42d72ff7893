#pragma once
// Shared set-up of the liver model tests: user defaults in a private temporary file, a plug-in
// bundle with an English and a French table, an English (US) locale, a scripted alert presenter
// and a log capture per test; segments for the saved state.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <QList>
#include <QPainterPath>
#include <vector>

#include "LSRBundle.h"
#include "LSRSegment.h"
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

// The diagram's nine segments as the saved state reads them, named as the diagram names them,
// each a 100 x 100 square of its own around the design space's left half (owned by the holder).
struct Segments {
  std::vector<std::unique_ptr<LSRSegment>> owned;
  QList<LSRSegment*> list;
  LSRSegment* named(const QString& name) const {
    for (LSRSegment* s : list)
      if (s->name() == name) return s;
    return nullptr;
  }
};
inline std::unique_ptr<Segments> makeSegments() {
  auto segments = std::make_unique<Segments>();
  qreal x = 0;
  for (const char* name : {"2", "8", "1", "7", "4a", "5", "3", "6", "4b"}) {
    auto segment = std::make_unique<LSRSegment>();
    QPainterPath square;
    square.addRect(x, 0, 100, 100);
    x += 120;
    segment->setPath(square);
    segment->setName(QString::fromLatin1(name));
    segments->list.append(segment.get());
    segments->owned.push_back(std::move(segment));
  }
  return segments;
}

}  // namespace lsr::test
