/*
 * Base behaviour shared by the diagram's buttons. Hit tests refuse a hidden or disabled button and
 * otherwise test the contour path that a subclass supplies. The base contour, frame and name are
 * empty, and its drawing does nothing. The hover label is measured and drawn from the same
 * attributes and offset rectangle, so its measured box matches its drawn one.
 */
#include "CASRButton.h"

#include <QPainter>

#include "CASRColors.h"

namespace casr {

CASRButton::CASRButton() = default;

CASRButton::~CASRButton() = default;

QPainterPath CASRButton::contourPath() const {
  return {};
}

bool CASRButton::containsPoint(const QPointF& p) const {
  if (m_hidden || !m_enabled) return false;
  return contourPath().contains(p);
}

bool CASRButton::containsPoint(const QPointF& p, const QTransform& transform) const {
  if (m_hidden || !m_enabled) return false;
  const QPainterPath contour = contourPath();
  // The mapped contour lies inside its mapped control points' box (grown by a hair, so that only
  // points clearly outside are rejected here).
  const QRectF box = transform.mapRect(contour.controlPointRect());
  // The slack grows with the box: a 35 by 35 box gives d = 1e-6 × 71, about 0.00007 units. The
  // cheap box test rejects far points before the whole contour is mapped.
  const double d = 1e-6 * (1 + box.width() + box.height());
  if (!box.adjusted(-d, -d, d, d).contains(p)) return false;
  return transform.map(contour).contains(p);
}

void CASRButton::drawInRect(QPainter&, const QRectF&) {}

QString CASRButton::name() const {
  return QString(QLatin1String(""));
}

CASRButtonNameLabelAttributes CASRButton::nameLabelAttributes() const {
  CASRButtonNameLabelAttributes a;
  a.text = {QStringLiteral("Helvetica"), 12, kBlack, Qt::AlignHCenter};
  a.backgroundColor = kWhite;
  a.borderColor = n2::Color::white(2.0 / 3.0);  // light grey
  a.margin = 10;
  a.textMarginTop = a.textMarginBottom = a.textMarginLeft = a.textMarginRight = 10;
  return a;
}

QRectF CASRButton::frame() const {
  return {};
}

namespace {

// In y-upward space, adding the height and the margin places the box above the button. For
// example, rect (100, 200, 35, 35) with margin 10 gives (100, 245, 35, 35), which the label-box
// helpers then size around the text.
QRectF labelRect(const QRectF& rect, double margin) {
  return QRectF(rect.x(), rect.y() + rect.height() + margin, rect.width(), rect.height());
}

// The margins are passed in the order top, left, bottom, right.
CASRLabelMargins labelMargins(const CASRButtonNameLabelAttributes& a) {
  return {a.textMarginTop, a.textMarginLeft, a.textMarginBottom, a.textMarginRight};
}

}  // namespace

QRectF CASRButton::nameLabelRect(const QRectF& rect, const QPaintDevice* device) const {
  const CASRButtonNameLabelAttributes a = nameLabelAttributes();
  return CASRLabelBoxRect(name(), labelRect(rect, a.margin), a.text, labelMargins(a), device);
}

// This uses the same attributes and offset as nameLabelRect, so a box measured there is where this
// draws.
QRectF CASRButton::drawNameAboveRect(QPainter& painter, const QRectF& rect) {
  const CASRButtonNameLabelAttributes a = nameLabelAttributes();
  return CASRDrawLabelBox(painter, name(), labelRect(rect, a.margin), a.text, labelMargins(a),
                          a.backgroundColor, a.borderColor);
}

}  // namespace casr
