#pragma once
// Test and inspection helpers: the breast diagram drawn the way the diagram view draws it
// (outlines, segments with their state fills, titles, markers, info boxes, buttons), and images
// of it, of the pictograms and of the buttons.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <memory>
#include <vector>

#include "BSRBreastArtwork.h"
#include "BSRBreastGeometry.h"
#include "BSRButton.h"
#include "BSRButtonPainter.h"
#include "BSRLesion.h"
#include "BSRLesionIcons.h"
#include "BSRLesionRepresentationPainter.h"
#include "BSRSegment.h"
#include "kit/testing/Rendering.h"

namespace bsr::testing {

// Maps the y-up design space onto an image `scale` times its size.
inline void applyDesignTransform(QPainter& p, double scale) {
  kit::testing::applyDesignTransform(p, BSRBreastGeometry::kDesignHeight, scale);
}

// The diagram's segments, made the way the view makes them.
struct Segments {
  QObject owner;
  QList<BSRSegment*> oblique, craniocaudal;
  Segments() {
    BSRBreastArtwork::createObliqueSegments(oblique, &owner);
    BSRBreastArtwork::createCraniocaudalSegments(craniocaudal, &owner);
    BSRBreastArtwork::assignNipplePoints(oblique, craniocaudal);
  }
  QList<BSRSegment*> all() const { return oblique + craniocaudal; }
  BSRSegment* named(const QString& name) const {
    for (BSRSegment* s : all())
      if (s->name() == name) return s;
    return nullptr;
  }
};

// The segments as the view strokes and fills them (black at half alpha, width 0.5, then the
// state colour).
inline void drawSegments(QPainter& p, const QList<BSRSegment*>& segments) {
  for (BSRSegment* s : segments) {
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.5), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(s->miterLimit());
    p.strokePath(s->path(), pen);
    p.fillPath(s->path(), s->backgroundColor().toQColor());
  }
}

// Markers of lesions in the view's order: unplaced ones centred in their segment's bounds.
inline void drawLesions(QPainter& p, const std::vector<std::unique_ptr<BSRLesion>>& lesions) {
  auto drawOne = [&](BSRLesion& lesion, BSRSegment* segment, BSRLesionRepresentation& marker) {
    if (!segment) return;
    if (marker.isAtDefaultPosition()) {
      const QRectF box = segment->path().boundingRect();
      BSRLesionRepresentationPainter::drawAtPoint(
          p, marker, {box.x() + (box.width() - 20) / 2, box.y() + (box.height() - 20) / 2});
    } else {
      BSRLesionRepresentationPainter::draw(p, marker);
    }
    Q_UNUSED(lesion);
  };
  for (const auto& l : lesions) {
    drawOne(*l, l->obliqueSegment(), *l->obliqueRepresentation());
    drawOne(*l, l->craniocaudalSegment(), *l->craniocaudalRepresentation());
  }
  // Distance labels over every marker, info boxes over everything.
  for (const auto& l : lesions) {
    if (l->obliqueSegment())
      BSRLesionRepresentationPainter::drawNippleLabel(p, *l->obliqueRepresentation());
    if (l->craniocaudalSegment())
      BSRLesionRepresentationPainter::drawNippleLabel(p, *l->craniocaudalRepresentation());
  }
  for (const auto& l : lesions) {
    if (l->obliqueSegment())
      BSRLesionRepresentationPainter::drawInfo(p, *l->obliqueRepresentation());
    if (l->craniocaudalSegment()) {
      BSRLesionRepresentationPainter::drawInfo(p, *l->craniocaudalRepresentation());
    }
  }
}

inline void drawVertexMarks(QPainter& p, double scale) {
  p.save();
  p.setPen(Qt::NoPen);
  auto mark = [&](const kit::Path& path, const QColor& c, double r) {
    p.setBrush(c);
    for (const kit::Path::Element& e : path.elements())
      if (e.kind != kit::Path::Close) p.drawEllipse(e.p, r / scale, r / scale);
  };
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  mark(g.obliqueOutline(), Qt::red, 3);
  mark(g.craniocaudalOutline(), Qt::red, 3);
  for (const auto* view : {&g.obliqueSegments(), &g.craniocaudalSegments()})
    for (const auto& s : *view) mark(s.path, Qt::blue, 1.6);
  p.restore();
}

}  // namespace bsr::testing
