#pragma once
// Shared set-up of the breast view's tests: the application object (fonts), user defaults in a
// private file, the plug-in's real string tables, an English locale, scripted alerts and a log
// capture per test; a diagram scene (BreastViewScene.h) with helpers for gestures in view
// coordinates.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>
#include <ostream>

#include "BSRBundle.h"
#include "BreastViewScene.h"
#include "foundation/Bundle.h"
#include "foundation/testing/QStringPrinting.h"
#include "kit/testing/PluginTest.h"

namespace bsr::testing {

class ViewEnvironment : public kit::testing::PrivateDefaultsEnvironment {
 public:
  void SetUp() override {
    PrivateDefaultsEnvironment::SetUp();
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "breast-view-tests";
      static char* argv[] = {name, nullptr};
      qputenv("QT_QPA_PLATFORM", "offscreen");
      m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
  }
  void TearDown() override {
    m_app.reset();
    PrivateDefaultsEnvironment::TearDown();
  }

 private:
  std::unique_ptr<QGuiApplication> m_app;
};

inline ::testing::Environment* const kViewEnvironment =
    ::testing::AddGlobalTestEnvironment(new ViewEnvironment);

class ViewTest : public kit::testing::PluginTest {
 protected:
  ViewTest()
      : PluginTest({"ROIPreferMM", "TandryPreferedLanguageForReports"},
                   [] { setPluginBundle(n2::Bundle(QStringLiteral(BSR_RESOURCES_DIR))); }) {}
};

// A design point well inside a segment: of the points of a 1-unit grid inside its outline, the
// one farthest (up to 8 units) from the outline.
inline QPointF interiorPoint(const BSRSegment& segment) {
  const QRectF box = segment.path().boundingRect();
  QPointF best = box.center();
  double bestMargin = -1;
  for (double y = box.top() + 0.5; y < box.bottom(); y += 1) {
    for (double x = box.left() + 0.5; x < box.right(); x += 1) {
      const QPointF p(x, y);
      if (!segment.path().contains(p)) continue;
      double margin = 0;
      for (double r = 1; r <= 8; r += 1) {
        bool inside = true;
        for (const QPointF d : {QPointF(r, 0), QPointF(-r, 0), QPointF(0, r), QPointF(0, -r),
                                QPointF(r, r), QPointF(-r, -r), QPointF(r, -r), QPointF(-r, r)})
          inside = inside && segment.path().contains(p + d);
        if (!inside) break;
        margin = r;
      }
      if (margin > bestMargin) {
        bestMargin = margin;
        best = p;
      }
      if (bestMargin >= 8) return best;
    }
  }
  return best;
}

}  // namespace bsr::testing
