#pragma once
// The fixed geometry of the 2D Couinaud diagram, as data: the nine segment outlines, the two
// figure outlines, the eight decoration shapes and the nine title rectangles, in the diagram's
// design space (1257 x 521 units, origin at the lower left, y upwards).
//
// The figures are built from shared edges. Each figure outline is drawn first, as a chain of
// runs that meet at the ends of the straight borders; a segment's outer edge is that run (or a
// piece of one of its curves, split where a border ends), so the segments lie on the outline by
// construction. A straight border that two segments share is one edge, reversed in the second
// segment. The ellipse of segment "1" is drawn as it stands; where another outline runs along it,
// that run is a piece of the ellipse's own curves, split at the run's ends. Each path is then
// brought to its element counts with kit::Path::withCounts (pieces of the same curves).
//
// Two borders are not shared on purpose: the border of "8" and "7" and that of "8" and "4a"
// are given by each segment on its own. "8" ends in a tip just outside the ellipse, where both of
// its borders meet; "7" and "4a" stop on the ellipse, on the same lines. The tip's wedge covers a
// sliver of the ellipse (about 51 square units) and leaves a pocket of about one square unit
// between the tip, the start of the arc of "7" and the ellipse, which no segment covers.
//
// Built once on first use and immutable afterwards; safe to read from any thread.

#include <QRectF>
#include <QString>
#include <QVector>

#include "kit/Path.h"

namespace lsr {

class LSRLiverGeometry {
 public:
  static constexpr int kSegmentCount = 9;
  static constexpr int kOutlineCount = 2;
  static constexpr int kDecorationCount = 8;
  static constexpr int kTitleCount = 9;
  static constexpr double kDesignWidth = 1257;
  static constexpr double kDesignHeight = 521;

  enum DecorationFill { Dark, Light };
  struct Title {
    QString text;
    QRectF rect;  // as given: origin (lower left) and size; drawn 1 unit higher
  };

  static const LSRLiverGeometry& shared();

  // Numbers are 1-based, in creation order ("2", "8", "1", "7", "4a", "5", "3", "6", "4b") for
  // the segments and in drawing order for the outlines, decoration shapes and titles.
  const kit::Path& segment(int number) const { return m_segments.at(number - 1); }
  static QString segmentName(int number);
  const kit::Path& outline(int number) const { return m_outlines.at(number - 1); }
  const kit::Path& decoration(int number) const { return m_decorations.at(number - 1); }
  static DecorationFill decorationFill(int number);
  static const QVector<Title>& titles();

  // The rectangle in which segment "1" is the inscribed ellipse.
  static QRectF ellipseRect() { return QRectF(345.03, 211.49, 87, 68); }

 private:
  LSRLiverGeometry();
  void buildLeftFigure();
  void buildRightFigure();
  void buildDecoration();

  QVector<kit::Path> m_segments;     // 9
  QVector<kit::Path> m_outlines;     // 2
  QVector<kit::Path> m_decorations;  // 8
};

}  // namespace lsr
