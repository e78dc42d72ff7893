#include "FindingsCellDelegate.h"

#include <QLineEdit>
#include <limits>

#include "kit/Columns.h"

namespace CORVIA_FW_NS {

QWidget* FindingsCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  emit editorOpened();
  auto* line = qobject_cast<QLineEdit*>(editor);
  const qsizetype maximum = index.data(kit::kMaximumLengthRole).value<qsizetype>();
  if (!line || maximum <= 0) return editor;
  // QLineEdit counts in an int; every bound a cell has is far below it.
  line->setMaxLength(int(std::min<qsizetype>(maximum, std::numeric_limits<int>::max())));
  connect(line, &QLineEdit::textEdited, this, [this, line, maximum] {
    if (line->text().size() >= maximum) emit boundReached(maximum);
  });
  return editor;
}

void FindingsCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (!line) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  // The text an editor opens with is the value as shown, which may be rounded (an estimate) or
  // written otherwise than it was typed: handing it back untouched could change what is kept.
  if (!line->isModified()) return;
  if (model->setData(index, line->text(), Qt::EditRole)) emit editTaken();
}

}  // namespace CORVIA_FW_NS

#include "moc_FindingsCellDelegate.cpp"
