#pragma once
// The marker of an indicator on the coronary diagram: a round badge, 35 x 35 design units,
// drawn over the indicator's segment, hit-tested under the mouse and dragged. The same markers
// draw the diagram's indicator buttons and the report's stent icon.
//
// Coordinates are the diagram's design space (y upwards; a frame's origin is its lower-left
// corner) unless a parameter says view. Drawing goes through a QPainter whose transform already
// maps design units: every drawing stores its rectangle as the frame and its oval as the
// contour, which the hit tests use until the next drawing. The selection ring takes the colour
// the view passes in (its palette's highlight); the marker reads no palette.
//
// Owned by its indicator; refers back to it without owning it. Main thread only.

#include <QByteArray>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVector>

#include "foundation/Color.h"

class QPainter;

namespace casr {

class CASRIndicator;
class CASRSegment;

class CASRIndicatorRepresentation {
 public:
  // Unselected, at its default position, opacity 1, not under the mouse, label shown.
  explicit CASRIndicatorRepresentation(CASRIndicator* indicator);
  virtual ~CASRIndicatorRepresentation();

  // The size of every marker, 35 x 35.
  static QSizeF viewSize() { return QSizeF(35, 35); }
  // The ring colour when the view passes none: the usual light blue of selected text.
  static n2::Color defaultSelectionColor() { return n2::Color::rgba(0.701961, 0.843137, 1.0); }

  CASRIndicator* indicator() const { return m_indicator; }

  // Where the marker was last drawn or placed; the zero rectangle is the default position.
  QRectF frame() const { return m_frame; }
  void setFrame(const QRectF& frame) { m_frame = frame; }
  // The oval of the last drawing (empty before the first).
  const QPainterPath& contourPath() const { return m_contourPath; }

  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) { m_opacity = opacity; }
  bool selected() const { return m_selected; }
  void setSelected(bool selected) { m_selected = selected; }
  bool mouseOver() const { return m_mouseOver; }
  void setMouseOver(bool mouseOver) { m_mouseOver = mouseOver; }
  bool outside() const { return m_outside; }
  void setOutside(bool outside) { m_outside = outside; }
  bool displayLabel() const { return m_displayLabel; }
  void setDisplayLabel(bool displayLabel) { m_displayLabel = displayLabel; }

  // --- Position ---
  void setDefaultPosition() { m_frame = QRectF(); }
  // True while the frame is empty (width or height not above 0).
  bool isAtDefaultPosition() const { return !(m_frame.width() > 0 && m_frame.height() > 0); }
  bool isValid() const { return !isAtDefaultPosition(); }
  void invalidate() { setDefaultPosition(); }

  // --- Hit tests ---
  // Whether the contour, mapped by `designToView`, contains the view point `p`.
  bool containsPoint(const QPointF& p, const QTransform& designToView) const;
  // One of 100 points on the circle of half the frame's width around its centre lies in the
  // segment (the marker's own outline).
  bool intersectsSegment(const CASRSegment* segment) const;
  // The same on the circle of the frame's full width (one marker radius outside the outline).
  bool isNearSegment(const CASRSegment* segment) const;
  bool intersectsSegment(const CASRSegment* segment, float distance) const;
  // The 100 points tested at `radius` around `center`: angles 0, 2pi/100, ... stepped in single
  // precision while below 2pi, cosine and sine in double. A zero radius gives the centre 100
  // times.
  static QVector<QPointF> proximityPoints(const QPointF& center, float radius);

  // --- Drawing ---
  // The fill colour: grey of 1/3 here, the grade colour for a lesion.
  virtual n2::Color color() const;
  virtual n2::Color labelTextColor() const;
  virtual n2::Color labelBackgroundColor() const;
  virtual n2::Color labelBorderColor() const;

  // drawAtPoint at the frame's origin: the marker keeps its place and takes the size 35 x 35.
  void draw(QPainter& painter, const n2::Color& selectionColor = defaultSelectionColor());
  // drawInRect with the point as origin and the size 35 x 35.
  void drawAtPoint(QPainter& painter, const QPointF& point,
                   const n2::Color& selectionColor = defaultSelectionColor());
  // The whole marker in `rect`, which becomes its frame: number, disc, border or selection
  // ring, icon, outside badge, label.
  void drawInRect(QPainter& painter, const QRectF& rect,
                  const n2::Color& selectionColor = defaultSelectionColor());

  // The parts of a marker; the subclasses replace what they draw differently.
  virtual void drawIndexInRect(QPainter& painter, const QRectF& rect);
  virtual void drawIconInRect(QPainter& painter, const QRectF& rect);
  virtual void drawLabelInRect(QPainter& painter, const QRectF& rect);
  // `text` as the marker's icon: white bold 28-unit type standing on the rectangle's bottom.
  void drawIconString(QPainter& painter, const QString& text, const QRectF& rect);

  // Everything a drawing at the current frame with the current flags may touch (design units,
  // with a margin for antialiasing): the disc and its border or ring, the number at its right,
  // the outside badge and the label box, whether or not the class draws them.
  QRectF drawingBounds() const;

  // A one-page PDF of the marker in its current state, 39 x 39 points, the marker drawn at
  // (1, 1, 35, 35). The frame is restored afterwards; the contour keeps that drawing's oval.
  QByteArray PDFIconData(const n2::Color& selectionColor = defaultSelectionColor());

 private:
  void drawOutsideBadge(QPainter& painter);

  CASRIndicator* m_indicator;
  QRectF m_frame;
  QPainterPath m_contourPath;
  double m_opacity = 1.0;
  bool m_selected = false;
  bool m_mouseOver = false;
  bool m_outside = false;
  bool m_displayLabel = true;
};

}  // namespace casr
