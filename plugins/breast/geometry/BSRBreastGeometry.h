#pragma once
// The fixed geometry of the breast diagram, as data: the outline of each view, the centre and
// pectoral lines, the 30 segment outlines and the four nipple rectangles, in the diagram's design
// space (738 x 363 units, origin at the lower left, y upwards). The oblique view fills the left
// half, the craniocaudal view the right half; in each, the right breast is drawn left of the
// centre line with its nipple pointing left.
//
// Each view is authored once, for the right breast, from one set of edges: the outline and the
// segments run along the same curves (a segment's piece of the outline is that curve, split
// where a boundary meets it), so the segments tile the outline by construction. The left breast
// is the mirror image about the view's centre line, segment n + 1 of segment n, outline half of
// outline half.
//
// Built once on first use and immutable afterwards; safe to read from any thread.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include "kit/Path.h"

namespace bsr {

class BSRBreastGeometry {
 public:
  static constexpr double kDesignWidth = 738;
  static constexpr double kDesignHeight = 363;
  // The centre lines: the chest wall between the two breasts of a view.
  static constexpr double kObliqueCentreX = 177.28;
  static constexpr double kCraniocaudalCentreX = 576.54;
  static constexpr int kObliqueSegmentCount = 16;
  static constexpr int kCraniocaudalSegmentCount = 14;

  struct Segment {
    QString name;  // "1" .. "30"
    quint64 view;  // BSRSegmentView
    quint64 side;  // BSRSegmentSide
    quint64 anteroposterior;
    double miterLimit;  // 4, or the platform default 10 for the segments that set none
    kit::Path path;     // closed; the nipple regions have two sub-paths
  };

  static const BSRBreastGeometry& shared();

  // In creation order: the right breast's segments, then their mirror partners in that order.
  const QVector<Segment>& obliqueSegments() const { return m_oblique; }
  const QVector<Segment>& craniocaudalSegments() const { return m_craniocaudal; }
  // The segment of that name in either view, or nullptr.
  const Segment* segmentNamed(const QString& name) const;

  // One closed path around both breasts of the view.
  const kit::Path& obliqueOutline() const { return m_obliqueOutline; }
  const kit::Path& craniocaudalOutline() const { return m_craniocaudalOutline; }
  // The vertical centre lines, from y = 0.67 to y = 328.67.
  const kit::Path& obliqueCentreLine() const { return m_obliqueCentreLine; }
  const kit::Path& craniocaudalCentreLine() const { return m_craniocaudalCentreLine; }
  // The six dashed lines in the wedge above the oblique view's pectoral apex, left to right.
  const QVector<kit::Path>& pectoralLines() const { return m_pectoralLines; }

  // The nipple rectangles (10 x 10, over the nipple bump of the outline) and their centres.
  static QRectF obliqueRightNippleRect() { return {0, 106, 10, 10}; }
  static QRectF obliqueLeftNippleRect() { return {345, 106, 10, 10}; }
  static QRectF craniocaudalRightNippleRect() { return {415, 160, 10, 10}; }
  static QRectF craniocaudalLeftNippleRect() { return {728, 160, 10, 10}; }
  static QPointF obliqueRightNipplePoint() { return obliqueRightNippleRect().center(); }
  static QPointF obliqueLeftNipplePoint() { return obliqueLeftNippleRect().center(); }
  static QPointF craniocaudalRightNipplePoint() { return craniocaudalRightNippleRect().center(); }
  static QPointF craniocaudalLeftNipplePoint() { return craniocaudalLeftNippleRect().center(); }

 private:
  BSRBreastGeometry();
  void buildObliqueView();
  void buildCraniocaudalView();

  QVector<Segment> m_oblique;
  QVector<Segment> m_craniocaudal;
  kit::Path m_obliqueOutline, m_craniocaudalOutline;
  kit::Path m_obliqueCentreLine, m_craniocaudalCentreLine;
  QVector<kit::Path> m_pectoralLines;
};

}  // namespace bsr
