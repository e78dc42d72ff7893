#include "PSRLesionScoreDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "PSRLesionScoreDisk.h"

namespace psr {

PSRLesionScoreDelegate::PSRLesionScoreDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

PSRLesionScoreDelegate::~PSRLesionScoreDelegate() = default;

void PSRLesionScoreDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  // The row's selection background first, as the table draws it for any cell.
  QStyleOptionViewItem background(option);
  initStyleOption(&background, index);
  background.text.clear();
  background.icon = QIcon();
  background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
  PSRLesionScoreDisk::draw(*painter, QRectF(option.rect), index.data(Qt::EditRole), m_scoreType,
                           m_highlightedScore, 0.0);
}

QSize PSRLesionScoreDelegate::sizeHint(const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  Q_UNUSED(option);
  Q_UNUSED(index);
  return QSize(24, 24);
}

bool PSRLesionScoreDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                         const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
  Q_UNUSED(model);
  // The table hands its delegate the release of a click that pressed and released on the same
  // cell (a press it keeps for its selection): that is where the click is decided.
  if (event->type() != QEvent::MouseButtonRelease || !m_takesClicks) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const bool number = PSRLesionScoreDisk::kindOfValue(index.data(Qt::EditRole)) ==
                      PSRLesionScoreDisk::ValueKind::Number;
  if (!number || PSRLesionScoreDisk::diskContainsPoint(QRectF(option.rect), mouse->position()))
    emit scoreClicked(index);
  else
    emit sequenceRequested(m_scoreType);
  return false;
}

}  // namespace psr

#include "moc_PSRLesionScoreDelegate.cpp"
