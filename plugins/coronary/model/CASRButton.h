#pragma once
// The diagram's own buttons, drawn and hit-tested by the diagram view: the common base with its
// flags, hit tests and the name label drawn above a button while the mouse is over it.
//
// Buttons draw in whatever space the painter is in (the indicator buttons in view
// coordinates, the stenosis buttons in design coordinates), y upwards. Main thread only.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include "CASRTextDrawing.h"
#include "foundation/Color.h"

class QPainter;

namespace casr {

// The style of a button's name label: the text attributes and the label box around them.
struct CASRButtonNameLabelAttributes {
  CASRTextAttributes text;    // font, text colour, centred paragraph
  n2::Color backgroundColor;  // fill of the label box
  n2::Color borderColor;      // border of the label box
  double margin = 0;          // gap between the button's top edge and the label box
  double textMarginTop = 0, textMarginBottom = 0, textMarginLeft = 0, textMarginRight = 0;
};

class CASRButton {
 public:
  CASRButton();
  virtual ~CASRButton();

  bool enabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  // A hidden button is not drawn.
  bool hidden() const { return m_hidden; }
  void setHidden(bool hidden) { m_hidden = hidden; }
  // The mouse is over the button: its name label is drawn.
  bool mouseOver() const { return m_mouseOver; }
  void setMouseOver(bool mouseOver) { m_mouseOver = mouseOver; }

  // The outline hit tests use; empty for the base class and before the first drawing.
  virtual QPainterPath contourPath() const;
  // No point while hidden or disabled; otherwise whether the contour (in its own coordinates)
  // contains `p`.
  bool containsPoint(const QPointF& p) const;
  // The same with the contour mapped by `transform` first.
  bool containsPoint(const QPointF& p, const QTransform& transform) const;

  virtual void drawInRect(QPainter& painter, const QRectF& rect);
  // The label text; "" for the base class.
  virtual QString name() const;
  virtual CASRButtonNameLabelAttributes nameLabelAttributes() const;
  // The rectangle of the last drawing; zero for the base class.
  virtual QRectF frame() const;

  // The hover label: `name` in a label box floating `margin` above `rect`, centred over it.
  // Returns the box.
  QRectF drawNameAboveRect(QPainter& painter, const QRectF& rect);
  // Where that label's box goes, measured for `device` (none: the default text resolution).
  QRectF nameLabelRect(const QRectF& rect, const QPaintDevice* device = nullptr) const;

 private:
  bool m_enabled = true;
  bool m_hidden = false;
  bool m_mouseOver = false;
};

}  // namespace casr
