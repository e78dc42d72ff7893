#pragma once
// A table of the coronary window: one row per indicator of a list (lesions or stents) in
// arranged order, its columns from a column table (CASRIndicatorColumns). The model follows the
// list (rows) and each listed indicator's changes (cells). An edit goes through the column's
// checked setter; a taken edit ends with the list's objectDidEndEditing, which redraws the
// diagram. Main thread only.
//
// The segment column, a choice among the diagram's segments: its Qt::EditRole here is the
// position of the indicator's segment in the list `segmentChoices` gives (-1 for none or
// without a list), and an edit takes such a position.

#include <QPointer>
#include <functional>

#include "kit/Columns.h"
#include "kit/FindingsTableModel.h"

namespace casr {

class CASRIndicator;
class CASRIndicatorsArrayController;
class CASRSegment;

class CASRIndicatorsTableModel : public kit::FindingsTableModel {
  Q_OBJECT
 public:
  CASRIndicatorsTableModel(CASRIndicatorsArrayController* list,
                           const kit::ColumnTable<CASRIndicator>& columns,
                           QObject* parent = nullptr);
  ~CASRIndicatorsTableModel() override;

  using SegmentChoices = std::function<QList<CASRSegment*>()>;
  // The segments the segment column chooses among, in the order of its choices.
  void setSegmentChoices(SegmentChoices choices) { m_segmentChoices = std::move(choices); }

  const kit::ColumnTable<CASRIndicator>& columns() const { return m_columns; }
  // The table position of the column `identifier` ("Length"), or -1.
  int columnForIdentifier(const QString& identifier) const;
  CASRIndicator* indicatorAtRow(int row) const;

  // Rebuilds every row (after a change of the list or of the report language).
  void reload();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  int rowOf(const CASRIndicator* indicator) const;
  bool isSegmentColumn(int column) const;

  QPointer<CASRIndicatorsArrayController> m_list;
  const kit::ColumnTable<CASRIndicator>& m_columns;
  QList<QPointer<CASRIndicator>> m_rows;
  SegmentChoices m_segmentChoices;
};

}  // namespace casr
