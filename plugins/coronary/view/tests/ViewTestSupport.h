#pragma once
// Shared set-up of the coronary view tests: the model's test environment (private folders and
// defaults, real string tables, scripted alerts, log capture), a diagram controller with its own
// two lists, and helpers to place indicators, draw the diagram once and find points.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "CASRDiagramController.h"
#include "CASRDiagramRenderer.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "ModelTestSupport.h"

namespace casr::test {

// A diagram in a view of `viewSize` (the framework's fit) with its own lists.
class DiagramTest : public ModelTest {
 public:
  void SetUp() override {
    ModelTest::SetUp();
    lesions = std::make_unique<CASRLesionsArrayController>();
    stents = std::make_unique<CASRStentsArrayController>();
    diagram = std::make_unique<CASRDiagramController>();
    diagram->setLists(lesions.get(), stents.get());
    setViewSize(QSizeF(921, 508));
  }
  void TearDown() override {
    diagram.reset();
    lesions.reset();
    stents.reset();
    ModelTest::TearDown();
  }

  // The framework's fit of the design space into a view of this size.
  void setViewSize(const QSizeF& size) {
    viewSize = size;
    const float sx = float(size.width() / 921.0), sy = float(size.height() / 508.0);
    const float s = sy > sx ? sx : sy;
    QTransform t;
    t.translate(float((size.width() - 921.0 * double(s)) / 2),
                float((size.height() - 508.0 * double(s)) / 2));
    t.scale(s, s);
    diagram->setTransform(t);
  }

  CASRSegment* segment(int number) const { return diagram->segments().at(number - 1); }

  // A listed lesion (stent) on segment `number`, not yet drawn (default position).
  CASRLesion* addLesion(int number, qint64 stenosis = 5) {
    std::unique_ptr<CASRIndicator> refused;
    auto* lesion = qobject_cast<CASRLesion*>(lesions->add(refused));
    lesion->setStenosis(stenosis);
    lesion->setSegment(segment(number));
    return lesion;
  }
  CASRStent* addStent(int number) {
    std::unique_ptr<CASRIndicator> refused;
    auto* stent = qobject_cast<CASRStent*>(stents->add(refused));
    stent->setSegment(segment(number));
    return stent;
  }

  // One drawing into a bitmap of the view size, as the screen does (buttons included).
  QImage draw(bool drawButtons = true) {
    QImage image(viewSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    renderer.drawView(painter, QRectF(QPointF(0, 0), viewSize), n2::Color::rgba(1, 1, 1, 1),
                      *diagram, drawButtons);
    return image;
  }

  // One drawing by `r` at `ratio` device pixels per view unit, as a high-resolution screen does.
  QImage drawAt(CASRDiagramRenderer& r, int ratio) {
    QImage image((viewSize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.scale(ratio, ratio);
    painter.translate(0, viewSize.height());
    painter.scale(1, -1);
    r.drawView(painter, QRectF(QPointF(0, 0), viewSize), n2::Color::rgba(1, 1, 1, 1), *diagram);
    return image;
  }

  // View point of a design point, and the view point at the centre of a marker.
  QPointF viewPoint(const QPointF& design) const { return diagram->transform().map(design); }
  QPointF centreOf(const CASRIndicator* indicator) const {
    return viewPoint(indicator->representation()->frame().center());
  }

  // The colour at a y-up view point of a drawing.
  static QColor pixel(const QImage& image, const QPointF& viewPoint) {
    return image.pixelColor(int(viewPoint.x()), image.height() - 1 - int(viewPoint.y()));
  }

  QSizeF viewSize;
  std::unique_ptr<CASRLesionsArrayController> lesions;
  std::unique_ptr<CASRStentsArrayController> stents;
  std::unique_ptr<CASRDiagramController> diagram;
  CASRDiagramRenderer renderer;
};

}  // namespace casr::test
