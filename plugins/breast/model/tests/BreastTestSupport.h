#pragma once
// Shared test set-up for the BI-RADS model and drawing: user defaults in a private temporary
// file, a small plug-in bundle made by the test (English keys, a French table), an English
// locale, a scripted alert presenter and a log capture per test; segments for the saved state.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <QList>
#include <QPainterPath>
#include <memory>
#include <vector>

#include "BSRBundle.h"
#include "BSRSegment.h"
#include "foundation/Bundle.h"
#include "kit/testing/PluginTest.h"

namespace bsr::test {

class BreastEnvironment : public kit::testing::PrivateDefaultsEnvironment {
 public:
  void SetUp() override {
    PrivateDefaultsEnvironment::SetUp();
    // A bundle with a French table only: English texts are the keys themselves.
    const QString bundle = filePath(QStringLiteral("Mammara.plugin"));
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
  static inline QString s_bundlePath;
};

inline ::testing::Environment* const kBreastEnvironment =
    ::testing::AddGlobalTestEnvironment(new BreastEnvironment);

// Every test starts from absent settings, the test bundle and an English locale.
class BreastTest : public kit::testing::PluginTest {
 protected:
  BreastTest()
      : PluginTest({"ROIPreferMM", "TandryPreferedLanguageForReports"},
                   [] { setPluginBundle(n2::Bundle(BreastEnvironment::s_bundlePath)); }) {}

  static void useReportLanguage(const char* language) {
    setDefault("TandryPreferedLanguageForReports", QString::fromLatin1(language));
  }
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

// The diagram's segments as the saved state reads them: named as the diagram names them, the
// oblique view "1" to "14", "29" and "30", the craniocaudal one "15" to "28", each a 20 x 20
// square of its own (owned by the holder).
struct Segments {
  std::vector<std::unique_ptr<BSRSegment>> owned;
  QList<BSRSegment*> oblique;
  QList<BSRSegment*> craniocaudal;
  BSRSegment* named(const QString& name) const {
    for (const auto& s : owned)
      if (s->name() == name) return s.get();
    return nullptr;
  }
};
inline std::unique_ptr<Segments> makeSegments() {
  auto segments = std::make_unique<Segments>();
  for (int n = 1; n <= 30; ++n) {
    auto segment = std::make_unique<BSRSegment>();
    QPainterPath square;
    square.addRect(20.0 * n, 400, 20, 20);
    segment->setPath(square);
    segment->setName(QString::number(n));
    (n >= 15 && n <= 28 ? segments->craniocaudal : segments->oblique).append(segment.get());
    segments->owned.push_back(std::move(segment));
  }
  return segments;
}

}  // namespace bsr::test
