#pragma once
// A lesion's marker in one view of the breast diagram: its frame, the contour of its last
// drawing, its display flags, and the answers the diagram's placement rules ask of it (is it
// placed, which view is it in, on which side and at which depth does its lesion lie in the other
// view, where is the nipple its distance line runs to).
//
// Drawing belongs to BSRLesionRepresentationPainter, which records every drawing here
// (setDrawnRect): a marker is placed by its first drawing, and hit-tested against the oval of its
// last one.
//
// Coordinates are whatever the marker is drawn in: the diagram's design space (738 x 363, y up)
// for the markers of lesions, the view's own for the faces of the lesion-type buttons.
//
// Ownership: a lesion owns its two markers (shared, so that the diagram can hold a marker it is
// dragging); a marker refers back to its lesion through a guarded pointer and answers as a
// lesion-less marker once the lesion is gone. Main thread only.

#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <optional>

#include "foundation/Color.h"

namespace bsr {

class BSRLesion;

class BSRLesionRepresentation {
 public:
  explicit BSRLesionRepresentation(BSRLesion* lesion);

  // The size every marker of the diagram is drawn at.
  static QSizeF viewSize() { return {20, 20}; }

  // The lesion, or nullptr once it has been destroyed.
  BSRLesion* lesion() const { return m_lesion.data(); }

  // The zero rectangle means not placed.
  QRectF frame() const { return m_frame; }
  void setFrame(const QRectF& frame) { m_frame = frame; }
  // The oval of the last drawing; none until the first one.
  const std::optional<QPainterPath>& contourPath() const { return m_contourPath; }
  // Records a drawing in `rect`: the frame becomes `rect`, the contour the oval inscribed in it.
  void setDrawnRect(const QRectF& rect);

  n2::Color iconColor() const { return m_iconColor; }
  void setIconColor(const n2::Color& color) { m_iconColor = color; }
  // Alpha of the disc's fill and outline (the icon and the badge stay opaque).
  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) { m_opacity = opacity; }
  bool selected() const { return m_selected; }
  void setSelected(bool selected) { m_selected = selected; }
  bool mouseOver() const { return m_mouseOver; }
  void setMouseOver(bool over) { m_mouseOver = over; }
  // Dragged where it cannot be dropped: drawn with the outside sign and no nipple line.
  bool outside() const { return m_outside; }
  void setOutside(bool outside) { m_outside = outside; }

  // --- Placement ------------------------------------------------------------------------------
  void setDefaultPosition() { m_frame = QRectF(); }
  void invalidate() { setDefaultPosition(); }
  // True when the frame is empty (zero or negative width or height).
  bool isAtDefaultPosition() const { return !(m_frame.width() > 0 && m_frame.height() > 0); }
  bool isValid() const { return !isAtDefaultPosition(); }

  // --- View and counterpart -----------------------------------------------------------------
  // Whether this marker is its lesion's oblique / craniocaudal marker (the same object).
  bool isObliqueRepresentation() const;
  bool isCraniocaudalRepresentation() const;
  // The side (1 left, 2 right) and the depth band (1..3) of the lesion's segment in the other
  // view; 0 when there is none or the marker belongs to neither view.
  quint64 counterpartSide() const;
  quint64 counterpartAnteroposterior() const;
  // The nipple point of the lesion's segment in this marker's view; (0, 0) without one.
  QPointF nipplePoint() const;

  // --- Hit test -------------------------------------------------------------------------------
  // Whether `point` lies inside the contour mapped by `transform` (from the marker's coordinates
  // into the point's). A marker never drawn is never hit; the badge and the outside sign do not
  // count.
  bool containsPoint(const QPointF& point, const QTransform& transform) const;

 private:
  QPointer<BSRLesion> m_lesion;
  QRectF m_frame;
  std::optional<QPainterPath> m_contourPath;
  n2::Color m_iconColor = n2::Color::white(1);
  double m_opacity = 1.0;
  bool m_selected = false;
  bool m_mouseOver = false;
  bool m_outside = false;
};

}  // namespace bsr
