#pragma once
// The lesion table of the liver window: one row per lesion of the list in arranged order, its
// columns those of LSRLesionColumns in the table (the Column values are their positions):
// "Index", the twelve characteristics (check boxes), "Size [unit]" (the header follows the unit
// of the moment), "Diagnostic" (its value in the edit role, for the colour-dot choice
// delegate), "Comment".
//
// Edits go through the lesion's checked setters, so a value the lesion cannot take is refused
// and nothing changes. The model follows the list (rows) and each lesion's valueChanged (cells).
// Main thread only.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "LSRLesionColumns.h"
#include "kit/FindingsTableModel.h"

namespace lsr {

class LSRLesion;
class LSRLesionsArrayController;

class LSRLesionsTableModel : public kit::FindingsTableModel {
  Q_OBJECT
 public:
  enum Column {
    ColumnIndex = 0,
    ColumnFirstCharacteristic = 1,
    ColumnSize = 13,
    ColumnDiagnostic,
    ColumnComment,
    ColumnCount
  };

  explicit LSRLesionsTableModel(LSRLesionsArrayController* lesions, QObject* parent = nullptr);
  ~LSRLesionsTableModel() override;

  LSRLesion* lesionAtRow(int row) const;
  int rowOfLesion(const LSRLesion* lesion) const;

  // Rebuilds every row (after a change of the list, the report language or the unit).
  void reload();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // "%@ [%@]" of the plug-in's "Size" and the unit of the moment.
  static QString sizeHeaderString();
  static bool isCharacteristicColumn(int column) {
    return column >= ColumnFirstCharacteristic && column < ColumnSize;
  }

 private:
  void followLesions();

  QPointer<LSRLesionsArrayController> m_lesions;
  kit::ColumnTable<LSRLesion> m_columns;
  QList<QPointer<LSRLesion>> m_rows;
  QList<QMetaObject::Connection> m_connections;
};

}  // namespace lsr
