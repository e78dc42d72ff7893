#include "EditRefusalBanner.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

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

// The place of a view or field in its layout, shared with the note under it: it asks the layout
// for what the field alone asks, and lays the note, while it shows, over the bottom of that
// room, the field taking the rest (no less than its least height). A field that cannot be made
// lower asks for the note's room besides its own.
class NotePlace : public QLayoutItem {
 public:
  NotePlace(QWidget* field, EditRefusalBanner* note, Qt::Alignment alignment)
      : QLayoutItem(alignment), m_field(field), m_note(note) {
    m_field.setAlignment(alignment);
  }

  QSize sizeHint() const override { return m_field.sizeHint() + noteAsked(); }
  QSize minimumSize() const override { return m_field.minimumSize() + noteAsked(); }
  QSize maximumSize() const override {
    const QSize most = m_field.maximumSize();
    return most.height() >= QWIDGETSIZE_MAX ? most : most + noteAsked();
  }
  Qt::Orientations expandingDirections() const override { return m_field.expandingDirections(); }
  bool hasHeightForWidth() const override { return m_field.hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    return m_field.heightForWidth(width) + noteAsked().height();
  }
  QSizePolicy::ControlTypes controlTypes() const override { return m_field.controlTypes(); }
  bool isEmpty() const override { return m_field.isEmpty(); }
  void invalidate() override { m_field.invalidate(); }
  QWidget* widget() const override { return m_field.widget(); }
  QRect geometry() const override { return m_rect; }

  void setGeometry(const QRect& rect) override {
    m_rect = rect;
    const int note = !m_note || m_note->isHidden() ? 0 : noteHeight(rect.width());
    const int field =
        std::max(rect.height() - note, std::min(rect.height(), m_field.minimumSize().height()));
    m_field.setGeometry(QRect(rect.topLeft(), QSize(rect.width(), field)));
    if (note == 0) return;
    // Made after the field, it lies above it where it covers the field.
    m_note->setGeometry(QRect(rect.left(), rect.bottom() + 1 - note, rect.width(), note));
  }

  // The note is going: the field keeps the place alone.
  void forgetNote() { m_note = nullptr; }

  // The note showed, went or changed its text: laid out again where it is, or, when the field
  // makes no room for it, in a layout that does.
  void update(QLayout* holder) {
    if (reservesRoom())
      holder->invalidate();
    else if (m_rect.isValid())
      setGeometry(m_rect);
  }

 private:
  bool reservesRoom() const {
    return !(m_field.widget()->sizePolicy().verticalPolicy() & QSizePolicy::ShrinkFlag);
  }
  int noteHeight(int width) const {
    const int wanted =
        m_note->hasHeightForWidth() ? m_note->heightForWidth(width) : m_note->sizeHint().height();
    return std::max(wanted, m_note->minimumSizeHint().height());
  }
  QSize noteAsked() const {
    if (!m_note || m_note->isHidden() || !reservesRoom()) return {0, 0};
    return {0, noteHeight(m_rect.isValid() ? m_rect.width() : m_field.sizeHint().width())};
  }

  QWidgetItem m_field;
  EditRefusalBanner* m_note;  // null once it is gone
  QRect m_rect;
};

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
  auto* box = qobject_cast<QBoxLayout*>(holder);
  auto* grid = qobject_cast<QGridLayout*>(holder);
  if (box || grid) {
    // `below`'s own place, the same stretch, cell and alignment, now shared with the note.
    int row = 0, column = 0, rows = 1, columns = 1;
    if (grid) grid->getItemPosition(index, &row, &column, &rows, &columns);
    const int stretch = box ? box->stretch(index) : 0;
    QLayoutItem* item = holder->takeAt(index);
    const Qt::Alignment alignment = item->alignment();
    delete item;
    m_place = new NotePlace(below, this, alignment);
    if (box) {
      box->insertItem(index, m_place);
      box->setStretch(index, stretch);
    } else {
      grid->addItem(m_place, row, column, rows, columns, alignment);
    }
    m_holder = holder;
  } else if (QLayout* layout = below->parentWidget()->layout()) {
    layout->addWidget(this);
  }
}

EditRefusalBanner::~EditRefusalBanner() {
  if (NotePlace* place = placeInLayout()) place->forgetNote();
}

NotePlace* EditRefusalBanner::placeInLayout() const {
  // The layout deletes its places with itself, or with the field it holds.
  return m_place && m_holder && m_holder->indexOf(m_place) >= 0 ? m_place : nullptr;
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
  const bool handled = QFrame::event(event);
  switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::LayoutRequest:
      // Shown, gone, or another text: its room under the field follows.
      if (NotePlace* place = placeInLayout()) place->update(m_holder);
      break;
    default:
      break;
  }
  return handled;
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
