#pragma once
// One of the 16 numbered coronary segments of the diagram: its outline in the diagram's design
// space (921 x 508 units, origin at the lower left, y upwards), its number as text ("1" to "16")
// and its highlight state. The diagram view owns its segments; indicators only refer to them.
// Main thread only.

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "foundation/Color.h"
#include "kit/FlattenedPath.h"

namespace casr {

enum CASRSegmentState : quint64 { CASRSegmentStateNormal = 0, CASRSegmentStateHighlighted = 1 };

class CASRSegment : public QObject {
  Q_OBJECT
 public:
  explicit CASRSegment(QObject* parent = nullptr);
  ~CASRSegment() override;

  // The outline (filled and hit-tested with the non-zero winding rule, whatever the path says).
  const QPainterPath& path() const { return m_outline.path(); }
  void setPath(const QPainterPath& path);
  // The outline's tight bounds, computed once per path.
  QRectF bounds() const { return m_outline.boundingRect(); }

  quint64 state() const { return m_state; }
  void setState(quint64 state) { m_state = state; }
  void reset() { m_state = CASRSegmentStateNormal; }
  void highlight() { m_state = CASRSegmentStateHighlighted; }

  // The segment number as text, "1" to "16".
  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  // The name: segments sort by its integer value, so "10" comes after "9".
  QString description() const { return m_name; }

  // Translucent violet (0.6, 0, 1, alpha 0.2) while highlighted; clear in every other state.
  n2::Color backgroundColor() const;

  // Whether the outline contains `point` (design coordinates), as QPainterPath::contains answers
  // it with the winding rule.
  bool containsPoint(const QPointF& point) const;

 private:
  kit::FlattenedPath m_outline;
  quint64 m_state = CASRSegmentStateNormal;
  QString m_name;
};

}  // namespace casr
