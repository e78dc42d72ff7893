#pragma once
// A lesion's icon on the 2D liver diagram: a disc in the colour of the lesion's diagnostic with
// the lesion's number, its size following the lesion's icon size, a selection ring when the
// lesion is selected in the list and an outside badge while it is dragged over no segment.
//
// This class holds the icon's state and geometry: where it stands (`center`, (0, 0) meaning not
// placed), the square and the disc of its last drawing (`frame`, `contourPath`) with the hit test
// on them, and the sizes the drawing derives from the icon size. Painting is the icon painter's
// (LSRLesionRepresentationPainter), which asks `drawingRect()`, records the drawing with
// `setDrawnRect()` and paints what `numberFontSize()` and `outsideBadge()` give.
//
// Coordinates are the diagram's design space (1257 x 521, y upwards) unless a parameter says
// view. Owned by its lesion; refers back to it without owning it. Main thread only.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace lsr {

class LSRLesion;

class LSRLesionRepresentation {
 public:
  explicit LSRLesionRepresentation(LSRLesion* lesion);

  LSRLesion* lesion() const { return m_lesion; }

  // Width and height: iconSize / 100 x 90 + 30 in double, rounded to single precision (30 for
  // icon size 0, 52.5 for 25, 120 for 100).
  QSizeF viewSize() const;
  // The square the next drawing uses: viewSize in single precision, centred on `center`.
  QRectF drawingRect() const;
  // Records a drawing in `rect`: frame = rect, contour = the disc inscribed in it.
  void setDrawnRect(const QRectF& rect);

  QRectF frame() const { return m_frame; }
  void setFrame(const QRectF& frame) { m_frame = frame; }
  // The disc of the last drawing; empty before the first one.
  const QPainterPath& contourPath() const { return m_contourPath; }

  // Whether the last drawn disc, mapped by `designToView`, contains the view point `p`. Nothing
  // is hit before the first drawing.
  bool containsPoint(const QPointF& p, const QTransform& designToView) const;

  // Asks for the diagram to be redrawn: the lesion emits displayNeeded.
  void update();

  QPointF center() const { return m_center; }
  void setCenter(const QPointF& center) { m_center = center; }
  void setDefaultPosition() { m_center = QPointF(0, 0); }
  // Only exactly (0, 0) is the default position (a coordinate that is not a number is not 0).
  bool isAtDefaultPosition() const { return m_center.x() == 0 && m_center.y() == 0; }
  bool isValid() const { return !isAtDefaultPosition(); }
  void invalidate() { setDefaultPosition(); }

  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) { m_opacity = opacity; }
  bool selected() const { return m_selected; }
  void setSelected(bool selected) { m_selected = selected; }
  bool outside() const { return m_outside; }
  void setOutside(bool outside) { m_outside = outside; }

  // Size of the number's type: 18 + iconSize / 100 x 18 in double, rounded to single precision.
  float numberFontSize() const;

  // The outside badge of a drawing in `frame`: a disc of `radius` at `center` on the frame's
  // upper-left diagonal, where the icon's disc meets it, and the square (`cross`) of the white X
  // drawn over it.
  struct Badge {
    QPointF center;
    double radius;
    QRectF cross;
  };
  Badge outsideBadge() const;

 private:
  LSRLesion* m_lesion;
  QRectF m_frame;
  QPointF m_center;
  QPainterPath m_contourPath;
  double m_opacity = 1.0;
  bool m_selected = false;
  bool m_outside = false;
};

}  // namespace lsr
