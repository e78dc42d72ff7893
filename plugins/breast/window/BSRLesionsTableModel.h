#pragma once
// The lesion table of the BI-RADS window: one row per lesion of the list in arranged order, its
// columns those of BSRLesionColumns in the table (the Column values are their positions):
// "Index", "Type", "Oblique" and "Craniocaudal" (segment names), "Size [unit]" and
// "Distance [unit]" (the headers follow the unit of the moment), "Characterization", "Comment".
//
// The type and characterization cells answer their value in the edit role (-1 for not set), the
// segment cells their segment's position among the choices (0 for none), for the choice
// delegates; edits go through the lesion's checked setters, so a value the lesion
// cannot take is refused and nothing changes. The model follows the list (rows) and each
// lesion's valueChanged (cells). Main thread only.

#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "BSRLesionColumns.h"

namespace bsr {

class BSRLesion;
class BSRLesionsArrayController;

class BSRLesionsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column {
    ColumnIndex,
    ColumnType,
    ColumnObliqueSegment,
    ColumnCraniocaudalSegment,
    ColumnSize,
    ColumnDistance,
    ColumnCharacterization,
    ColumnComment,
    ColumnCount
  };

  // `segmentChoices` gives the diagram's segments for the segment columns.
  BSRLesionsTableModel(BSRLesionsArrayController* lesions,
                       BSRLesionColumns::SegmentChoices segmentChoices, QObject* parent = nullptr);
  ~BSRLesionsTableModel() override;

  BSRLesion* lesionAtRow(int row) const;
  int rowOfLesion(const BSRLesion* lesion) const;

  // Rebuilds every row (after a change of the list or of the report language).
  void reload();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // "%@ [%@]" of the plug-in's "Size" / "Distance" and the units of the moment.
  static QString sizeHeaderString();
  static QString distanceHeaderString();

 private:
  void followLesions();

  QPointer<BSRLesionsArrayController> m_lesions;
  kit::ColumnTable<BSRLesion> m_columns;
  QList<QPointer<BSRLesion>> m_rows;
  QList<QMetaObject::Connection> m_connections;
};

}  // namespace bsr
