#pragma once
// The fields of the coronary indicators, once, for the window's two tables, the CSV export and
// the report rows (kit/Columns.h). Items are CASRIndicator (lesions and stents alike).
//
// Lesions, in order:
//   Index     table, CSV "Index", report "index" ("%d")
//   Segment   table (a choice: Qt::EditRole is the segment as a QObject*; the table model
//             turns it into the choice's position), report "segment" (the segment's name;
//             "—" for a lesion restored without one)
//   Type      table (a choice: Qt::EditRole the type 0..3), CSV "Type", report "type"
//   Stenosis  table (a choice: Qt::EditRole the grade 0..5, or -1 for a grade recorded under
//             the earlier bands, which shows its dot and a tool tip until a band is picked),
//             CSV "Stenosis", report "stenosis" (CASRLesion::stenosisString: such a grade as
//             recorded, marked)
//   Length    table (identifier "Length": the length formatter's text, edited through it; an
//             emptied cell gives 0, a length over CASRLesion::kMaximumLength is refused),
//             report "length"
// Stents: Index and Segment, in the table only.
//
// Type and grade texts are in the report language at the time of the call, headers in the
// user-interface language. Edits go through the indicators' checked setters: a value out of its
// range, or a text that is no length, changes nothing. Main thread only.

#include <QImage>
#include <QVariantList>

#include "kit/Columns.h"

namespace casr {

class CASRIndicator;

class CASRIndicatorColumns {
 public:
  static const kit::ColumnTable<CASRIndicator>& lesions();
  static const kit::ColumnTable<CASRIndicator>& stents();

  // The help a table header gives (its tool tip) in the user-interface language: for "Stenosis",
  // the CAD-RADS 2.0 bands and how grades saved with the earlier ones show. Null for the
  // other columns.
  static QString headerHelp(const QString& identifier);

  // The dot of a grade, drawn anew: the kit's colour dot of the grade's colour, 12 x 12 points
  // at twice the pixels.
  static QImage stenosisDot(qint64 stenosis);
};

}  // namespace casr
