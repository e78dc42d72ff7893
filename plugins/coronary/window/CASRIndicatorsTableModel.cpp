/*
 * Backs one coronary table with a snapshot of the list's arranged indicators. The snapshot is
 * rebuilt by reload whenever the list rearranges, and a single row is refreshed when one listed
 * indicator reports a change. Cells, headers and editability come from the column table. The model
 * itself only maps the segment column between a choice position and a segment object, and after a
 * taken edit it tells the list that editing ended. The segment choices come from a function the
 * owner sets later, so they are read anew at each call rather than fixed at construction.
 */
#include "CASRIndicatorsTableModel.h"

#include "CASRIndicator.h"
#include "CASRIndicatorColumns.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRSegment.h"

namespace casr {

CASRIndicatorsTableModel::CASRIndicatorsTableModel(CASRIndicatorsArrayController* list,
                                                   const kit::ColumnTable<CASRIndicator>& columns,
                                                   QObject* parent)
    : kit::FindingsTableModel(parent), m_list(list), m_columns(columns) {
  // A null list gives an empty table: no signal is connected and reload finds nothing to add.
  if (list) {
    connect(list, &kit::ArrangedList::arrangedObjectsChanged, this,
            &CASRIndicatorsTableModel::reload);
    // One value may feed several columns, so a change refreshes the whole row; an indicator not in
    // the snapshot (rowOf gives -1) is ignored.
    connect(list, &CASRIndicatorsArrayController::indicatorDidChange, this,
            [this](CASRIndicator* indicator, const QString&) {
              const int row = rowOf(indicator);
              if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            });
  }
  // Fills the rows at once, so the table is populated before the list's first rearrangement
  // signal.
  reload();
}

CASRIndicatorsTableModel::~CASRIndicatorsTableModel() = default;

int CASRIndicatorsTableModel::columnForIdentifier(const QString& identifier) const {
  return m_columns.tablePosition(identifier);
}

CASRIndicator* CASRIndicatorsTableModel::indicatorAtRow(int row) const {
  // Rows are QPointers, so an indicator deleted since the last reload gives null here, as does a
  // row out of range.
  if (row < 0 || row >= m_rows.size()) return nullptr;
  return m_rows.at(row).data();
}

int CASRIndicatorsTableModel::rowOf(const CASRIndicator* indicator) const {
  // A linear search of the snapshot; the first match wins, and -1 means the indicator is not
  // shown.
  for (int r = 0; r < m_rows.size(); ++r)
    if (m_rows.at(r).data() == indicator) return r;
  return -1;
}

bool CASRIndicatorsTableModel::isSegmentColumn(int column) const {
  return column == columnForIdentifier(QStringLiteral("Segment"));
}

void CASRIndicatorsTableModel::reload() {
  // The reset brackets the clearing and refilling so views drop their indexes and selection before
  // the rows change under them.
  beginResetModel();
  m_rows.clear();
  if (m_list)
    for (CASRIndicator* indicator : m_list->arrangedObjects()) m_rows.append(indicator);
  endResetModel();
}

int CASRIndicatorsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int CASRIndicatorsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_columns.tableColumnCount();
}

QVariant CASRIndicatorsTableModel::data(const QModelIndex& index, int role) const {
  const CASRIndicator* indicator = indicatorAtRow(index.row());
  if (!indicator || index.column() < 0 || index.column() >= columnCount()) return {};
  // Only the segment column's edit role is translated, because the choice delegate works with
  // positions: with choices [s5, s1, s7], a lesion on s7 gives 2, and a segment not among them
  // gives -1 from indexOf, as does no segment.
  if (role == Qt::EditRole && isSegmentColumn(index.column())) {
    const QList<CASRSegment*> segments =
        m_segmentChoices ? m_segmentChoices() : QList<CASRSegment*>{};
    return indicator->segment() ? int(segments.indexOf(indicator->segment())) : -1;
  }
  // Everything else (display, tool tip, icon and the other columns' edit values) comes from the
  // column table.
  return m_columns.tableData(*indicator, index.column(), role);
}

bool CASRIndicatorsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  CASRIndicator* indicator = indicatorAtRow(index.row());
  if (!indicator || role != Qt::EditRole || index.column() < 0 || index.column() >= columnCount())
    return false;
  // The value passed on is the edit itself, replaced only for the segment column.
  QVariant taken = value;
  if (isSegmentColumn(index.column())) {
    const QList<CASRSegment*> segments =
        m_segmentChoices ? m_segmentChoices() : QList<CASRSegment*>{};
    bool ok = false;
    const qlonglong position = value.toLongLong(&ok);
    // The position is checked against the current choices: with three segments, 3, -1 or a
    // non-number is refused without any message.
    if (!ok || position < 0 || position >= segments.size()) return false;
    taken = QVariant::fromValue<QObject*>(segments.at(position));
  }
  QString refused;
  // The column's checked setter decides; a refusal that gives a reason is sent through editRefused
  // so the view can show it, while a silent one just returns false.
  if (!m_columns.setTableData(*indicator, index.column(), taken, &refused)) {
    if (!refused.isEmpty()) emit editRefused(index, refused);
    return false;
  }
  // The whole row is announced, since one edit can change the texts of other columns.
  emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
  // Editing is ended on the list only after dataChanged, and only for a taken edit.
  if (m_list) m_list->objectDidEndEditing();
  return true;
}

Qt::ItemFlags CASRIndicatorsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() >= 0 && index.column() < columnCount() && m_columns.isEditable(index.column()))
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant CASRIndicatorsTableModel::headerData(int section, Qt::Orientation orientation,
                                              int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return m_columns.tableHeader(section);
  // UserRole carries the column identifier, so callers can find a column without relying on its
  // translated header.
  if (role == Qt::UserRole) return m_columns.tableColumn(section).identifier;
  if (role == Qt::ToolTipRole) {
    const QString help =
        CASRIndicatorColumns::headerHelp(m_columns.tableColumn(section).identifier);
    // Only a null help means none; an empty string would still be returned as a tool tip.
    if (!help.isNull()) return help;
  }
  return {};
}

}  // namespace casr

#include "moc_CASRIndicatorsTableModel.cpp"
