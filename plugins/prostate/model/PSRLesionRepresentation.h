#pragma once
// A lesion's ellipse on the prostate map: its centre, its selection and drag flags, and the
// geometry of its last drawing (frame and contour), with the hit tests and the sector-overlap
// measure that use that geometry. Painting belongs to the map view, which asks `drawingRect()`,
// records what it draws with `setDrawnRect()` and then paints the contour.
//
// Coordinates are the map's design space (254 x 290, y upwards) unless a parameter says view.
// Owned by its lesion; refers back to it without owning it. Main thread only.

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <optional>

namespace psr {

class PSRLesion;
class PSRSegment;

class PSRLesionRepresentation {
 public:
  explicit PSRLesionRepresentation(PSRLesion* lesion);

  static double maxLesionRepresentationViewSize() { return 90.0; }
  static double minLesionRepresentationViewSize() { return 8.0; }

  PSRLesion* lesion() const { return m_lesion; }
  void setLesion(PSRLesion* lesion) { m_lesion = lesion; }

  // The lesion's pixelWidth and pixelHeight, each clamped to 8..90 (NaN counts as 8).
  QSizeF viewSize() const;

  // The rectangle the next drawing uses: viewSize in single precision, centred on `center`.
  QRectF drawingRect() const;
  // Records a drawing in `rect`: frame = rect, contour = the oval inscribed in it.
  void setDrawnRect(const QRectF& rect);

  QRectF frame() const { return m_frame; }
  void setFrame(const QRectF& frame) { m_frame = frame; }
  // The ellipse of the last drawing; std::nullopt until the first one.
  const std::optional<QPainterPath>& contourPath() const { return m_contourPath; }
  void setContourPath(std::optional<QPainterPath> path) { m_contourPath = std::move(path); }

  // (0, 0) means not placed yet; the map centres such a lesion in its sector.
  QPointF center() const { return m_center; }
  void setCenter(const QPointF& center) { m_center = center; }
  void setDefaultPosition() { m_center = QPointF(0, 0); }
  bool isAtDefaultPosition() const { return m_center.x() == 0 && m_center.y() == 0; }
  void invalidate() { setDefaultPosition(); }

  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) { m_opacity = opacity; }
  bool selected() const { return m_selected; }
  void setSelected(bool selected) { m_selected = selected; }
  bool isResizing() const { return m_isResizing; }
  void setIsResizing(bool resizing) { m_isResizing = resizing; }
  bool mouseOver() const { return m_mouseOver; }
  void setMouseOver(bool over) { m_mouseOver = over; }
  bool outside() const { return m_outside; }
  void setOutside(bool outside) { m_outside = outside; }

  // Label font size in design units: 5 + 6 t / 10 with t = min(pixelWidth, pixelHeight) - 5
  // kept within 0..10.
  float labelFontSize() const;

  // The corners of `frame`: (minX, minY), (maxX, minY), (minX, maxY), (maxX, maxY).
  QList<QPointF> anchorPoints() const;
  static double anchorPointsWidth() { return 2.0; }
  // One circle of diameter anchorPointsWidth per anchor point, same order.
  QList<QPainterPath> anchorPointsPaths() const;

  // Whether the last drawn contour, mapped by `designToView`, contains the view point `p`.
  bool containsPoint(const QPointF& p, const QTransform& designToView) const;
  // Whether `p` (view) hits an anchor circle or lies within 2 view units around one.
  bool anchorPointsContainPoint(const QPointF& p, const QTransform& designToView) const;

  // The share (0..1) of the smaller of the drawn ellipse and the sector that the other covers,
  // sampled on a 101 x 101 grid over both bounding boxes; 0 without sampling when the boxes do
  // not overlap or either shape is missing.
  float areaPercentageOverlapWithSegment(const PSRSegment* segment) const;

 private:
  PSRLesion* m_lesion;
  QRectF m_frame;
  QPointF m_center;
  std::optional<QPainterPath> m_contourPath;
  double m_opacity = 0.9;
  bool m_selected = false;
  bool m_isResizing = false;
  bool m_mouseOver = false;
  bool m_outside = false;
};

}  // namespace psr
