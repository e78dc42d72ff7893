#pragma once
// One of the 30 segments of the breast diagram: 16 in the oblique view, 14 in the craniocaudal
// view, named "1" to "30". Its outline is in the diagram's design space (738 x 363 units, origin
// at the lower left, y upwards).
//
// The diagram view owns its segments and creates them once; lesions refer to them through
// guarded pointers, so a lesion never reaches a destroyed segment. Main thread only.

#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include "foundation/Color.h"

namespace bsr {

enum BSRSegmentState : quint64 {
  BSRSegmentStateNormal = 0,
  BSRSegmentStateHighlighted = 1,
  BSRSegmentStateHidden = 2,
};
enum BSRSegmentView : quint64 {
  BSRSegmentViewNone = 0,
  BSRSegmentViewOblique = 1,
  BSRSegmentViewCraniocaudal = 2,
};
enum BSRSegmentSide : quint64 {
  BSRSegmentSideNone = 0,
  BSRSegmentSideLeft = 1,
  BSRSegmentSideRight = 2,
};
// Depth bands: 1 the middle of the breast, 2 the nipple region, 3 along the chest wall.
enum BSRSegmentAnteroposterior : quint64 {
  BSRSegmentAnteroposteriorNone = 0,
  BSRSegmentAnteroposteriorMiddle = 1,
  BSRSegmentAnteroposteriorNipple = 2,
  BSRSegmentAnteroposteriorChestWall = 3,
};

class BSRSegment : public QObject {
  Q_OBJECT
 public:
  // The platform's stroke miter limit, kept by a path that sets none of its own.
  static constexpr double kDefaultMiterLimit = 10;

  explicit BSRSegment(QObject* parent = nullptr);
  ~BSRSegment() override;

  // Closed outline in design coordinates, non-zero winding fill rule.
  const QPainterPath& path() const { return m_path; }
  void setPath(const QPainterPath& path);
  // The miter limit the path is stroked with (4 for most segments, else the default).
  double miterLimit() const { return m_miterLimit; }
  void setMiterLimit(double limit) { m_miterLimit = limit; }

  quint64 state() const { return m_state; }
  void reset() { m_state = BSRSegmentStateNormal; }
  void highlight() { m_state = BSRSegmentStateHighlighted; }
  void hide() { m_state = BSRSegmentStateHidden; }

  // The segment's number as decimal text, "1" to "30"; the saved state names segments by it.
  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  // The text a list shows for the segment: its name. Lists sort segments by its number.
  QString description() const { return m_name; }

  quint64 view() const { return m_view; }
  void setView(quint64 view) { m_view = view; }
  quint64 side() const { return m_side; }
  void setSide(quint64 side) { m_side = side; }
  quint64 anteroposterior() const { return m_anteroposterior; }
  void setAnteroposterior(quint64 band) { m_anteroposterior = band; }

  // The nipple of the segment's breast in its view; (0, 0) until the diagram sets it.
  QPointF nipplePoint() const { return m_nipplePoint; }
  void setNipplePoint(const QPointF& point) { m_nipplePoint = point; }

  // Fill for the current state: clear when normal, translucent violet when highlighted (a
  // dragged marker would land here), half-transparent black when hidden (it may not).
  n2::Color backgroundColor() const;

 private:
  QPainterPath m_path;
  double m_miterLimit = kDefaultMiterLimit;
  quint64 m_state = BSRSegmentStateNormal;
  QString m_name;
  quint64 m_view = BSRSegmentViewNone;
  quint64 m_side = BSRSegmentSideNone;
  quint64 m_anteroposterior = BSRSegmentAnteroposteriorNone;
  QPointF m_nipplePoint;
};

}  // namespace bsr
