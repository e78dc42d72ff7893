#pragma once
// The breast diagram's construction and fixed drawing, for the diagram view.
//
// Construction (once per view, oblique first):
//   BSRBreastArtwork::createObliqueSegments(obliqueSegments, view);           // 16 segments
//   BSRBreastArtwork::createCraniocaudalSegments(craniocaudalSegments, view); // 14 segments
//   BSRBreastArtwork::assignNipplePoints(obliqueSegments, craniocaudalSegments);
//
// Drawing (every paint, with the painter mapping the y-up design space of 738 x 363 units):
//   drawObliqueDiagram, drawCraniocaudalDiagram   the outlines, centre and pectoral lines
//   ... the view's segment fills ...
//   drawObliqueTitles, drawCraniocaudalTitles     the view, side and orientation texts
//
// Everything is stroked in black; nothing is filled. Texts are looked up in the report language
// at every call (a key without entry draws the English text). The painter's state is left as it
// was found. On the painter's thread (the diagram's renderer paints it on a thread of Qt's pool
// while the GUI thread waits).

#include <QList>
#include <QRectF>
#include <QString>
#include <QVector>

class QObject;
class QPainter;

namespace bsr {

class BSRSegment;

class BSRBreastArtwork {
 public:
  // Appends the view's segments (outline, miter limit, name, view, side, depth band) in creation
  // order, with `parent` as their QObject parent. Does not clear the list: a second call appends
  // a second set.
  static void createObliqueSegments(QList<BSRSegment*>& segments, QObject* parent);
  static void createCraniocaudalSegments(QList<BSRSegment*>& segments, QObject* parent);
  // Gives every segment the nipple point of its breast in its view; a segment of no side keeps
  // (0, 0).
  static void assignNipplePoints(const QList<BSRSegment*>& obliqueSegments,
                                 const QList<BSRSegment*>& craniocaudalSegments);

  // The oblique outline, the oblique centre line and the six dashed pectoral lines.
  static void drawObliqueDiagram(QPainter& painter);
  // The craniocaudal centre line and outline.
  static void drawCraniocaudalDiagram(QPainter& painter);
  // "Oblique", "Right", "Left", twice "Sup." and twice "Inf.".
  static void drawObliqueTitles(QPainter& painter);
  // "Craniocaudal", "Right", "Left", twice "Ext." and twice "Int.".
  static void drawCraniocaudalTitles(QPainter& painter);

  // One text: its key, its rectangle (design units, y-up, before the lift the drawing gives
  // it), and whether it is a bold 14-unit title or a 12-unit label.
  struct TextPlacement {
    QString key;
    QRectF rect;
    bool bold;
  };
  static const QVector<TextPlacement>& obliqueTitlePlacements();       // 7, in drawing order
  static const QVector<TextPlacement>& craniocaudalTitlePlacements();  // 7, in drawing order
  // The rectangle a text is drawn in: lifted by 3 units (titles) or 4 (labels).
  static QRectF drawnRect(const TextPlacement& placement);
};

}  // namespace bsr
