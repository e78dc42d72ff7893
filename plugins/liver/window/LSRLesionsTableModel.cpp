/*
 * Presents the liver lesions as a Qt table model and leaves cell contents, edits and headers to
 * the ColumnTable from LSRLesionColumns. Its rows are a snapshot of the array controller's
 * arranged objects, held as QPointers and rebuilt by reload on each arrangedObjectsChanged. Each
 * listed lesion's valueChanged is connected so that a change repaints its whole row. Those
 * connections are kept in m_connections, so a rebuild drops the old ones before it makes new ones.
 */
#include "LSRLesionsTableModel.h"

#include "LSRBundle.h"
#include "LSRLesion.h"
#include "LSRLesionsArrayController.h"

namespace lsr {

LSRLesionsTableModel::LSRLesionsTableModel(LSRLesionsArrayController* lesions, QObject* parent)
    : kit::FindingsTableModel(parent), m_lesions(lesions), m_columns(LSRLesionColumns::table()) {
  // The enum's count (16) must equal the number of columns with a table header; adding a table
  // column means changing the enum too.
  Q_ASSERT(m_columns.tableColumnCount() == ColumnCount);
  if (lesions)
    connect(lesions, &LSRLesionsArrayController::arrangedObjectsChanged, this,
            &LSRLesionsTableModel::reload);
  // Fills the rows without a model reset, since no view can be attached during construction.
  followLesions();
}

LSRLesionsTableModel::~LSRLesionsTableModel() {
  for (const auto& c : m_connections) disconnect(c);
}

QString LSRLesionsTableModel::sizeHeaderString() {
  return QStringLiteral("%1 [%2]").arg(localizedString(QStringLiteral("Size")),
                                       LSRLesion::defaultUnits());
}

LSRLesion* LSRLesionsTableModel::lesionAtRow(int row) const {
  if (row < 0 || row >= m_rows.size()) return nullptr;
  // The QPointer reads null once its lesion has been deleted, so data and setData answer nothing
  // for that row until the next reload.
  return m_rows.at(row).data();
}

int LSRLesionsTableModel::rowOfLesion(const LSRLesion* lesion) const {
  for (int r = 0; r < m_rows.size(); ++r)
    if (m_rows.at(r).data() == lesion) return r;
  return -1;
}

void LSRLesionsTableModel::reload() {
  beginResetModel();
  followLesions();
  endResetModel();
}

void LSRLesionsTableModel::followLesions() {
  for (const auto& c : m_connections) disconnect(c);
  m_connections.clear();
  m_rows.clear();
  if (!m_lesions) return;
  for (LSRLesion* lesion : m_lesions->arrangedObjects()) {
    m_rows.append(lesion);
    // The row is looked up when the signal arrives; a lesion that is no longer listed (-1) emits
    // nothing.
    m_connections.append(connect(lesion, &LSRLesion::valueChanged, this, [this, lesion] {
      const int row = rowOfLesion(lesion);
      if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }));
  }
}

int LSRLesionsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int LSRLesionsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant LSRLesionsTableModel::data(const QModelIndex& index, int role) const {
  const LSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion || index.column() < 0 || index.column() >= ColumnCount) return {};
  return m_columns.tableData(*lesion, index.column(), role);
}

bool LSRLesionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  LSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion || index.column() < 0 || index.column() >= ColumnCount) return false;
  QVariant taken = value;
  if (isCharacteristicColumn(index.column())) {
    // A check box hands its state; the lesion takes a boolean.
    if (role != Qt::CheckStateRole) return false;
    // Qt::Checked becomes true; Unchecked and PartiallyChecked both become false.
    taken = QVariant(value.toInt() == Qt::Checked);
  } else if (role != Qt::EditRole) {
    return false;
  }
  QString refused;
  const bool changed = m_columns.setTableData(*lesion, index.column(), taken, &refused);
  // A refusal is reported even though nothing changed.
  if (!refused.isEmpty()) emit editRefused(index, refused);
  // The whole row is announced, as for a lesion's valueChanged, rather than the single cell.
  if (changed) emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
  return changed;
}

Qt::ItemFlags LSRLesionsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // A column without an edit function keeps the base flags, so it is neither checkable nor
  // editable.
  if (index.column() < 0 || index.column() >= ColumnCount || !m_columns.isEditable(index.column()))
    return f;
  if (isCharacteristicColumn(index.column())) return f | Qt::ItemIsUserCheckable;
  return f | Qt::ItemIsEditable;
}

QVariant LSRLesionsTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  // UserRole gives the column's identifier, so a column can be found by name rather than by
  // position.
  if (role == Qt::UserRole) return m_columns.tableColumn(section).identifier;
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // Built on each call, so the header shows the unit in force at that moment.
  if (section == ColumnSize) return sizeHeaderString();
  // The characteristics show short titles, their full names as tool tips: twelve full names
  // would push the size, the diagnostic and the comment out of the window.
  return role == Qt::ToolTipRole ? m_columns.tableHeader(section) : m_columns.tableTitle(section);
}

}  // namespace lsr

#include "moc_LSRLesionsTableModel.cpp"
