#pragma once
// Paints a lesion's marker: a disc in the colour of the lesion's characterization with the white
// pictogram of its type and its number in a badge, the line to the nipple of its view, the outside
// sign while it is dragged where it cannot land; and, as passes of their own that the diagram
// draws over all the markers, the distance label on the nipple line and the info box while the
// pointer rests on the marker.
//
// Painting happens in the coordinates the caller has set up (y upwards): the diagram's design
// space for the markers of lesions, the view's own for the lesion-type buttons. Every drawing
// records its rectangle in the marker (frame and contour), which places the marker and gives its
// hit region. The painter's state is left as it was found. On the painter's thread (the diagram's
// renderer paints kept markers on threads of Qt's pool while the GUI thread waits).

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <limits>

class QPainter;

namespace bsr {

class BSRLesionRepresentation;

class BSRLesionRepresentationPainter {
 public:
  // The marker at its frame's origin, at the marker size (20 x 20).
  static void draw(QPainter& painter, BSRLesionRepresentation& marker);
  static void drawAtPoint(QPainter& painter, BSRLesionRepresentation& marker, const QPointF& at);
  // The whole marker in `rect`, which becomes its frame (the distance label apart).
  static void drawInRect(QPainter& painter, BSRLesionRepresentation& marker, const QRectF& rect);
  // The whole marker as its last drawing recorded it (its frame and contour), recording nothing:
  // the same pixels as drawInRect with the recorded frame. Reads the marker only, so that
  // markers may be painted on other threads once their drawings are recorded.
  static void drawRecorded(QPainter& painter, const BSRLesionRepresentation& marker);
  // The line to the nipple (drawInRect draws it, under the disc).
  static void drawNippleLine(QPainter& painter, const BSRLesionRepresentation& marker);
  // The distance written on the nipple line, at the marker's frame. The diagram draws every
  // label after every marker, so that no other lesion's marker covers it and its badge never
  // stands beside another lesion's distance.
  static void drawNippleLabel(QPainter& painter, const BSRLesionRepresentation& marker);
  // Whether the marker has a nipple line and label: a distance, a nipple in its view, and not
  // being dragged outside.
  static bool hasNippleDistance(const BSRLesionRepresentation& marker);
  // The info box under the marker, only while the pointer rests on it.
  static void drawInfo(QPainter& painter, const BSRLesionRepresentation& marker);

  // The info box's lines for the marker's lesion, in order; empty when there is nothing to say.
  static QStringList infoLines(const BSRLesionRepresentation& marker);
  // A comment as the info box shows it: longer than 100 characters, its first 99 and "...";
  // the cut never splits a character made of two UTF-16 units.
  static QString shortenedComment(const QString& comment);
  // The rectangle of the distance label's text for a marker at `frame` whose nipple is at
  // `nipple`, for a text of size `text`: centred on the line, or just over or under the marker
  // when it would overlap it.
  static QRectF nippleLabelRect(const QRectF& frame, const QPointF& nipple, const QSizeF& text);
  // Where drawNippleLabel may put paint, strokes included; empty without a label.
  static QRectF nippleLabelReach(const BSRLesionRepresentation& marker);
  // The info box for a marker at `frame` showing `text`: under the marker, its text widened while
  // it is taller than wide or comes within 10 units of the bottom (at most 49 times). A box that
  // would reach below `floor` (what lies along the view's bottom edge, the lesion-type buttons)
  // stands `clearance` over the marker instead, widened only while taller than wide.
  static QRectF infoBoxRect(const QRectF& frame, const QString& text,
                            double floor = -std::numeric_limits<double>::infinity(),
                            double clearance = 5);
};

}  // namespace bsr
