#pragma once
// A lesion's marker: filled with the grade colour, a white lumen disc that shrinks as the grade
// rises (a "?" for an undetermined grade), the number at its right and the grade text below.

#include <memory>

#include "CASRIndicatorRepresentation.h"

namespace casr {

class CASRLesion;

class CASRLesionRepresentation : public CASRIndicatorRepresentation {
 public:
  explicit CASRLesionRepresentation(CASRLesion* lesion);

  static std::unique_ptr<CASRLesionRepresentation> representationForLesion(CASRLesion* lesion);

  CASRLesion* lesion() const;

  // The share of the marker the lumen disc leaves out: 0.2, 0.5, 0.7, 0.9 for grades 0 to 3,
  // 1 (no disc) for grade 4 and any other value. Grade 5 draws "?" instead.
  static double stenosisFraction(qint64 stenosis);

  n2::Color color() const override;
  n2::Color labelTextColor() const override;
  n2::Color labelBackgroundColor() const override;
  n2::Color labelBorderColor() const override;
  void drawIconInRect(QPainter& painter, const QRectF& rect) override;
};

}  // namespace casr
