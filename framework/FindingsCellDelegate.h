#pragma once
// The editor of a findings table's text and number cells (every cell whose column has no
// delegate of its own): the table's usual line edit, with the rules every findings table keeps.
// - An editor closed without a change (opened, then Return, Tab, a click elsewhere) hands
//   nothing back: the cell's value stays exactly as it was kept, whatever its text shows.
// - A cell with a bound (kit::kMaximumLengthRole) takes at most that many characters in its
//   editor; reaching the bound is told (boundReached), since a paste beyond it is cut there.
// Main thread only.

#include <QStyledItemDelegate>

#include "ReportFrameworkNamespace.h"

namespace CORVIA_FW_NS {

class FindingsCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 signals:
  // An editor was opened on a cell.
  void editorOpened() const;
  // The text in an editor reached its cell's bound of `maximum` characters.
  void boundReached(qsizetype maximum) const;
  // The model took an edited value.
  void editTaken() const;
};

}  // namespace CORVIA_FW_NS
