#include "PSRLesionsTableModel.h"

#include "PSRLesion.h"
#include "PSRLesionColumns.h"
#include "PSRLesionsArrayController.h"
#include "PSRSegment.h"

namespace psr {

namespace {

const kit::ColumnTable<PSRLesion>& columns() {
  return PSRLesionColumns::table();
}

}  // namespace

PSRLesionsTableModel::PSRLesionsTableModel(PSRLesionsArrayController* lesions, QObject* parent)
    : QAbstractTableModel(parent), m_lesions(lesions) {
  if (lesions)
    connect(lesions, &PSRLesionsArrayController::arrangedObjectsChanged, this,
            &PSRLesionsTableModel::reload);
  followLesions();
}

PSRLesionsTableModel::~PSRLesionsTableModel() {
  for (const auto& c : m_connections) disconnect(c);
}

QString PSRLesionsTableModel::identifierForColumn(int column) {
  if (column < 0 || column >= ColumnCount) return QStringLiteral("");
  return columns().tableColumn(column).identifier;
}

int PSRLesionsTableModel::columnForIdentifier(const QString& identifier) {
  return columns().tablePosition(identifier);
}

int PSRLesionsTableModel::columnForScoreType(quint64 type) {
  return type <= PSRScoreTypePIRADS ? ColumnT2 + int(type) : -1;
}

PSRLesion* PSRLesionsTableModel::lesionAtRow(int row) const {
  if (row < 0 || row >= m_rows.size()) return nullptr;
  return m_rows.at(row).data();
}

int PSRLesionsTableModel::rowOfLesion(const PSRLesion* lesion) const {
  for (int r = 0; r < m_rows.size(); ++r) {
    if (m_rows.at(r).data() == lesion) return r;
  }
  return -1;
}

void PSRLesionsTableModel::reload() {
  beginResetModel();
  followLesions();
  endResetModel();
}

void PSRLesionsTableModel::followLesions() {
  for (const auto& c : m_connections) disconnect(c);
  m_connections.clear();
  m_rows.clear();
  if (!m_lesions) return;
  for (PSRLesion* lesion : m_lesions->arrangedObjects()) {
    m_rows.append(lesion);
    m_connections.append(connect(lesion, &PSRLesion::valueChanged, this, [this, lesion] {
      const int row = rowOfLesion(lesion);
      if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }));
  }
}

int PSRLesionsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int PSRLesionsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant PSRLesionsTableModel::data(const QModelIndex& index, int role) const {
  const PSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion || index.column() < 0 || index.column() >= ColumnCount) return {};
  return columns().tableData(*lesion, index.column(), role);
}

bool PSRLesionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  PSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion || role != Qt::EditRole || index.column() < 0 || index.column() >= ColumnCount)
    return false;
  const bool changed = columns().setTableData(*lesion, index.column(), value);
  if (changed) emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
  return changed;
}

Qt::ItemFlags PSRLesionsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() >= 0 && index.column() < ColumnCount && columns().isEditable(index.column()))
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant PSRLesionsTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::DisplayRole) return columns().tableHeader(section);
  if (role == Qt::UserRole) return identifierForColumn(section);
  return {};
}

}  // namespace psr
