#pragma once
// A score disk as a control of its own: the report window shows four, one per score type, for
// the selected lesion, and steps that score when one is clicked.
//
// Only the disk takes clicks: a press beside it in the widget's frame is left to the parent, as
// if it had missed the control. A click on the disk emits clicked() on release.
//
// The value (objectValue) is none, a score number or a text (PSRLesionScoreDisk). Setting the
// value, the score type or the highlight does not redraw; the window asks for the redisplay.
// Main thread only.

#include <QVariant>
#include <QWidget>

namespace psr {

class PSRLesionScoreView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QVariant objectValue READ objectValue WRITE setObjectValue)
  // The value binding's name for the same value.
  Q_PROPERTY(QVariant value READ objectValue WRITE setObjectValue)
  Q_PROPERTY(bool highlightedScore READ highlightedScore WRITE setHighlightedScore)
  Q_PROPERTY(quint64 scoreType READ scoreType WRITE setScoreType)
 public:
  explicit PSRLesionScoreView(QWidget* parent = nullptr);
  ~PSRLesionScoreView() override;

  QVariant objectValue() const { return m_objectValue; }
  void setObjectValue(const QVariant& value) { m_objectValue = value; }
  bool highlightedScore() const { return m_highlightedScore; }
  void setHighlightedScore(bool highlighted) { m_highlightedScore = highlighted; }
  quint64 scoreType() const { return m_scoreType; }
  void setScoreType(quint64 scoreType) { m_scoreType = scoreType; }

  // Whether a point in the parent's coordinates lands on the disk of this control's frame.
  bool hitTest(const QPointF& pointInParent) const;

  // "PSRLesionScoreView <sequence name> <value text>".
  QString description() const;

  QSize sizeHint() const override;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QVariant m_objectValue;
  bool m_highlightedScore = false;
  quint64 m_scoreType = 0;
  bool m_pressed = false;
};

}  // namespace psr
