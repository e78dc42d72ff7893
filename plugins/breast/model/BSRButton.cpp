/*
 * Hit-tests the diagram's buttons and gives each kind its label look. The base answers with empty
 * defaults: no contour, a zero frame, an empty name and a Helvetica 12 label with 10-unit margins.
 * A lesion-type button takes its contour and frame from a marker built on its prototype lesion. A
 * characterization button's contour is the oval in whatever frame was last set. Both containsPoint
 * overloads reject hidden and disabled buttons first, then defer to the virtual contourPath, so
 * each subclass's hit region follows its own drawing.
 */
#include "BSRButton.h"

#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"

namespace bsr {

// --- BSRButton ------------------------------------------------------------------------------

BSRButton::~BSRButton() = default;

// No contour means containsPoint is false for a plain BSRButton whatever its flags.
std::optional<QPainterPath> BSRButton::contourPath() const {
  return std::nullopt;
}

QRectF BSRButton::frame() const {
  return {};
}

QString BSRButton::name() const {
  return QStringLiteral("");
}

BSRButton::NameLabelAttributes BSRButton::nameLabelAttributes() const {
  NameLabelAttributes a;
  a.fontName = QStringLiteral("Helvetica");
  a.fontSize = 12;
  a.textColor = n2::Color::white(0);
  a.backgroundColor = n2::Color::white(1);
  // The three colours are grey levels of n2::Color::white; the subclasses start from these values
  // and override only what differs.
  a.borderColor = n2::Color::white(2.0 / 3.0);  // the platform's light grey
  a.margin = a.textMarginTop = a.textMarginBottom = a.textMarginLeft = a.textMarginRight = 10;
  return a;
}

bool BSRButton::containsPoint(const QPointF& point) const {
  // Checked before contourPath so a hidden or disabled button is never hit, even where a contour
  // exists.
  if (m_hidden || !m_enabled) return false;
  const std::optional<QPainterPath> contour = contourPath();
  return contour && contour->contains(point);
}

bool BSRButton::containsPoint(const QPointF& point, const QTransform& transform) const {
  if (m_hidden || !m_enabled) return false;
  const std::optional<QPainterPath> contour = contourPath();
  // The contour is mapped into the point's coordinates, not the point into the contour's.
  return contour && transform.map(*contour).contains(point);
}

// --- BSRLesionButton ------------------------------------------------------------------------

BSRLesionButton::BSRLesionButton(std::unique_ptr<BSRLesion> prototype) {
  // A null prototype is ignored, leaving this button without a prototype or marker: lesionType
  // gives -1, name "" and contourPath none.
  setLesionPrototype(std::move(prototype));
}

BSRLesionButton::~BSRLesionButton() = default;

void BSRLesionButton::setLesionPrototype(std::unique_ptr<BSRLesion> prototype) {
  if (!prototype) return;
  if (prototype.get() == m_prototype.get()) {
    // Handing back the lesion already owned must not let this unique_ptr delete it while
    // m_prototype still holds it; release drops the duplicate ownership.
    prototype.release();  // already ours
    return;
  }
  m_prototype = std::move(prototype);
  // The prototype is set to -1, no characterization, before its marker is built, so the button
  // face shows the uncharacterized look.
  m_prototype->setCharacterization(-1);
  // The marker keeps the raw prototype pointer; m_prototype owns the lesion it points at.
  m_representation = std::make_shared<BSRLesionRepresentation>(m_prototype.get());
}

qint64 BSRLesionButton::lesionType() const {
  return m_prototype ? m_prototype->type() : -1;
}

std::optional<QPainterPath> BSRLesionButton::contourPath() const {
  return m_representation ? m_representation->contourPath() : std::nullopt;
}

QRectF BSRLesionButton::frame() const {
  return m_representation ? m_representation->frame() : QRectF();
}

QString BSRLesionButton::name() const {
  return m_prototype ? m_prototype->typeString() : QStringLiteral("");
}

BSRButton::NameLabelAttributes BSRLesionButton::nameLabelAttributes() const {
  NameLabelAttributes a = BSRButton::nameLabelAttributes();
  a.margin = a.textMarginTop = a.textMarginBottom = a.textMarginLeft = a.textMarginRight = 5;
  return a;
}

// --- BSRCharacterizationButton --------------------------------------------------------------

BSRCharacterizationButton::BSRCharacterizationButton(qint64 characterization)
    : m_characterization(characterization) {}

std::optional<QPainterPath> BSRCharacterizationButton::contourPath() const {
  QPainterPath oval;
  // Always returns a path; with the default, null frame the oval is empty and contains no point.
  oval.addEllipse(m_frame);
  return oval;
}

QString BSRCharacterizationButton::name() const {
  return BSRLesion::stringForCharacterization(m_characterization);
}

BSRButton::NameLabelAttributes BSRCharacterizationButton::nameLabelAttributes() const {
  const n2::Color color = BSRLesion::colorForCharacterization(m_characterization);
  NameLabelAttributes a = BSRButton::nameLabelAttributes();
  a.fontSize = 8;
  // Text is the characterization colour blended 0.7 toward grey level 0 and background blended 0.8
  // toward level 1; the border is the colour made fully opaque.
  a.textColor = color.blended(0.7, n2::Color::white(0));
  a.backgroundColor = color.blended(0.8, n2::Color::white(1));
  a.borderColor = color.withAlpha(1);
  a.margin = 4;
  a.textMarginTop = 1;
  // A smaller top margin than the others: 1 against 3.
  a.textMarginBottom = a.textMarginLeft = a.textMarginRight = 3;
  return a;
}

}  // namespace bsr
