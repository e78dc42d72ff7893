/*
 * Edits a cell with a combo box whose items come from the choices function when the editor is
 * made, with each choice's value stored as item data. setEditorData and setModelData then work
 * only on the box's own items and data. A pick emits commitData then closeEditor, and the editor
 * covers the cell's rectangle.
 */
#include "kit/ChoiceDelegate.h"

#include <QComboBox>
#include <QPointer>
#include <QTimer>

namespace kit {

ChoiceDelegate::ChoiceDelegate(ChoicesFunction choices, QObject* parent)
    : QStyledItemDelegate(parent), m_choices(std::move(choices)) {}

ChoiceDelegate::~ChoiceDelegate() = default;

int ChoiceDelegate::indexOfValue(const QList<Choice>& choices, const QVariant& value) {
  // An invalid value matches no choice, even a choice whose own value is invalid.
  if (!value.isValid()) return -1;
  for (int i = 0; i < choices.size(); ++i)
    if (choices[i].value == value) return i;
  return -1;
}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
  auto* box = new QComboBox(parent);
  box->setIconSize(m_iconSize);
  for (const Choice& choice : choices()) box->addItem(choice.icon, choice.label, choice.value);
  // A pick applies at once and ends the edit, as a pop-up button does.
  auto* self = const_cast<ChoiceDelegate*>(this);
  connect(box, &QComboBox::activated, self, [self, box] {
    emit self->commitData(box);
    emit self->closeEditor(box);
  });
  if (m_opensListAtOnce) {
    QPointer<QComboBox> guard(box);
    // Deferred to the next event-loop turn so the list opens after the view has placed and shown
    // the editor; the guard drops the call once the box is gone.
    QTimer::singleShot(0, box, [guard] {
      if (guard && guard->isVisible()) guard->showPopup();
    });
  }
  return box;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box) return;
  QList<Choice> list;
  // Built from the box's items rather than from choices(), so the selection matches the items
  // shown even if the list has changed since.
  for (int i = 0; i < box->count(); ++i) list.append({box->itemText(i), {}, box->itemData(i)});
  box->setCurrentIndex(indexOfValue(list, index.data(Qt::EditRole)));
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box || !model || box->currentIndex() < 0) return;
  model->setData(index, box->currentData(), Qt::EditRole);
}

void ChoiceDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

}  // namespace kit
