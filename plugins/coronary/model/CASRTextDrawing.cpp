/*
 * Draws text and label boxes in the y-up design space. drawTextTopDown is the single place where
 * the painter is flipped. CASRDrawText clips and wraps text. CASRLabelBoxRect measures the text
 * with no-break spaces, and CASRDrawLabelBox reuses that measurement to place the box and then
 * draws the same unbreakable text inside its margins.
 */
#include "CASRTextDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "CASRFonts.h"

namespace casr {

namespace {

// Text kept on one line: every space becomes a no-break space.
QString unbreakable(const QString& text) {
  QString t = text;
  // replace changes its string in place, so the copy keeps the caller's text untouched.
  return t.replace(QChar(0x20), QChar(0xA0));
}

void drawTextTopDown(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                     const n2::Color& color, int flags) {
  painter.save();
  // The design space is y-up; text is laid out y-down from the rectangle's top edge.
  painter.translate(rect.left(), rect.bottom());
  painter.scale(1, -1);
  painter.setFont(font);
  painter.setPen(color.toQColor());
  painter.drawText(QRectF(0, 0, rect.width(), rect.height()), flags, text);
  painter.restore();
}

}  // namespace

QFont CASRTextAttributes::font(const QPaintDevice* device) const {
  return CASRFont(fontName, fontSize, device);
}

void CASRDrawText(QPainter& painter, const QString& text, const QRectF& rect,
                  const CASRTextAttributes& attributes) {
  painter.save();
  // IntersectClip narrows any clip already set instead of replacing it.
  painter.setClipRect(rect, Qt::IntersectClip);
  drawTextTopDown(painter, text, rect, attributes.font(painter.device()), attributes.color,
                  int(attributes.alignment | Qt::AlignTop) | Qt::TextWordWrap);
  painter.restore();
}

QRectF CASRLabelBoxRect(const QString& text, const QRectF& rect,
                        const CASRTextAttributes& attributes, const CASRLabelMargins& margins,
                        const QPaintDevice* device) {
  const QFont font = attributes.font(device);
  const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
  // Measures within 100 times the rectangle's width so no-break text is not wrapped. A rectangle
  // 30 wide gives a measuring width of 3000.
  const QRectF measured =
      metrics.boundingRect(QRectF(0, 0, 100 * rect.width(), rect.height()),
                           int(Qt::AlignLeft | Qt::AlignTop), unbreakable(text));
  const double width = measured.width() + margins.left + margins.right;
  const double height = measured.height() + margins.top + margins.bottom;
  // The box is centred on the rectangle's middle, with its lower edge at rect.y(). For x 10, width
  // 40, text 20 wide and side margins 4 + 4, the box is 28 wide at x 16.
  return QRectF(rect.x() + rect.width() / 2 - width / 2, rect.y(), width, height);
}

QRectF CASRDrawLabelBox(QPainter& painter, const QString& text, const QRectF& rect,
                        const CASRTextAttributes& attributes, const CASRLabelMargins& margins,
                        const n2::Color& background, const n2::Color& border) {
  const QRectF box = CASRLabelBoxRect(text, rect, attributes, margins, painter.device());
  painter.save();
  QPainterPath rounded;
  rounded.addRoundedRect(box, 3, 3);
  painter.fillPath(rounded, background.toQColor());
  QPen pen(border.toQColor(), 0.5);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.strokePath(rounded, pen);
  // Insets by the left and bottom margins from the lower-left corner, so the top margin ends up
  // above the text.
  const QRectF inner(box.x() + margins.left, box.y() + margins.bottom,
                     box.width() - margins.left - margins.right,
                     box.height() - margins.top - margins.bottom);
  // No wrap flag and the same no-break text as in the measurement, so the text fits the inner
  // rectangle on one line.
  drawTextTopDown(painter, unbreakable(text), inner, attributes.font(painter.device()),
                  attributes.color, int(attributes.alignment | Qt::AlignTop));
  painter.restore();
  return box;
}

}  // namespace casr
