#include "CASRTextDrawing.h"

#include <QPainter>

namespace casr {

void CASRDrawText(QPainter& painter, const QString& text, const QRectF& rect,
                  const CASRTextAttributes& attributes) {
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  // The design space is y-up; text is laid out y-down from the rectangle's top edge.
  painter.translate(rect.left(), rect.bottom());
  painter.scale(1, -1);
  painter.setFont(attributes.font);
  painter.setPen(attributes.color.toQColor());
  painter.drawText(QRectF(0, 0, rect.width(), rect.height()),
                   int(attributes.alignment | Qt::AlignTop) | Qt::TextWordWrap, text);
  painter.restore();
}

}  // namespace casr
