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

#include <QString>
#include <functional>

#include "BSRLesion.h"
#include "BSRLesionColumns.h"
#include "BSRLesionsArrayController.h"
#include "kit/ColumnTableModel.h"

namespace bsr {

class BSRLesionsTableModel : public kit::ColumnTableModel<BSRLesion> {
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

  BSRLesion* lesionAtRow(int row) const { return objectAtRow(row); }
  int rowOfLesion(const BSRLesion* lesion) const { return rowOfObject(lesion); }

  // The size and distance headers follow the unit of the moment.
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // "%@ [%@]" of the plug-in's "Size" / "Distance" and the units of the moment.
  static QString sizeHeaderString();
  static QString distanceHeaderString();
};

}  // namespace bsr
