#pragma once
// Shared set-up of the liver diagram tests: an application object (fonts and painting need one),
// the model's test environment (private user defaults, test string tables, scripted alerts, log
// capture), a diagram with its lesion list, a recording stand-in for the 3D view, and points
// inside each segment.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <memory>

#include "LSR3DDiagramAccess.h"
#include "LSRDiagramController.h"
#include "LSRDiagramRenderer.h"
#include "LSRLesion.h"
#include "LSRLesionRepresentation.h"
#include "LSRLesionsArrayController.h"
#include "LSRLiverGeometry.h"
#include "LSRSegment.h"
#include "LiverModelTest.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
using LSRTestApplication = QApplication;
#else
#include <QGuiApplication>
using LSRTestApplication = QGuiApplication;
#endif

namespace lsr::test {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "liver_view_test";
    static char* argv[] = {name, nullptr};
    new LSRTestApplication(argc, argv);
  }
};

inline ::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Stands in for the 3D view: records every highlight it is asked for ("" for a clear).
class Recording3DView : public LSR3DDiagramAccess {
 public:
  Recording3DView() { setCurrent(this); }
  ~Recording3DView() override { clearCurrent(this); }
  void highlightSegmentWithName(const QString& name) override {
    names.append(name.isNull() ? QStringLiteral("") : name);
  }
  QString last() const { return names.isEmpty() ? QStringLiteral("(none)") : names.last(); }
  QStringList names;
};

// A point well inside the segment named `name`: the centre of its number's box, drawn 1 unit up.
inline QPointF pointIn(const QString& name) {
  for (const LSRLiverGeometry::Title& title : LSRLiverGeometry::titles())
    if (title.text == name) return title.rect.translated(0, 1).center();
  return QPointF(-1, -1);
}

// Two points that lie in no segment: beside the figures, and in the view's corner.
inline const QPointF kOutsideLiver(1100, 300);
inline const QPointF kCorner(5, 5);
// The sliver where "8" and "1" overlap.
inline const QPointF kSliver(360, 221.4);

class DiagramTest : public LiverModelTest {
 protected:
  void SetUp() override {
    LiverModelTest::SetUp();
    diagram.setLesionsArrayController(&lesions);
  }

  LSRSegment* segment(const QString& name) const {
    for (LSRSegment* s : diagram.segments())
      if (s->name() == name) return s;
    return nullptr;
  }
  QStringList lit() const {
    QStringList names;
    for (const LSRSegment* s : diagram.segments())
      if (s->state() == LSRSegmentStateHighlighted) names << s->name();
    return names;
  }

  // A listed lesion in segment `name`, its icon at `center` (unplaced by default).
  LSRLesion* place(const QString& name, QPointF center = QPointF(0, 0), float iconSize = 25) {
    std::unique_ptr<LSRLesion> lesion = lesions.newObject();
    lesion->setSegment(segment(name));
    lesion->setIconSize(iconSize);
    lesion->representation()->setCenter(center);
    LSRLesion* raw = lesion.get();
    EXPECT_TRUE(lesions.addObject(lesion));
    return raw;
  }

  // Paints the diagram once at a scale of 1 (records the icons' discs); returns the picture.
  QImage paint() {
    QImage image(1257, 521, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, 521);
    painter.scale(1, -1);
    LSRDiagramRenderer::drawView(painter, QTransform(), diagram, LSRIconColors());
    return image;
  }

  void click(const QPointF& p) {
    diagram.mouseDown(p);
    diagram.mouseUp(p);
  }
  void gesture(const QPointF& from, const QPointF& to) {
    diagram.mouseDown(from);
    diagram.mouseDragged(to);
    diagram.mouseUp(to);
  }

  LSRLesionsArrayController lesions;
  LSRDiagramController diagram;
};

}  // namespace lsr::test
