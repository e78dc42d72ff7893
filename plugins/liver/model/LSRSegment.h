#pragma once
// One of the nine Couinaud segments of the 2D liver diagram: its closed outline in the diagram's
// design space (1257 x 521 units, y upwards), its name ("1", "2", "3", "4a", "4b", "5", "6", "7",
// "8") and its highlight state. Highlighting a segment also highlights the segment of the same
// name in the 3D view (through LSR3DDiagramAccess); resetting it leaves the 3D view alone.
//
// The diagram that creates the segments owns them; lesions refer to them through guarded
// pointers. Main thread only.

#include <QObject>
#include <QPainterPath>
#include <QString>

#include "foundation/Color.h"

namespace lsr {

enum LSRSegmentState : quint64 { LSRSegmentStateNormal = 0, LSRSegmentStateHighlighted = 1 };

class LSRSegment : public QObject {
  Q_OBJECT
 public:
  explicit LSRSegment(QObject* parent = nullptr);
  ~LSRSegment() override;

  // Closed outline in design coordinates (non-zero winding fill rule).
  const QPainterPath& path() const { return m_path; }
  void setPath(const QPainterPath& path) { m_path = path; }

  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }

  quint64 state() const { return m_state; }
  void setState(quint64 state) { m_state = state; }

  // State highlighted, then the 3D view (if there is one) highlights the segment of this name.
  void highlight();
  // State normal; the 3D view keeps its highlight.
  void reset() { m_state = LSRSegmentStateNormal; }

  // Translucent violet (0.6, 0, 1, alpha 0.2) when highlighted, the clear colour otherwise.
  n2::Color backgroundColor() const;

  // The name (the platform's description of a segment).
  QString description() const { return m_name; }

 private:
  QPainterPath m_path;
  quint64 m_state = LSRSegmentStateNormal;
  QString m_name;
};

}  // namespace lsr
