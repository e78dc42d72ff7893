/*
 * Draws the content of a stent's marker. Index and label drawing are left empty, and the icon is a
 * white mesh inside the centred rectangle from meshRect: two upright rails and four stacked cells,
 * each crossed by two diagonals.
 */
#include "CASRStentRepresentation.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "CASRStent.h"

namespace casr {

CASRStentRepresentation::CASRStentRepresentation(CASRStent* stent)
    : CASRIndicatorRepresentation(stent) {}

std::unique_ptr<CASRStentRepresentation> CASRStentRepresentation::representationForStent(
    CASRStent* stent) {
  return std::make_unique<CASRStentRepresentation>(stent);
}

CASRStent* CASRStentRepresentation::stent() const {
  return static_cast<CASRStent*>(indicator());
}

QRectF CASRStentRepresentation::meshRect(const QRectF& rect) {
  const double s = std::min(rect.width(), rect.height());
  // (s/2 + s/2) is s, so g = s / sqrt(2). For a 20 x 30 rectangle, s = 20 and g ≈ 14.14, giving a
  // mesh about 8.49 wide and 14.14 high on the rectangle's centre.
  const double g = (s / 2 + s / 2) / double(1.4142135381698608f);  // sqrt(2) in single precision
  const double w = 0.6 * g, h = 1.0 * g;
  return QRectF(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
}

// Empty override: a stent's marker shows no number.
void CASRStentRepresentation::drawIndexInRect(QPainter&, const QRectF&) {}

// Empty override: a stent's marker shows no label.
void CASRStentRepresentation::drawLabelInRect(QPainter&, const QRectF&) {}

void CASRStentRepresentation::drawIconInRect(QPainter& painter, const QRectF& rect) {
  const QRectF m = meshRect(rect);
  // The height is split into four equal cells, one per loop pass.
  const double cell = m.height() / 4;
  const double left = m.left(), right = m.right(), bottom = m.top();  // y upwards: top() is lowest
  QPainterPath mesh;
  mesh.moveTo(left, bottom);
  mesh.lineTo(left, bottom + m.height());
  mesh.moveTo(right, bottom);
  mesh.lineTo(right, bottom + m.height());
  for (int k = 0; k < 4; ++k) {
    // Each pass draws both diagonals of cell k, from its two lower corners to the opposite corners
    // one cell up, so the cells form a chain of crosses between the rails.
    mesh.moveTo(left, bottom + k * cell);
    mesh.lineTo(right, bottom + (k + 1) * cell);
    mesh.moveTo(right, bottom + k * cell);
    mesh.lineTo(left, bottom + (k + 1) * cell);
  }
  QPen pen(Qt::white, 1.0);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.strokePath(mesh, pen);
}

}  // namespace casr
