#pragma once
// A findings table over an arranged list: one row per item of the list in arranged order, the
// cells and headers those of the plug-in's column table (kit/Columns.h; the table positions are
// the model's columns). Edits go through the column's edit function, so a value the item cannot
// take is refused and nothing changes; one its column refuses (Column::refusal) is told with
// editRefused. The model follows the list (arrangedObjectsChanged
// rebuilds the rows) and each listed item's valueChanged signal (its row's cells change).
//
// The header shows each column's title (kit::ColumnTable::tableTitle) with its full name as
// tool tip; its Qt::UserRole answers the column's identifier. Main thread only.

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include "kit/ArrangedList.h"
#include "kit/Columns.h"
#include "kit/FindingsTableModel.h"

namespace kit {

// T: the plug-in's item type (a ListItem and a QObject with a valueChanged signal).
template <class T>
class ColumnTableModel : public FindingsTableModel {
 public:
  // `columnCount`: the model's columns, the first `columnCount` table positions of `columns`.
  ColumnTableModel(ArrangedListOf<T>* list, ColumnTable<T> columns, int columnCount,
                   QObject* parent = nullptr)
      : FindingsTableModel(parent),
        m_list(list),
        m_columns(std::move(columns)),
        m_columnCount(columnCount) {
    if (list) connect(list, &ArrangedList::arrangedObjectsChanged, this, [this] { reload(); });
    followItems();
  }
  ~ColumnTableModel() override {
    for (const auto& c : m_connections) disconnect(c);
  }

  // The item of `row`, null outside the rows (or when the item is gone).
  T* objectAtRow(int row) const {
    if (row < 0 || row >= m_rows.size()) return nullptr;
    return m_rows.at(row).data();
  }
  // The row of `object`, or -1.
  int rowOfObject(const T* object) const {
    for (int r = 0; r < m_rows.size(); ++r)
      if (m_rows.at(r).data() == object) return r;
    return -1;
  }

  // Rebuilds every row (after a change of the list or of the report language).
  void reload() {
    beginResetModel();
    followItems();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(m_rows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : m_columnCount;
  }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    const T* object = objectAtRow(index.row());
    if (!object || !isColumn(index.column())) return {};
    return m_columns.tableData(*object, index.column(), role);
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override {
    T* object = objectAtRow(index.row());
    if (!object || role != Qt::EditRole || !isColumn(index.column())) return false;
    QString refused;
    const bool changed = m_columns.setTableData(*object, index.column(), value, &refused);
    if (!refused.isEmpty()) emit editRefused(index, refused);
    if (changed)
      emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(m_columnCount - 1));
    return changed;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (isColumn(index.column()) && m_columns.isEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
  }
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override {
    if (orientation != Qt::Horizontal || !isColumn(section)) return {};
    if (role == Qt::DisplayRole) return m_columns.tableTitle(section);
    // The full name, also where the title is a short one.
    if (role == Qt::ToolTipRole) return m_columns.tableHeader(section);
    if (role == Qt::UserRole) return m_columns.tableColumn(section).identifier;
    return {};
  }

 protected:
  const ColumnTable<T>& columns() const { return m_columns; }
  bool isColumn(int column) const { return column >= 0 && column < m_columnCount; }

 private:
  void followItems() {
    for (const auto& c : m_connections) disconnect(c);
    m_connections.clear();
    m_rows.clear();
    if (!m_list) return;
    for (T* object : m_list->arrangedObjects()) {
      m_rows.append(object);
      m_connections.append(connect(object, &T::valueChanged, this, [this, object] {
        const int row = rowOfObject(object);
        if (row >= 0) emit dataChanged(index(row, 0), index(row, m_columnCount - 1));
      }));
    }
  }

  QPointer<ArrangedListOf<T>> m_list;
  ColumnTable<T> m_columns;
  int m_columnCount;
  QList<QPointer<T>> m_rows;
  QList<QMetaObject::Connection> m_connections;
};

}  // namespace kit
