#pragma once
// The prostate map's construction and fixed drawing, for the map view (PSRDiagramView).
//
// Construction (once per view, from its createSegments):
//   PSRArtwork::create36Segments(segments, view);         // the 41 sectors, in map order
//   PSRArtwork::createLocationSegments(segmentsLocation, view);  // the 15 location segments
//
// Drawing (every paint, in this order, with the painter already mapping the y-up design space
// of 254 x 290 units into the view, and `colors` the set chosen for this drawing):
//   PSRArtwork::drawDiagram(p, colors, /*strokes*/ false, /*fill*/ true);   // zone fills
//   ... the view fills and strokes its sectors and fills its location segments ...
//   PSRArtwork::drawDiagram(p, colors, /*strokes*/ true, /*fill*/ false);   // outlines
//   ... the view repaints its highlighted sectors ...
//   PSRArtwork::drawTitles(p, colors);          // drawTexts: titles, then
//   PSRArtwork::drawSegmentsTitles(p, colors);  //            the 38 sector labels
//
// Texts (titles, labels, sector names) are looked up in the report-language table of the
// plug-in bundle at every call (psr::reportLanguageBundle, found once per call); a key without
// entry shows itself.
// The font "HelveticaNeue" is substituted by a Helvetica-metric font (Nimbus Sans) and sized in
// design units, whatever the resolution of the device.
//
// Construction: main thread only. Drawing reads only the fixed geometry and the bundle's tables,
// and may run on other threads, several at once (one painter each), once
// installFontSubstitutions() has run; the painter's state is saved and restored.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVector>

#include "PSRMapColors.h"

class QObject;
class QPainter;

namespace psr {

class PSRSegment;

class PSRArtwork {
 public:
  // Appends the 41 sectors (outline, name in the report language, untranslated key, level,
  // side, anteroposterior half, zone) in map order. Does not clear the list. The segments are
  // created with `parent` as QObject parent; with no parent the caller owns them.
  static void create36Segments(QList<PSRSegment*>& segments, QObject* parent = nullptr);
  // Appends the 15 location segments (outline, level, side or half; no name, zone 0, state 0):
  // 1-8 of the coronal view, 9-15 of the sagittal view. Ownership as above.
  static void createLocationSegments(QList<PSRSegment*>& segmentsLocation,
                                     QObject* parent = nullptr);

  // The 79 artwork shapes in drawing order. With `fill` the zone shapes are filled; with
  // `strokes` the outlines are stroked (width 0.5, butt cap, miter join, miter limit 10, round
  // cap and join on the 13 shapes that ask for it, dash 2, 2, 2, 2 on the 5 separators).
  // Nothing is painted when both are false.
  static void drawDiagram(QPainter& painter, const PSRMapColors& colors, bool strokes, bool fill);
  // The same for shapes `first` to `last` only (1-based, drawing order): drawn for the ranges
  // 1-k and k+1-79 in turn, it paints what the whole drawing paints.
  static void drawDiagramShapes(QPainter& painter, const PSRMapColors& colors, bool strokes,
                                bool fill, int first, int last);
  // The ten orientation and level titles, and the 38 sector labels.
  static void drawTitles(QPainter& painter, const PSRMapColors& colors);
  static void drawSegmentsTitles(QPainter& painter, const PSRMapColors& colors);

  // Line cap and join of the round-styled shapes: 1, the round cap and join.
  static constexpr int diagramLineCapStyle() { return 1; }
  static constexpr int diagramLineJoinStyle() { return 1; }

  // --- Text attributes ------------------------------------------------------------------------
  struct TextAttributes {
    QFont font;  // "HelveticaNeue" (substituted), pixel size in design units
    n2::Color color;
    Qt::Alignment alignment;  // horizontal: Qt::AlignLeft or Qt::AlignHCenter
  };
  static TextAttributes titleFontAttributes(const QString& fontName, int size,
                                            const n2::Color& color, Qt::Alignment alignment);
  static TextAttributes diagramTitleFontAttributes(const PSRMapColors& colors);
  static TextAttributes diagramTitleFontAttributesWithAlignment(const PSRMapColors& colors,
                                                                Qt::Alignment alignment);
  static TextAttributes segmentsTitleFontAttributes(const PSRMapColors& colors);
  static TextAttributes segmentsSmallTitleFontAttributes(const PSRMapColors& colors);

  // One title or label: its key and the rectangle it is drawn in (design units, y-up, x/y the
  // lower-left corner), its type size and alignment.
  struct TextPlacement {
    QString key;
    QRectF rect;
    int fontSize;
    Qt::Alignment alignment;
  };
  static const QVector<TextPlacement>& titlePlacements();  // 10, in drawing order
  static const QVector<TextPlacement>& labelPlacements();  // 38, in drawing order
  // Where the sector label of placement `index` showing `text` (in `font`) is drawn, and how
  // much smaller: its placement, fitted to the English name, or for a longer name one grown away
  // from the axial sections' midline, within its sector's room under its line (made smaller when
  // that room is less, down to three fifths).
  struct LabelFit {
    QRectF rect;
    double scale;
  };
  static LabelFit fitLabel(int index, const QString& text, const QFont& font);

  // Draws `text` in `rect` (y-up design units): laid out from the rectangle's top edge, wrapped
  // at its width, clipped to it.
  static void drawText(QPainter& painter, const QString& text, const QRectF& rect,
                       const TextAttributes& attributes);

  // Installs the font substitution for "HelveticaNeue" (idempotent; done by every text call).
  static void installFontSubstitutions();
};

}  // namespace psr
