/*
 * Paints lesion-type and characterization buttons and the name label shown over either while the
 * pointer rests on it. Each drawInRect returns early for a hidden button, then hands off to the
 * lesion representation painter or draws a filled, stroked oval. The label goes through
 * nameLabelRect, which places the box and its text from the button's label attributes, then
 * drawNameAboveRect paints them.
 */
#include "BSRButtonPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "BSRButton.h"
#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BSRLesionRepresentationPainter.h"
#include "BSRText.h"

namespace bsr {

namespace {

// Flat caps and miter joins with a miter limit of 10, shared by the oval's rim and the label's
// border.
QPen pen(const n2::Color& color, double width) {
  QPen p(color.toQColor(), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  p.setMiterLimit(10);
  return p;
}

}  // namespace

void BSRButtonPainter::drawInRect(QPainter& painter, BSRLesionButton& button, const QRectF& rect) {
  if (button.hidden() || !button.lesionRepresentation()) return;
  BSRLesionRepresentation& face = *button.lesionRepresentation();
  // The fade is stored on the button's representation, so it stays set until the next draw changes
  // it.
  face.setOpacity(button.enabled() ? 1.0 : 0.3);
  BSRLesionRepresentationPainter::drawInRect(painter, face, rect);
  if (button.mouseOver()) drawNameAboveRect(painter, button, rect);
}

void BSRButtonPainter::drawInRect(QPainter& painter, BSRCharacterizationButton& button,
                                  const QRectF& rect) {
  if (button.hidden()) return;
  // Recorded before painting and skipped while hidden, so the hit area is the rect of the last
  // visible draw.
  button.setFrame(rect);
  const n2::Color color = BSRLesion::colorForCharacterization(button.characterization());
  QPainterPath oval;
  oval.addEllipse(rect);
  painter.fillPath(oval, color.toQColor());
  n2::Color stroke = n2::Color::white(1, 0.5);
  // The rim is white by default; under the pointer it takes the characterization colour at half
  // alpha, and the label is drawn before the rim.
  if (button.mouseOver()) {
    drawNameAboveRect(painter, button, rect);
    stroke = color.withAlpha(0.5);
  }
  painter.strokePath(oval, pen(stroke, 2));
}

QRectF BSRButtonPainter::nameLabelRect(const BSRButton& button, const QRectF& rect,
                                       QRectF* textRect) {
  const BSRButton::NameLabelAttributes a = button.nameLabelAttributes();
  const QString name = text::unbreakable(button.name());
  // A width limit of a hundred times the rect keeps the unbreakable name on one line.
  const QSizeF size = text::measure(name, text::font(a.fontName, a.fontSize), rect.width() * 100);
  const double width = size.width() + a.textMarginLeft + a.textMarginRight;
  const double height = size.height() + a.textMarginTop + a.textMarginBottom;
  // With y upwards, the rect's top is y + height. For a 20 x 20 rect at the origin, a 30 x 10
  // text, margins of 2 and a gap of 4, the label is 34 x 14 at (-7, 24).
  const QRectF label(rect.x() + rect.width() / 2 - width / 2, rect.y() + rect.height() + a.margin,
                     width, height);
  if (textRect) {
    *textRect = QRectF(label.x() + a.textMarginLeft, label.y() + a.textMarginBottom, size.width(),
                       size.height());
  }
  return label;
}

void BSRButtonPainter::drawNameAboveRect(QPainter& painter, const BSRButton& button,
                                         const QRectF& rect) {
  const BSRButton::NameLabelAttributes a = button.nameLabelAttributes();
  QRectF textRect;
  const QRectF label = nameLabelRect(button, rect, &textRect);
  QPainterPath box;
  box.addRoundedRect(label, 3, 3);
  painter.fillPath(box, a.backgroundColor.toQColor());
  painter.strokePath(box, pen(a.borderColor, 0.5));
  text::draw(painter, text::unbreakable(button.name()), textRect,
             text::font(a.fontName, a.fontSize), a.textColor, a.alignment);
}

}  // namespace bsr
