#pragma once
// Paints a lesion's ellipse on the prostate map: filled in the colour of the lesion's score for
// the score type the map shows, bordered (thicker and in the selection colour while selected),
// labelled with the lesion's letter, with four corner anchors while selected, and with a small
// black badge with a white cross while a drag holds it outside every sector.
//
// The painter maps the map's design space (y upwards); everything is in design units. Drawing
// records the rectangle in the representation (frame and contour), which the hit tests and the
// overlap measure then use. Main thread only (fonts).

#include "foundation/Color.h"

class QPainter;

namespace psr {

class PSRLesionRepresentation;

class PSRLesionRepresentationPainter {
 public:
  // Draws at the representation's centre, in its clamped view size.
  static void draw(QPainter& painter, PSRLesionRepresentation& representation, quint64 scoreType);

  // The selection colour of the current appearance (opaque).
  static n2::Color selectionColor();
  // The colour darkened by `level` (0..1) toward black, alpha kept.
  static n2::Color shadow(const n2::Color& color, double level);
};

}  // namespace psr
