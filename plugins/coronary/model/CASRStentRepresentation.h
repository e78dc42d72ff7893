#pragma once
// A stent's marker: grey, with a white stent mesh; no number and no label.

#include <memory>

#include "CASRIndicatorRepresentation.h"

namespace casr {

class CASRStent;

class CASRStentRepresentation : public CASRIndicatorRepresentation {
 public:
  explicit CASRStentRepresentation(CASRStent* stent);

  static std::unique_ptr<CASRStentRepresentation> representationForStent(CASRStent* stent);

  CASRStent* stent() const;

  // The mesh's rectangle in `rect`: 0.6 g wide and g high, centred, g being the side of the
  // square inscribed in the circle of the rectangle's smaller side.
  static QRectF meshRect(const QRectF& rect);

  void drawIndexInRect(QPainter& painter, const QRectF& rect) override;
  void drawIconInRect(QPainter& painter, const QRectF& rect) override;
  void drawLabelInRect(QPainter& painter, const QRectF& rect) override;
};

}  // namespace casr
