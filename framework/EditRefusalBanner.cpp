#include "EditRefusalBanner.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "foundation/StringEscaping.h"

namespace CORVIA_FW_NS {

namespace {

// The layout that holds `widget` itself, and its place there; null when none does.
QLayout* layoutHolding(QLayout* layout, QWidget* widget, int* index) {
  if (!layout) return nullptr;
  const int at = layout->indexOf(widget);
  if (at >= 0) {
    *index = at;
    return layout;
  }
  for (int i = 0; i < layout->count(); ++i) {
    if (QLayout* found = layoutHolding(layout->itemAt(i)->layout(), widget, index)) return found;
  }
  return nullptr;
}

}  // namespace

EditRefusalBanner::EditRefusalBanner(QWidget* below, const QString& dismissText)
    : QFrame(below ? below->parentWidget() : nullptr) {
  setObjectName(QStringLiteral("editRefusalBanner"));
  setFrameShape(QFrame::StyledPanel);
  // The colours of a tip, which the appearance keeps readable in light and dark.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
  setPalette(colours);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 3, 3, 3);
  auto* icon = new QLabel(this);
  const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side));
  icon->setAlignment(Qt::AlignTop);
  row->addWidget(icon);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("editRefusalText"));
  m_label->setWordWrap(true);
  m_label->setTextFormat(Qt::PlainText);
  m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long reason wraps within the room the window has; it never widens the window.
  m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(m_label, 1);
  m_dismiss = new QToolButton(this);
  m_dismiss->setObjectName(QStringLiteral("editRefusalDismiss"));
  m_dismiss->setAutoRaise(true);
  m_dismiss->setText(QStringLiteral("\u00D7"));
  m_dismiss->setToolTip(dismissText);
  m_dismiss->setAccessibleName(dismissText);
  row->addWidget(m_dismiss, 0, Qt::AlignTop);
  connect(m_dismiss, &QToolButton::clicked, this, &EditRefusalBanner::dismiss);

  hide();
  if (!below || !below->parentWidget()) return;
  int index = -1;
  QLayout* holder = layoutHolding(below->parentWidget()->layout(), below, &index);
  if (auto* box = qobject_cast<QBoxLayout*>(holder)) {
    box->insertWidget(index + 1, this);
  } else if (auto* grid = qobject_cast<QGridLayout*>(holder)) {
    // A row of its own under the grid, across all its columns.
    grid->addWidget(this, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (QLayout* layout = below->parentWidget()->layout()) {
    layout->addWidget(this);
  }
}

void EditRefusalBanner::tell(const QString& why) {
  ++m_told;
  const QWidget* w = window();
  m_unseen = w->isVisible() && !w->isActiveWindow();
  m_label->setText(why);
  m_label->setToolTip(n2::string::plainAutoText(why));
  show();
}

bool EditRefusalBanner::event(QEvent* event) {
  // Its window in front again: the user sees what it says.
  if (event->type() == QEvent::WindowActivate) m_unseen = false;
  return QFrame::event(event);
}

void EditRefusalBanner::dismiss() {
  m_unseen = false;
  m_label->clear();
  m_label->setToolTip(QString());
  hide();
}

QString EditRefusalBanner::text() const {
  return isHidden() ? QString() : m_label->text();
}

}  // namespace CORVIA_FW_NS

#include "moc_EditRefusalBanner.cpp"
