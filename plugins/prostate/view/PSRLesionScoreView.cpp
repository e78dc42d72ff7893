/*
 * Wraps one score disk as a clickable widget. It draws the disk in its own rect and hit-tests in
 * parent coordinates through its geometry. m_pressed pairs an accepted press with the next left
 * release.
 */
#include "PSRLesionScoreView.h"

#include <QMouseEvent>
#include <QPainter>

#include "PSRLesionScoreDisk.h"

namespace psr {

PSRLesionScoreView::PSRLesionScoreView(QWidget* parent) : QWidget(parent) {}

PSRLesionScoreView::~PSRLesionScoreView() = default;

bool PSRLesionScoreView::hitTest(const QPointF& pointInParent) const {
  // geometry() is in the parent's coordinates, which is why the point must be as well.
  return PSRLesionScoreDisk::diskContainsPoint(QRectF(geometry()), pointInParent);
}

QString PSRLesionScoreView::description() const {
  return PSRLesionScoreDisk::description(QStringLiteral("PSRLesionScoreView"), m_objectValue,
                                         m_scoreType);
}

QSize PSRLesionScoreView::sizeHint() const {
  return QSize(24, 24);
}

void PSRLesionScoreView::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  QPainter painter(this);
  // A disk inside a window lifts its text by one unit.
  PSRLesionScoreDisk::draw(painter, QRectF(rect()), m_objectValue, m_scoreType, m_highlightedScore,
                           parentWidget() ? 1.0 : 0.0);
}

void PSRLesionScoreView::mousePressEvent(QMouseEvent* event) {
  // The press is mapped to parent coordinates for hitTest. A miss clears m_pressed and is ignored,
  // so the parent receives it.
  if (event->button() != Qt::LeftButton || !hitTest(mapToParent(event->position()))) {
    m_pressed = false;
    event->ignore();  // beside the disk: not this control's click
    return;
  }
  m_pressed = true;
  event->accept();
}

void PSRLesionScoreView::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release after an accepted press emits clicked(). The release position is not tested.
  if (!m_pressed || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_pressed = false;
  event->accept();
  emit clicked();
}

}  // namespace psr

#include "moc_PSRLesionScoreView.cpp"
