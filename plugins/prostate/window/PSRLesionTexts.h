#pragma once
// The texts of one lesion that the CSV export and the report share. Sector, level and side names
// are in the report language at the time of the call. Main thread only.

#include <QString>

namespace psr {

class PSRLesion;

class PSRLesionTexts {
 public:
  // The name of the lesion's sector in the current report language ("" without a sector). The
  // sector's name is fixed when the map is built, so it is read through the untranslated key:
  // after a change of report language the report never mixes two languages.
  static QString segmentName(const PSRLesion& lesion);
  // The sector's level and side short names ("" without a sector).
  static QString segmentLevel(const PSRLesion& lesion);
  static QString segmentSide(const PSRLesion& lesion);
  // A length in millimetres as the lesion table shows it, in the report language's decimal style:
  // a `measured` one (kept as typed) with at least one fraction digit and as many as the kept
  // value needs ("13.0", "13,5", "9.95": what is shown is what is kept), an estimate (never kept)
  // with one ("5.3"). The table, the CSV and the report print it alike.
  static QString lengthNumber(float millimetres, bool measured);
  // The same with the unit: "13.5 mm".
  static QString lengthString(float millimetres, bool measured);
};

}  // namespace psr
