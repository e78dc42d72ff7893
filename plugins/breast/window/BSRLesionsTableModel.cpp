#include "BSRLesionsTableModel.h"

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRLesionsArrayController.h"

namespace bsr {

BSRLesionsTableModel::BSRLesionsTableModel(BSRLesionsArrayController* lesions,
                                           BSRLesionColumns::SegmentChoices segmentChoices,
                                           QObject* parent)
    : QAbstractTableModel(parent),
      m_lesions(lesions),
      m_columns(BSRLesionColumns::table(std::move(segmentChoices))) {
  Q_ASSERT(m_columns.tableColumnCount() == ColumnCount);
  if (lesions)
    connect(lesions, &BSRLesionsArrayController::arrangedObjectsChanged, this,
            &BSRLesionsTableModel::reload);
  followLesions();
}

BSRLesionsTableModel::~BSRLesionsTableModel() {
  for (const auto& c : m_connections) disconnect(c);
}

QString BSRLesionsTableModel::sizeHeaderString() {
  return QStringLiteral("%1 [%2]").arg(localizedString(QStringLiteral("Size")),
                                       BSRLesion::defaultUnits());
}

QString BSRLesionsTableModel::distanceHeaderString() {
  return QStringLiteral("%1 [%2]").arg(localizedString(QStringLiteral("Distance")),
                                       BSRLesion::defaultUnits());
}

BSRLesion* BSRLesionsTableModel::lesionAtRow(int row) const {
  if (row < 0 || row >= m_rows.size()) return nullptr;
  return m_rows.at(row).data();
}

int BSRLesionsTableModel::rowOfLesion(const BSRLesion* lesion) const {
  for (int r = 0; r < m_rows.size(); ++r)
    if (m_rows.at(r).data() == lesion) return r;
  return -1;
}

void BSRLesionsTableModel::reload() {
  beginResetModel();
  followLesions();
  endResetModel();
}

void BSRLesionsTableModel::followLesions() {
  for (const auto& c : m_connections) disconnect(c);
  m_connections.clear();
  m_rows.clear();
  if (!m_lesions) return;
  for (BSRLesion* lesion : m_lesions->arrangedObjects()) {
    m_rows.append(lesion);
    m_connections.append(connect(lesion, &BSRLesion::valueChanged, this, [this, lesion] {
      const int row = rowOfLesion(lesion);
      if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }));
  }
}

int BSRLesionsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int BSRLesionsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant BSRLesionsTableModel::data(const QModelIndex& index, int role) const {
  const BSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion || index.column() < 0 || index.column() >= ColumnCount) return {};
  return m_columns.tableData(*lesion, index.column(), role);
}

bool BSRLesionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  BSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion || role != Qt::EditRole || index.column() < 0 || index.column() >= ColumnCount)
    return false;
  const bool changed = m_columns.setTableData(*lesion, index.column(), value);
  if (changed) emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
  return changed;
}

Qt::ItemFlags BSRLesionsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() >= 0 && index.column() < ColumnCount && m_columns.isEditable(index.column()))
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant BSRLesionsTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::UserRole) return m_columns.tableColumn(section).identifier;
  if (role != Qt::DisplayRole) return {};
  if (section == ColumnSize) return sizeHeaderString();
  if (section == ColumnDistance) return distanceHeaderString();
  return m_columns.tableHeader(section);
}

}  // namespace bsr
