#pragma once
// Text in the y-up design space: laid out top-down from the top edge of a rectangle given with
// its lower-left corner, as the platform's string drawing in a rectangle does.
//
// Main thread only; the painter's state is saved and restored.

#include <QFont>
#include <QRectF>
#include <QString>

#include "foundation/Color.h"

class QPainter;

namespace casr {

struct CASRTextAttributes {
  QFont font;
  n2::Color color;
  Qt::Alignment alignment = Qt::AlignLeft;  // horizontal: left or centred
};

// Draws `text` in `rect` (y-up): the first line at the rectangle's top edge, wrapped at word
// boundaries to its width, clipped to it.
void CASRDrawText(QPainter& painter, const QString& text, const QRectF& rect,
                  const CASRTextAttributes& attributes);

}  // namespace casr
