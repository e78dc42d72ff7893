#pragma once
// Paints a lesion's icon (LSRLesionRepresentation) on the 2D liver diagram: a disc in the colour
// of the lesion's diagnostic at the icon's opacity, its border (the colour blended a fifth
// toward black, 2 units wide; a selected icon gets a ring in the selection colour, 4 wide, on the
// disc's own outline), the lesion's number centred in "Helvetica" of the icon's type size in the
// text colour the diagnostic colour calls for, and, while the icon is dragged over no segment,
// the outside badge: a black disc with a white X on the icon's upper-left diagonal.
//
// The painter is in the diagram's design coordinates (y upwards); sizes are design units. A
// drawing rebuilds the icon's frame and disc (setDrawnRect), which its hit test then uses. The
// painter's state is left as it was found. GUI thread (fonts).

#include <QRectF>

#include "foundation/Color.h"

class QPainter;

namespace lsr {

class LSRLesionRepresentation;

struct LSRIconColors {
  // The appearance's selected-text background (light appearance by default).
  n2::Color selection = n2::Color::rgba(179 / 255.0, 215 / 255.0, 1.0, 1.0);
};

class LSRLesionRepresentationPainter {
 public:
  // Draws the icon in the square of its size centred on its centre.
  static void draw(QPainter& painter, LSRLesionRepresentation& icon,
                   const LSRIconColors& colors = {});
  // Draws the icon in `rect`, which becomes its frame.
  static void drawInRect(QPainter& painter, LSRLesionRepresentation& icon, const QRectF& rect,
                         const LSRIconColors& colors = {});
};

}  // namespace lsr
