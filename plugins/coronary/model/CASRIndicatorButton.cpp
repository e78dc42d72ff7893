/*
 * Implements a button that shares a prototype indicator and draws its own marker for it. The
 * marker class follows the prototype's concrete type: a lesion marker, a stent marker, or the base
 * marker. Geometry calls forward to the marker and the name comes from the prototype, with empty
 * results when either one is missing. For a lesion prototype, the hover label's colours come from
 * the colour of its stenosis grade.
 */
#include "CASRIndicatorButton.h"

#include "CASRColors.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRLesionRepresentation.h"
#include "CASRStent.h"
#include "CASRStentRepresentation.h"

namespace casr {

CASRIndicatorButton::CASRIndicatorButton(std::shared_ptr<CASRIndicator> prototype) {
  // The setter is called so construction chooses the marker the same way later changes do.
  // m_prototype starts empty, so a null prototype compares equal, returns early, and leaves the
  // button with no marker.
  setIndicatorPrototype(std::move(prototype));
}

// The prototype goes first, then the marker.
CASRIndicatorButton::~CASRIndicatorButton() {
  // Resetting explicitly fixes this order instead of the reverse member order.
  m_prototype.reset();
  m_representation.reset();
}

std::unique_ptr<CASRIndicatorButton> CASRIndicatorButton::buttonWithIndicator(
    std::shared_ptr<CASRIndicator> prototype) {
  return std::make_unique<CASRIndicatorButton>(std::move(prototype));
}

void CASRIndicatorButton::setIndicatorPrototype(std::shared_ptr<CASRIndicator> prototype) {
  // The same pointer keeps the current marker, including one installed through
  // setIndicatorRepresentation.
  if (prototype == m_prototype) return;
  m_prototype = std::move(prototype);
  // The cast is tried for a lesion first, then for a stent. Any other class gets a base marker
  // that points back at the prototype.
  if (auto* lesion = qobject_cast<CASRLesion*>(m_prototype.get())) {
    m_representation = CASRLesionRepresentation::representationForLesion(lesion);
  } else if (auto* stent = qobject_cast<CASRStent*>(m_prototype.get())) {
    m_representation = CASRStentRepresentation::representationForStent(stent);
  } else {
    m_representation = std::make_unique<CASRIndicatorRepresentation>(m_prototype.get());
  }
  // The label is switched off so the button shows only the disc; the name appears through
  // drawNameAboveRect on hover instead.
  m_representation->setDisplayLabel(false);
}

void CASRIndicatorButton::setIndicatorRepresentation(
    std::unique_ptr<CASRIndicatorRepresentation> representation) {
  // Replaces the marker unconditionally, with null allowed, and leaves the prototype as it is.
  m_representation = std::move(representation);
}

QPainterPath CASRIndicatorButton::contourPath() const {
  return m_representation ? m_representation->contourPath() : QPainterPath();
}

QRectF CASRIndicatorButton::frame() const {
  return m_representation ? m_representation->frame() : QRectF();
}

QString CASRIndicatorButton::name() const {
  return m_prototype ? m_prototype->name() : QString(QLatin1String(""));
}

CASRButtonNameLabelAttributes CASRIndicatorButton::nameLabelAttributes() const {
  // The text colour is the grade colour blended 0.7 toward black, the background is the grade
  // colour blended 0.8 toward white, and the border is the grade colour made opaque. The margins
  // below apply to every kind.
  CASRButtonNameLabelAttributes a = CASRButton::nameLabelAttributes();
  if (auto* lesion = qobject_cast<CASRLesion*>(m_prototype.get())) {
    const n2::Color grade = CASRLesion::colorForStenosis(lesion->stenosis());
    a.text.color = grade.blended(0.7, kBlack);
    a.backgroundColor = grade.blended(0.8, kWhite);
    a.borderColor = grade.withAlpha(1.0);
  }
  a.margin = 5;
  a.textMarginTop = a.textMarginBottom = a.textMarginLeft = a.textMarginRight = 5;
  return a;
}

void CASRIndicatorButton::drawInRect(QPainter& painter, const QRectF& rect) {
  if (hidden() || !m_representation) return;
  // Opacity is written on each draw, so a change in enabled state shows on the next paint. Drawing
  // also makes `rect` the marker's frame, which frame() then reports.
  m_representation->setOpacity(enabled() ? 1.0 : 0.3);
  m_representation->drawInRect(painter, rect);
  if (mouseOver()) drawNameAboveRect(painter, rect);
}

}  // namespace casr
