#pragma once
// Text in the y-up design space, and the label box that the markers and buttons draw their
// numbers, icons and captions with.
//
// Rectangles are given by their lower-left corner (y upwards); text is laid out top-down from a
// rectangle's top edge, as the platform's string drawing in a rectangle does. Fonts are made for
// the painter's device, so one unit of type size is one design unit on every device.
//
// Main thread only (fonts); the painter's state is saved and restored.

#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include "foundation/Color.h"

class QPainter;
class QPaintDevice;

namespace casr {

struct CASRTextAttributes {
  QString fontName;  // "Helvetica", "Helvetica-Bold", "HelveticaNeue-Bold"
  double fontSize = 12;
  n2::Color color;
  Qt::Alignment alignment = Qt::AlignLeft;  // horizontal: left or centred

  QFont font(const QPaintDevice* device) const;
};

// Draws `text` in `rect`: the first line at the rectangle's top edge, wrapped at word
// boundaries to its width, clipped to it.
void CASRDrawText(QPainter& painter, const QString& text, const QRectF& rect,
                  const CASRTextAttributes& attributes);

// The label box's inner margins, in the order the callers give them.
struct CASRLabelMargins {
  double top = 0, left = 0, bottom = 0, right = 0;
};

// The box a label takes in `rect`: as large as the text (spaces kept from wrapping) plus the
// margins, centred horizontally on `rect`, its bottom on the rectangle's bottom. The text is
// measured with the font made for `device` (none: the default text resolution).
QRectF CASRLabelBoxRect(const QString& text, const QRectF& rect,
                        const CASRTextAttributes& attributes, const CASRLabelMargins& margins,
                        const QPaintDevice* device = nullptr);

// Draws the label box: a rounded rectangle (radii 3) filled with `background` and outlined in
// `border` (line width 0.5), and the text inside its margins. Returns the box.
QRectF CASRDrawLabelBox(QPainter& painter, const QString& text, const QRectF& rect,
                        const CASRTextAttributes& attributes, const CASRLabelMargins& margins,
                        const n2::Color& background, const n2::Color& border);

}  // namespace casr
