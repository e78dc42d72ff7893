#pragma once
// The BI-RADS lesion fields, once, for the three places that list them (kit/Columns.h): the
// window's lesion table, the CSV export and the report rows.
//
//   identifier        table header        CSV header          report key   text (CSV)
//   "index"           "Index"             "Index"             "index"      "%d"
//   "type"            "Type"              "Type"              "type"       type text
//   "obliqueSegment"  "Oblique"           -                   -            segment name
//   "craniocaudalSegment" "Craniocaudal"  -                   -            segment name
//   "size"            "Size [unit]"       "Size [unit]"       "size"       its number
//   "nippleDistance"  "Distance [unit]"   "Distance [unit]"   "distance"   its number
//   "characterization" "Characterization" "Characterization"  "characterization"  its text
//   "comment"         "Comment"           "Comment"           "comment"    as typed
// Headers are the plug-in's own (user-interface) texts; type and characterization texts follow
// the report language. Lengths read as the table shows them (BSRLesion::lengthFormatter: the
// digits the kept value needs, the report language's decimal separator): in the report "<number>
// <units>"
// ("" for 0); in the CSV the number in the units of the moment, which the header names
// (BSRLesionsCSV), and a size or distance never given (0) is an empty field.
//
// Table cells: the edit role of "type" and "characterization" is the value (-1 for not set), of
// a segment column the position of the lesion's segment among the lesion's choices in that view
// (segmentChoicesFor): 0 for none, i for the i-th choice; lengths show through
// BSRLesion::lengthFormatter in the lesion's units. Edits go through the lesion's checked setters;
// without `segmentChoices` a segment edit is refused.
//
// Main thread only.

#include <QList>
#include <QString>
#include <functional>

#include "kit/Columns.h"
#include "kit/LengthFormatter.h"

namespace bsr {

class BSRLesion;
class BSRSegment;

class BSRLesionColumns {
 public:
  // The segments a lesion may be given in `view` (BSRSegmentView), in the table's order.
  using SegmentChoices = std::function<QList<BSRSegment*>(quint64 view)>;

  static kit::ColumnTable<BSRLesion> table(SegmentChoices segmentChoices = {});

  // The segments `lesion` may be given in `view`, in the order of `segmentChoices`: those on the
  // side and in the depth band of its segment in the other view (all of them when it has none
  // there), as the diagram lets its markers land; its own segment in `view` stays among them.
  static QList<BSRSegment*> segmentChoicesFor(const BSRLesion& lesion, quint64 view,
                                              const SegmentChoices& segmentChoices);

  // "<number> <units>" of a positive length, "" otherwise (the report's form).
  static QString reportLength(float value, const QString& units);
  // "%@ [%@]" of the plug-in's text of `key` and the units of the moment ("Size [mm]").
  static QString headerWithUnits(const QString& key);
  // A CSV length: "" when not given (0 or less), else the number of the value in `units`
  // converted into the units of the moment.
  static QString csvLength(float value, const QString& units);
};

}  // namespace bsr
