/*
 * Draws one grade-setting circle and builds its hover label, every colour derived from the grade
 * through CASRLesion. drawInRect records the rectangle it draws in, and contourPath builds the hit
 * shape from that recorded frame, so the button has an outline only after it has been drawn once.
 */
#include "CASRStenosisButton.h"

#include <QPainter>

#include "CASRColors.h"
#include "CASRLesion.h"

namespace casr {

CASRStenosisButton::CASRStenosisButton(qint64 stenosis) : m_stenosis(stenosis) {}

std::unique_ptr<CASRStenosisButton> CASRStenosisButton::buttonWithStenosis(qint64 stenosis) {
  return std::make_unique<CASRStenosisButton>(stenosis);
}

QPainterPath CASRStenosisButton::contourPath() const {
  QPainterPath path;
  // Before the first drawing the frame is empty, so the contour is an empty path that contains no
  // point.
  if (!m_frame.isEmpty()) path.addEllipse(m_frame);
  return path;
}

QString CASRStenosisButton::name() const {
  return CASRLesion::stringForStenosis(m_stenosis);
}

CASRButtonNameLabelAttributes CASRStenosisButton::nameLabelAttributes() const {
  // Starts from the base button's label attributes and changes only its colours and margins.
  CASRButtonNameLabelAttributes a = CASRButton::nameLabelAttributes();
  const n2::Color grade = CASRLesion::colorForStenosis(m_stenosis);
  a.text.color = grade.blended(0.7, kBlack);
  a.backgroundColor = grade.blended(0.8, kWhite);
  a.borderColor = grade.withAlpha(1.0);
  a.margin = 6;
  a.textMarginTop = a.textMarginBottom = 2;
  a.textMarginLeft = a.textMarginRight = 4;
  return a;
}

void CASRStenosisButton::drawInRect(QPainter& painter, const QRectF& rect) {
  // A hidden button returns before the frame is updated, so it keeps the frame of its last
  // drawing.
  if (hidden()) return;
  // Recorded before painting so contourPath matches what is on screen.
  m_frame = rect;
  const n2::Color grade = CASRLesion::colorForStenosis(m_stenosis);
  QPainterPath oval;
  oval.addEllipse(rect);
  painter.save();
  painter.fillPath(oval, grade.toQColor());
  n2::Color stroke = kWhite.withAlpha(0.5);
  if (mouseOver()) {
    drawNameAboveRect(painter, rect);
    stroke = grade.withAlpha(0.5);
  }
  QPen pen(stroke.toQColor(), 2.0);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.strokePath(oval, pen);
  painter.restore();
}

}  // namespace casr
