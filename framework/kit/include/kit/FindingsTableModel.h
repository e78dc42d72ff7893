#pragma once
// The base of every findings table model: a table model that says why it refused an edit, so
// that the window can show the reason at the cell (a length beyond what the organ holds)
// rather than put the old value back without a word. Main thread only.

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QString>

namespace kit {

class FindingsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

 signals:
  // The edit of the cell at `index` was refused for `why` (the user's words); nothing changed.
  void editRefused(const QModelIndex& index, const QString& why);
};

}  // namespace kit
