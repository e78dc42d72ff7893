#pragma once
// The fields of a PI-RADS lesion, once, for the lesions table, the CSV export and the report
// rows (kit/Columns.h). In order:
//   Lesion, Segment, Level, Side, T2, DWI, DCE, PI-RADS, Width, Height, AP, LR, CC, Volume,
//   Comment, Other Segments
// - table (12 columns, PSRLesionsTableModel::Column): Lesion (letter), Segment (sector, level
//   and side), the four scores (edit role: the score number the score disks paint; display: its
//   text), Width and Height (the user's length unit), AP, LR and CC (mm, one decimal, estimates in
//   the placeholder colour), Comment; Width to Comment are editable through the lesion's checked
//   setter;
// - CSV (14 fields, PSRLesionsCSV): letter, sector, level, side, score texts, the three lengths
//   ("%.0f mm"), volume, comment as typed, overlapped sectors;
// - report row (PSRReport::lesionRow adds the score colours and the comment's class): "name",
//   "segment_name" (empty for the seminal vesicles and the urethra), "segment_level",
//   "segment_side", "t2", "dwi", "dce", "pirads", "length_AP", "length_LR", "length_CC",
//   "volume", "comment" (text), "other_segments".
// Names of sectors, levels and sides are in the report language at the time of the call; headers
// in the user-interface language. Main thread only.

#include "kit/Columns.h"

namespace psr {

class PSRLesion;

class PSRLesionColumns {
 public:
  static const kit::ColumnTable<PSRLesion>& table();
  // Whether the lesion has a category to report: always in a zone; outside the zones (the
  // seminal vesicles, the urethra, no sector), where the computation gives none (0), only when
  // it holds one, which only the user can set there (automatic computation off). What the
  // window shows is what the CSV and the report print; a 0 outside the zones prints no
  // category, the table shows its "not assessed" disk.
  static bool hasCategory(const PSRLesion& lesion);
  // Whether a length (and so the volume) is estimated from the drawn ellipse, not measured. The
  // report prints such values as "≈ 7 mm"; the table greys them; the CSV keeps the numbers.
  static bool hasEstimatedLength(const PSRLesion& lesion);
};

}  // namespace psr
