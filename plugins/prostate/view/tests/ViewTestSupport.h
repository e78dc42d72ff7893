#pragma once
// Shared set-up for the prostate map view tests: an application object (fonts and painting need
// one), the model's test environment (private user defaults, real string tables, scripted
// alerts), and a map with its lesion list plus helpers to find sectors and points inside them.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <memory>

#include "ModelTestSupport.h"
#include "PSRDiagramController.h"
#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "PSRMapRenderer.h"
#include "PSRSegment.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
using PSRTestApplication = QApplication;
#else
#include <QGuiApplication>
using PSRTestApplication = QGuiApplication;
#endif

namespace psr::test {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "prostate_view_test";
    static char* argv[] = {name, nullptr};
    new PSRTestApplication(argc, argv);
  }
};

inline ::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// The sector of the map with this key, level and side (unique among the 41).
inline PSRSegment* sectorWith(const QList<PSRSegment*>& sectors, const QString& key, quint64 level,
                              quint64 side) {
  for (PSRSegment* s : sectors)
    if (s->key() == key && s->level() == level && s->side() == side) return s;
  return nullptr;
}

// A point of the sector farthest from its outline (within a grid search), and that distance.
inline QPointF deepPoint(const PSRSegment* sector, double* clearance = nullptr) {
  const QPainterPath& path = sector->path();
  const QRectF box = path.boundingRect();
  QPointF best = box.center();
  double bestRadius = -1;
  for (int i = 1; i < 24; ++i)
    for (int j = 1; j < 24; ++j) {
      const QPointF p(box.x() + box.width() * i / 24.0, box.y() + box.height() * j / 24.0);
      if (!path.contains(p)) continue;
      double r = 0.5;
      for (; r < 60; r += 0.5) {
        bool inside = true;
        for (int k = 0; k < 24 && inside; ++k) {
          const double a = k * 2 * M_PI / 24;
          inside = path.contains(p + QPointF(r * std::cos(a), r * std::sin(a)));
        }
        if (!inside) break;
      }
      if (r > bestRadius) {
        bestRadius = r;
        best = p;
      }
    }
  if (clearance) *clearance = bestRadius;
  return best;
}

// A map (identity transform: design and view coordinates agree) with its own lesion list.
class MapTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    lesions = std::make_unique<PSRLesionsArrayController>();
    map = std::make_unique<PSRDiagramController>();
    map->setLesionsArrayController(lesions.get());
  }
  void TearDown() override {
    map.reset();
    lesions.reset();
    ModelTest::TearDown();
  }

  PSRSegment* sector(const char* key, quint64 level, quint64 side) const {
    return sectorWith(map->segments(), QString::fromLatin1(key), level, side);
  }

  // One drawing into a bitmap of the design size, which records every ellipse's geometry.
  QImage draw(const PSRMapColors& colors = PSRMapColors::light()) {
    QImage image(254, 290, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    renderer.drawView(painter, QRectF(0, 0, 254, 290), colors.background, colors, *map);
    painter.end();
    return image;
  }

  // A full gesture: press at `from`, drag in `steps` equal steps by `by`, release.
  void gesture(const QPointF& from, const QPointF& by, Qt::KeyboardModifiers modifiers = {},
               int steps = 1) {
    map->mouseDown(from);
    QPointF previous = from;
    for (int i = 1; i <= steps; ++i) {
      const QPointF at = i == steps ? from + by : from + by * i / steps;
      map->mouseDragged(at, at - previous, modifiers);
      previous = at;
    }
    map->mouseUp(previous);
  }

  std::unique_ptr<PSRLesionsArrayController> lesions;
  std::unique_ptr<PSRDiagramController> map;
  PSRMapRenderer renderer;
};

}  // namespace psr::test
