#pragma once
// A breast diagram without its widget, for the view's tests and benchmarks: the lesion list, the
// diagram's controller fitted to a view of the given size (the framework's fit: uniform scale in
// single precision, centred), lesions placed in named segments, and paintings of the whole view
// into a bitmap as the widget paints it (y-up view coordinates).

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QTransform>
#include <algorithm>

#include "BSRDiagramController.h"
#include "BSRDiagramRenderer.h"
#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BSRLesionsArrayController.h"
#include "BSRSegment.h"

namespace bsr::testing {

// The framework's fit of the 738 x 363 design space into a view of `size`.
inline QTransform fitFor(const QSizeF& size) {
  const QSizeF design = BSRDiagramController::initialSize();
  const float sx = float(size.width() / design.width());
  const float sy = float(size.height() / design.height());
  const float s = std::min(sx, sy);
  QTransform t;
  t.translate(float((size.width() - design.width() * double(s)) / 2),
              float((size.height() - design.height() * double(s)) / 2));
  t.scale(s, s);
  return t;
}

struct DiagramScene {
  BSRLesionsArrayController lesions;
  BSRDiagramController diagram;
  BSRDiagramRenderer renderer;
  QSizeF viewSize;

  explicit DiagramScene(const QSizeF& size = QSizeF(1476, 726)) : viewSize(size) {
    diagram.setLesionsArrayController(&lesions);
    diagram.setTransform(fitFor(size));
  }

  BSRSegment* segment(const QString& name) const {
    for (BSRSegment* s : diagram.segments())
      if (s->name() == name) return s;
    return nullptr;
  }
  // A listed lesion in the named segments ("" for none), numbered by the list, markers unplaced
  // (the next drawing places them at their segments' centres).
  BSRLesion* addLesion(qint64 type, const QString& oblique, const QString& craniocaudal,
                       qint64 characterization = -1) {
    std::unique_ptr<BSRLesion> refused;
    BSRLesion* lesion = lesions.addLesion(refused);
    lesion->setType(type);
    lesion->setCharacterization(characterization);
    lesion->setObliqueSegment(segment(oblique));
    lesion->setCraniocaudalSegment(segment(craniocaudal));
    return lesion;
  }

  QPointF viewPoint(const QPointF& design) const { return diagram.transform().map(design); }
  QPointF designPoint(const QPointF& view) const { return diagram.invertedTransform().map(view); }
  // The view point at the centre of a marker's frame.
  QPointF centreOf(const BSRLesionRepresentation& marker) const {
    return viewPoint(marker.frame().center());
  }

  // Whether a painting that leaves the kept layers to idle time (a first one, painted in one pass)
  // is followed by that idle time, as for a view left alone between paintings. Off, the caller
  // keeps them (keepLayers()).
  bool idle = true;

  // Paints the whole view into `image` (of the view's size), y-up as the widget does.
  void paint(QImage& image) {
    {
      QPainter painter(&image);
      painter.translate(0, image.height());
      painter.scale(1, -1);
      renderer.drawView(painter, QRectF(QPointF(0, 0), viewSize), diagram);
    }
    if (idle && renderer.owesLayers()) keepLayers();
  }
  // What the view's idle time does after a first painting: the kept layers drawn.
  void keepLayers() { renderer.keepLayers(QRectF(QPointF(0, 0), viewSize), diagram); }
  QImage paint() {
    QImage image(viewSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    paint(image);
    return image;
  }
};

}  // namespace bsr::testing
