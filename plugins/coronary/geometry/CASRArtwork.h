#pragma once
// The coronary diagram's construction and fixed drawing passes, for the diagram view.
//
// Construction (once per view):
//   CASRArtwork::createSegments(segments, view);   // appends the 16 segments, "1" to "16"
//
// Drawing (every paint, with the painter already mapping the y-up design space of 921 x 508
// units into the view), in this order among the view's own passes:
//   CASRArtwork::drawDeco(p);                  // the six grey shapes, under everything
//   CASRArtwork::drawSegments(p, segments);    // white fills, outlines, highlight tints
//   CASRArtwork::drawLimits(p);                // the 14 grey limit strokes
//   CASRArtwork::drawTitles(p, cadrads);       // vessel names, numbers, "CAD-RADS <value>"
//   ... then the view draws the markers and the buttons ...
//
// The passes keep no state: every call builds its colours, pens and fonts anew; the painter's
// state is saved and restored. Any thread, and items that share nothing (two segments, say) on
// two threads at once; a segment only on the thread that owns it meanwhile.

#include <QList>
#include <QRectF>
#include <QString>

#include "foundation/Color.h"

class QObject;
class QPainter;

namespace casr {

class CASRSegment;

class CASRArtwork {
 public:
  // Appends the 16 segments in the order "1" to "16" (outline, name, state 0). Does not clear
  // the list. The segments get `parent` as QObject parent; with none the caller owns them.
  static void createSegments(QList<CASRSegment*>& segments, QObject* parent = nullptr);

  // Fills the six decoration shapes in grey (white level 0.9).
  static void drawDeco(QPainter& painter);
  // Every segment: filled white, outlined in black at alpha 0.5 with line width 1, and tinted
  // with its highlight colour when it is highlighted.
  static void drawSegments(QPainter& painter, const QList<CASRSegment*>& segments);
  // The 14 limit strokes: grey 0.5, line width 3, butt caps, miter joins.
  static void drawLimits(QPainter& painter);
  // The 34 fixed texts, and "CAD-RADS <value>" when `cadrads` is not empty (inserted as typed),
  // at titleFontSize.
  static void drawTitles(QPainter& painter, const QString& cadrads);

  // The same four passes as items, in their drawing order: the six decorations, the segments
  // (each filled, outlined and tinted), the 14 limits, then the text rows. Drawing every item in
  // turn draws the four passes.
  static int fixedItemCount(const QList<CASRSegment*>& segments);
  static void drawFixedItem(QPainter& painter, int item, const QList<CASRSegment*>& segments,
                            const QString& cadrads);
  // The rectangle (design units) an item's drawing stays in, outlines included; antialiasing
  // may shade a device pixel or two beyond it.
  static QRectF fixedItemBounds(int item, const QList<CASRSegment*>& segments);

  static constexpr n2::Color decorationColor() { return n2::Color::white(0.9); }
  static constexpr n2::Color limitColor() { return n2::Color::rgba(0.5, 0.5, 0.5, 1); }
  static constexpr n2::Color segmentStrokeColor() { return n2::Color::white(0.0, 0.5); }
  static constexpr double limitLineWidth() { return 3; }
  // The title's text for a value: "CAD-RADS " followed by the value on one line (its line breaks
  // as blanks), without a "CAD-RADS" the value itself begins with.
  static QString titleText(const QString& cadrads);

  // The title is the only place the CAD-RADS value reaches the report, and its rectangle runs
  // along the bottom edge of the design space: a second line would be cut off there. So the
  // title is drawn on one line, its type made smaller as far as it takes to fit its rectangle's
  // width: 24 units, down to 12. A value that does not fit even at 12 (the window refuses to
  // take one) is drawn at 12, wrapped.
  static constexpr double kTitleFontSize = 24;
  static constexpr double kTitleMinimumFontSize = 12;
  static double titleFontSize(const QString& cadrads);
  // Whether the title of `cadrads` stands whole on one line at the smallest size.
  static bool titleFits(const QString& cadrads);
};

}  // namespace casr
