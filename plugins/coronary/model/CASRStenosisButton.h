#pragma once
// One of the six small circles shown above the selected lesion's marker: pressing it sets the
// lesion's grade. Drawn in design coordinates.

#include <memory>

#include "CASRButton.h"

namespace casr {

class CASRStenosisButton : public CASRButton {
 public:
  explicit CASRStenosisButton(qint64 stenosis);

  static std::unique_ptr<CASRStenosisButton> buttonWithStenosis(qint64 stenosis);

  qint64 stenosis() const { return m_stenosis; }
  void setStenosis(qint64 stenosis) { m_stenosis = stenosis; }
  // The rectangle of the last drawing; empty until then.
  QRectF frame() const override { return m_frame; }
  void setFrame(const QRectF& frame) { m_frame = frame; }

  // The oval inscribed in the frame (empty while the frame is).
  QPainterPath contourPath() const override;
  // The grade text, in the report language.
  QString name() const override;
  CASRButtonNameLabelAttributes nameLabelAttributes() const override;
  // Nothing while hidden; else the frame becomes `rect`, the oval is filled with the grade
  // colour and outlined (width 2) in half-transparent white, or, under the mouse, in the grade
  // colour at half strength with the hover label above.
  void drawInRect(QPainter& painter, const QRectF& rect) override;

 private:
  qint64 m_stenosis;
  QRectF m_frame;
};

}  // namespace casr
