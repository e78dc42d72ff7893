#pragma once
// The fixed artwork of the 3D liver segment view, as data: the nine Couinaud segments (each with
// its shaded faces, its contours and its label rectangle) and the twelve vessel paths, in the
// view's design space (794 x 500 units, origin at the lower left, y upwards).
//
// Segments. Every face is a closed outline running counter-clockwise. Where two faces meet, of
// one segment or of two, both are built from the same edge (one of them runs it backwards), so
// the faces fit together edge to edge. A contour either retraces a face (a copy of its elements)
// or strokes a run of consecutive elements of it (a slice).
//
// Vessels. Light shapes are filled; the dark path painted right after each of them is its edge
// band: inner edges 0.25 inside the light outline running clockwise, outer edges 0.25 outside it
// running counter-clockwise (LSR3DEdgeBand), so that under the non-zero rule a band paints a strip
// 0.5 wide and leaves the light inside untouched.
//
// Built once on first use and immutable afterwards; safe to read from any thread.

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QVector>

#include "kit/Path.h"

namespace lsr {

class LSR3DGeometry {
 public:
  static constexpr double kDesignWidth = 794;
  static constexpr double kDesignHeight = 500;
  static constexpr int kSegmentCount = 9;
  static constexpr int kVesselCount = 12;

  // How a segment path is painted: filled with the member's light or dark colour, or stroked
  // with its contour colour at width 1.
  enum class Paint { LightFace, DarkFace, Contour };

  struct SegmentPath {
    Paint paint;
    kit::Path path;
    QPainterPath painterPath = {};  // `path` for painting (non-zero winding), made once
  };

  // One member of the segment family: its name (also its label), its paths in painting order
  // (all faces first, then the contours) and its label rectangle (lower-left corner and size).
  struct Segment {
    QString name;
    QVector<SegmentPath> paths;
    QRectF labelRect;
  };

  // How a vessel path is painted: filled with light or dark vessel blue; path 5 is filled light
  // and then stroked dark at width 0.5.
  enum class VesselPaint { Light, Dark, LightWithDarkStroke };

  struct VesselPath {
    VesselPaint paint;
    kit::Path path;
    QPainterPath painterPath = {};  // `path` for painting (non-zero winding), made once
  };

  static const LSR3DGeometry& shared();

  // By highlight index 1..9: "1", "2", "3", "4a", "4b", "5", "6", "7", "8".
  const Segment& segment(int index) const { return m_segments.at(index - 1); }
  const QVector<Segment>& segments() const { return m_segments; }

  // The twelve vessel paths in painting order, numbered 1..12.
  const VesselPath& vessel(int number) const { return m_vessels.at(number - 1); }
  const QVector<VesselPath>& vessels() const { return m_vessels; }

  // The points of the hand-authored places of the vessels that the edge bands leave out of
  // their 0.25 rule (tests read them): the trunk band's spur below the bottom edge and the
  // spur that opens and ends ring B of the lower tree's band.
  struct BandSpurs {
    QPointF trunkSpurTip;  // the outer edge's lowest point, (x, 21.38)
    QPointF ringBOpenEnd;  // ring B's first (and last) point, on the outer edge's level
  };
  const BandSpurs& bandSpurs() const { return m_spurs; }

 private:
  LSR3DGeometry();

  QVector<Segment> m_segments;
  QVector<VesselPath> m_vessels;
  BandSpurs m_spurs;
};

}  // namespace lsr
