#pragma once
// The 2D Couinaud diagram's construction and fixed drawing, for the diagram view.
//
// Construction (once per view):
//   LSRArtwork::createSegments(segments, view);  // appends the nine segments
//
// Drawing (every paint, with the painter already mapping the y-up design space of 1257 x 521
// units into the device), in the view's order:
//   LSRArtwork::drawContours(p);  // the two figure outlines, black, 1 unit wide
//   ... the view strokes and fills its segments ...
//   LSRArtwork::drawDeco(p);      // the eight grey decoration shapes, filled
//   LSRArtwork::drawTitles(p);    // the nine segment numbers
//   ... the view draws the lesion icons ...
//
// Line widths and font sizes are design units, so they scale with the drawing. None of the
// passes reads or changes the view's state; each leaves the painter's state as it found it.
// The titles' font "HelveticaNeue-Medium" is not on this platform: the kit's diagram face
// (kit/DiagramFonts.h: a Helvetica-metric face) in medium weight stands in for it, which comes
// out in the face's regular weight, as it has no medium one.
//
// Any thread; items on several threads at once.

#include <QFont>
#include <QList>
#include <QRectF>

class QObject;
class QPainter;

namespace lsr {

class LSRSegment;

class LSRArtwork {
 public:
  // Appends the nine segments (outline, name; state normal) in creation order: "2", "8", "1",
  // "7", "4a", "5", "3", "6", "4b". Does not empty the list first. The segments get `parent` as
  // QObject parent; without one the caller owns them.
  static void createSegments(QList<LSRSegment*>& segments, QObject* parent = nullptr);

  static void drawContours(QPainter& painter);
  static void drawDeco(QPainter& painter);
  static void drawTitles(QPainter& painter);

  // The same passes item by item (contour, decoration and title `n`, from 1), and the rectangle
  // (design units) each item's drawing stays in, outlines and the whole laid-out text included;
  // antialiasing may shade a device pixel or two beyond it.
  static void drawContour(QPainter& painter, int n);
  static void drawDecoration(QPainter& painter, int n);
  static void drawTitle(QPainter& painter, int n);
  static QRectF contourBounds(int n);
  static QRectF decorationBounds(int n);
  static QRectF titleBounds(int n);

  // The titles' font: the diagram face, medium weight, 36 design units.
  static QFont titleFont();
};

}  // namespace lsr
