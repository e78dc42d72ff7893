#pragma once
// The lesions table of the PI-RADS window: one row per lesion of the list in arranged order, its
// columns read from the lesion column table (PSRLesionColumns; the Column values are its table
// positions). Columns, by identifier: "Lesion" (letter), "Segment" (sector, level, side in the
// report language), the score columns "T2", "DWI", "DCE", "PI-RADS" (Qt::EditRole: the score
// number, which the score-disk delegate paints; display: its text), the free dimensions "Width" and
// "Height" (the lesion length formatter's text in the user's unit), the lengths "AP", "LR",
// "CC" in mm (estimates shown in the placeholder colour) and "Comment".
//
// Edits go through the lesion's checked key-value setter, so a text the lesion cannot take is
// refused and nothing changes. The model follows the list (rows) and each lesion's
// valueChanged (cells). Main thread only.

#include <QString>

#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "kit/ColumnTableModel.h"

namespace psr {

class PSRLesionsTableModel : public kit::ColumnTableModel<PSRLesion> {
  Q_OBJECT
 public:
  enum Column {
    ColumnLesion,
    ColumnSegment,
    ColumnT2,
    ColumnDWI,
    ColumnDCE,
    ColumnPIRADS,
    ColumnWidth,
    ColumnHeight,
    ColumnAP,
    ColumnLR,
    ColumnCC,
    ColumnComment,
    ColumnCount
  };

  explicit PSRLesionsTableModel(PSRLesionsArrayController* lesions, QObject* parent = nullptr);

  // The identifier of a column ("T2", "Width", ...) and back (-1 for an unknown identifier).
  static QString identifierForColumn(int column);
  static int columnForIdentifier(const QString& identifier);
  // The column of a score type 0..3, or -1.
  static int columnForScoreType(quint64 type);

  PSRLesion* lesionAtRow(int row) const { return objectAtRow(row); }
  int rowOfLesion(const PSRLesion* lesion) const { return rowOfObject(lesion); }
};

}  // namespace psr
