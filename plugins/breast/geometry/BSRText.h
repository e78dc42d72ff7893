#pragma once
// Text for the breast diagram's drawing, in y-up coordinates: fonts by the names the drawing
// asks for, sized in the units they are drawn in, measuring, and drawing into a rectangle from
// its top edge. One thread at a time; the font substitutions are installed by the first call,
// which the diagram's renderer makes on the GUI thread before it paints on others.

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "foundation/Color.h"

class QPainter;

namespace bsr::text {

// "Helvetica", "HelveticaNeue" or "HelveticaNeue-Bold" at `size` units (a font of Helvetica's
// metrics stands in for them), unhinted so that text scales with the drawing.
QFont font(const QString& name, double size);

// The size the text takes laid out from the line origin, wrapped at `width`.
QSizeF measure(const QString& text, const QFont& font, double width);

// Draws `text` into `rect` (y-up, so its top is rect.bottom()): laid out from the top edge,
// wrapped at its width, aligned horizontally by `alignment`.
void draw(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
          const n2::Color& color, Qt::Alignment alignment);

// Every space replaced by a no-break space, so that the text never wraps.
QString unbreakable(const QString& text);

}  // namespace bsr::text
