/*
 * Draws a lesion's marker from its grade: the grade colour, label colours derived from it, and an
 * icon whose white lumen disc narrows as the grade rises.
 */
#include "CASRLesionRepresentation.h"

#include <QPainter>
#include <QPainterPath>

#include "CASRColors.h"
#include "CASRLesion.h"

namespace casr {

CASRLesionRepresentation::CASRLesionRepresentation(CASRLesion* lesion)
    : CASRIndicatorRepresentation(lesion) {}

std::unique_ptr<CASRLesionRepresentation> CASRLesionRepresentation::representationForLesion(
    CASRLesion* lesion) {
  return std::make_unique<CASRLesionRepresentation>(lesion);
}

CASRLesion* CASRLesionRepresentation::lesion() const {
  return static_cast<CASRLesion*>(indicator());
}

double CASRLesionRepresentation::stenosisFraction(qint64 stenosis) {
  switch (stenosis) {
    case 0:
      return 0.2;  // inside its band of 1-24 %
    case 1:
      return 0.5;
    case 2:
      return 0.7;
    case 3:
      return 0.9;
    default:
      return 1.0;
  }
}

n2::Color CASRLesionRepresentation::color() const {
  // Without a lesion, -1 yields the default grey.
  return CASRLesion::colorForStenosis(lesion() ? lesion()->stenosis() : -1);
}

n2::Color CASRLesionRepresentation::labelTextColor() const {
  // All three label colours derive from color(), so they follow a change of grade.
  return color().blended(0.7, kBlack);
}

n2::Color CASRLesionRepresentation::labelBackgroundColor() const {
  return color().blended(0.8, kWhite);
}

n2::Color CASRLesionRepresentation::labelBorderColor() const {
  return color().withAlpha(1.0);
}

void CASRLesionRepresentation::drawIconInRect(QPainter& painter, const QRectF& rect) {
  const qint64 stenosis = lesion() ? lesion()->stenosis() : -1;
  if (stenosis == CASRLesion::kUndeterminedStenosis) {
    drawIconString(painter, QStringLiteral("?"), rect);
    return;
  }
  // The disc's diameter is the width the grade's fraction leaves. For example, a rect 20 wide at
  // grade 1 gives d = 10, centred. Grade 4 and unknown grades give 0 and no disc, leaving the
  // grade colour alone.
  const double d = (1 - stenosisFraction(stenosis)) * rect.width();
  if (d <= 0) return;
  QPainterPath disc;
  disc.addEllipse(
      QRectF(rect.x() + (rect.width() - d) / 2, rect.y() + (rect.height() - d) / 2, d, d));
  painter.fillPath(disc, QColor(Qt::white));
}

}  // namespace casr
