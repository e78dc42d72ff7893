#pragma once
// The BI-RADS lesion fields, once, for the three places that list them (kit/Columns.h): the
// window's lesion table, the CSV export and the report rows.
//
//   identifier        table header        CSV header          report key   text (CSV)
//   "index"           "Index"             "Index"             "index"      "%d"
//   "type"            "Type"              "Type"              "type"       type text
//   "obliqueSegment"  "Oblique"           -                   -            segment name
//   "craniocaudalSegment" "Craniocaudal"  -                   -            segment name
//   "size"            "Size [unit]"       "Size"              "size"       "%f" (C locale)
//   "nippleDistance"  "Distance [unit]"   "Distance"          "distance"   "%f" (C locale)
//   "characterization" "Characterization" "Characterization"  "characterization"  its text
//   "comment"         "Comment"           "Comment"           "comment"    as typed
// Headers are the plug-in's own (user-interface) texts; type and characterization texts follow
// the report language. In the report, "size" and "distance" read "%g <units>" ("" for 0) and the
// comment's line breaks are "<br/>"; CSV sizes are in each lesion's own units, without the unit.
//
// Table cells: the edit role of "type" and "characterization" is the value (-1 for not set), of
// a segment column the position of the lesion's segment among that view's choices: 0 for none,
// i for the i-th segment of `segmentChoices` (the view's segments by number); lengths show
// through kit::LengthFormatter in the lesion's units. Edits go through the lesion's checked
// setters; without `segmentChoices` a segment edit is refused.
//
// Main thread only.

#include <QList>
#include <QString>
#include <functional>

#include "kit/Columns.h"

namespace bsr {

class BSRLesion;
class BSRSegment;

class BSRLesionColumns {
 public:
  // The segments a lesion may be given in `view` (BSRSegmentView), in the table's order.
  using SegmentChoices = std::function<QList<BSRSegment*>(quint64 view)>;

  static kit::ColumnTable<BSRLesion> table(SegmentChoices segmentChoices = {});

  // "%g <units>" of a positive length, "" otherwise (the report's form).
  static QString reportLength(float value, const QString& units);
  // "%f" in the C locale (the CSV's form).
  static QString csvNumber(float value);
};

}  // namespace bsr
