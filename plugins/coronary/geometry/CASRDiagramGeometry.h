#pragma once
// The fixed geometry of the coronary diagram, as data: the 16 numbered segment outlines, the six
// grey decoration shapes, the 14 limit strokes and the 35 text placements, in the diagram's
// design space (921 x 508 units, origin at the lower left, y upwards).
//
// Segment "10" is the reference drawing and segment "16" is that outline tilted, stretched and
// moved (segmentTenToSixteen). The other outlines are our own drawing: where two shapes meet
// they are built from the same edge (one of them runs it backwards), so their border is one
// curve. Every outline runs counter-clockwise, so the sub-paths of a segment add up under the
// non-zero winding rule and never cancel each other.
//
// Built once on first use and immutable afterwards; safe to read from any thread.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include "kit/Path.h"

namespace casr {

class CASRDiagramGeometry {
 public:
  static constexpr int kSegmentCount = 16;
  static constexpr int kDecorationCount = 6;
  static constexpr int kLimitCount = 14;
  static constexpr double kDesignWidth = 921;
  static constexpr double kDesignHeight = 508;

  // One fixed text of the diagram: its rectangle (lower-left corner, width, height) before the
  // segment numbers are moved up, its type size in design units, and whether it is a segment
  // number (drawn 4 units higher). Row 16 is the CAD-RADS title, whose text is a format.
  struct TextRow {
    QString text;
    QRectF rect;
    double fontSize;
    bool segmentNumber;
  };

  static const CASRDiagramGeometry& shared();

  // Numbers are 1-based: segment n is named n, shapes and strokes in drawing order.
  const kit::Path& segment(int number) const { return m_segments.at(number - 1); }
  const kit::Path& decoration(int number) const { return m_decorations.at(number - 1); }
  const kit::Path& limit(int number) const { return m_limits.at(number - 1); }

  // The 35 rows in drawing order (row 16, the title, included).
  static const QVector<TextRow>& textRows();
  static constexpr int kTitleRow = 16;
  // The rectangle a row is drawn in: segment numbers 4 units higher than their row says.
  static QRectF drawnRect(const TextRow& row);

  // The map that turns segment 10's outline into segment 16's: about the pivot (838, 301.42),
  // rotated by -20 degrees, x scaled by 1.5 and y by 0.7, then moved by (-410, 80).
  static QPointF segmentTenToSixteen(const QPointF& p);

 private:
  CASRDiagramGeometry();

  QVector<kit::Path> m_segments;     // 16
  QVector<kit::Path> m_decorations;  // 6
  QVector<kit::Path> m_limits;       // 14
};

}  // namespace casr
