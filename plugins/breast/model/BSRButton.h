#pragma once
// The small buttons the breast diagram draws itself: nine lesion-type buttons, from which a new
// marker is dragged, and five characterization buttons, which characterize the lesion of the
// selected marker. Each knows its flags, where it was last drawn (its hit region) and the look
// of the name label drawn above it while the pointer rests on it. Drawing belongs to
// BSRButtonPainter; where the buttons stand and what a press does belongs to the diagram.
//
// A button is hit where it was last drawn, in the coordinates it was drawn in; a hidden or a
// disabled button is never hit. Main thread only.

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <memory>
#include <optional>

#include "foundation/Color.h"

namespace bsr {

class BSRLesion;
class BSRLesionRepresentation;

class BSRButton {
 public:
  // The look of a button's name label.
  struct NameLabelAttributes {
    QString fontName;
    double fontSize = 0;  // in the units the label is drawn in
    n2::Color textColor;
    Qt::Alignment alignment = Qt::AlignHCenter;
    n2::Color backgroundColor;
    n2::Color borderColor;
    double margin = 0;  // between the button's top and the label's bottom
    double textMarginTop = 0, textMarginBottom = 0, textMarginLeft = 0, textMarginRight = 0;
  };

  BSRButton() = default;
  virtual ~BSRButton();

  bool enabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  bool hidden() const { return m_hidden; }
  void setHidden(bool hidden) { m_hidden = hidden; }
  bool mouseOver() const { return m_mouseOver; }
  void setMouseOver(bool over) { m_mouseOver = over; }

  // The clickable area of the last drawing; none for the base.
  virtual std::optional<QPainterPath> contourPath() const;
  // The rectangle of the last drawing; the zero rectangle for the base.
  virtual QRectF frame() const;
  // The label's text; "" for the base.
  virtual QString name() const;
  // Built anew at each call.
  virtual NameLabelAttributes nameLabelAttributes() const;

  // Hit tests: false when hidden or disabled; otherwise whether the contour holds `point` (in
  // the contour's coordinates), or holds it once mapped by `transform` (from the contour's
  // coordinates into the point's).
  bool containsPoint(const QPointF& point) const;
  bool containsPoint(const QPointF& point, const QTransform& transform) const;

 private:
  bool m_enabled = true;
  bool m_hidden = false;
  bool m_mouseOver = false;
};

// A lesion-type button: its face is the marker of a prototype lesion of its type, drawn
// 30 x 30; it is hit where that marker was last drawn.
class BSRLesionButton : public BSRButton {
 public:
  explicit BSRLesionButton(std::unique_ptr<BSRLesion> prototype);
  ~BSRLesionButton() override;

  BSRLesion* lesionPrototype() const { return m_prototype.get(); }
  // Takes a new prototype (the same lesion again changes nothing): the prototype shows the grey
  // of no characterization, and the button gets a new marker of it.
  void setLesionPrototype(std::unique_ptr<BSRLesion> prototype);
  const std::shared_ptr<BSRLesionRepresentation>& lesionRepresentation() const {
    return m_representation;
  }

  // The prototype's type.
  qint64 lesionType() const;

  std::optional<QPainterPath> contourPath() const override;
  QRectF frame() const override;
  // The type's text in the report language.
  QString name() const override;
  NameLabelAttributes nameLabelAttributes() const override;

 private:
  std::unique_ptr<BSRLesion> m_prototype;
  std::shared_ptr<BSRLesionRepresentation> m_representation;
};

// A characterization button: a small disc in the characterization's colour.
class BSRCharacterizationButton : public BSRButton {
 public:
  explicit BSRCharacterizationButton(qint64 characterization);

  qint64 characterization() const { return m_characterization; }
  void setCharacterization(qint64 characterization) { m_characterization = characterization; }
  void setFrame(const QRectF& frame) { m_frame = frame; }

  // The oval inscribed in the frame.
  std::optional<QPainterPath> contourPath() const override;
  QRectF frame() const override { return m_frame; }
  // The characterization's text in the report language.
  QString name() const override;
  NameLabelAttributes nameLabelAttributes() const override;

 private:
  qint64 m_characterization;
  QRectF m_frame;
};

}  // namespace bsr
