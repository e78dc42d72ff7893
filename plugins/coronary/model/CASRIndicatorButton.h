#pragma once
// A button of the row under the diagram: it shows the marker of a lesion grade or of a stent,
// and the user drags new indicators of that kind out of it.

#include <memory>

#include "CASRButton.h"

namespace casr {

class CASRIndicator;
class CASRIndicatorRepresentation;

class CASRIndicatorButton : public CASRButton {
 public:
  explicit CASRIndicatorButton(std::shared_ptr<CASRIndicator> prototype);
  ~CASRIndicatorButton() override;

  static std::unique_ptr<CASRIndicatorButton> buttonWithIndicator(
      std::shared_ptr<CASRIndicator> prototype);

  // A free-standing lesion of one grade or a stent, in no list: what the button creates and
  // shows. Its number stays -1, so its marker shows none.
  CASRIndicator* indicatorPrototype() const { return m_prototype.get(); }
  // The same prototype keeps the marker it has; a new one gets a new marker of its kind, with
  // its label switched off.
  void setIndicatorPrototype(std::shared_ptr<CASRIndicator> prototype);

  // The marker the button draws (its own, not the prototype's).
  CASRIndicatorRepresentation* indicatorRepresentation() const { return m_representation.get(); }
  void setIndicatorRepresentation(std::unique_ptr<CASRIndicatorRepresentation> representation);

  QPainterPath contourPath() const override;
  QRectF frame() const override;
  // The prototype's name: the grade text of a lesion, "Stent" for a stent.
  QString name() const override;
  CASRButtonNameLabelAttributes nameLabelAttributes() const override;
  // Nothing while hidden; else the marker in `rect` (faded to 0.3 while disabled), and the
  // hover label above it while the mouse is over it.
  void drawInRect(QPainter& painter, const QRectF& rect) override;

 private:
  std::shared_ptr<CASRIndicator> m_prototype;
  std::unique_ptr<CASRIndicatorRepresentation> m_representation;
};

}  // namespace casr
