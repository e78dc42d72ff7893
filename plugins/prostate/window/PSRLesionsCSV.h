#pragma once
// The fields of the PI-RADS CSV export: 14 per lesion (PSRLesionColumns), in the list's arranged
// (table) order. The framework quotes and joins them (CSVStringWithHeaders). Header texts are
// user-interface texts of the plug-in's table; sector, level and side names, score, volume and
// overlap texts follow the report language. Main thread only.

#include <QList>
#include <QStringList>

namespace psr {

class PSRLesion;

class PSRLesionsCSV {
 public:
  static constexpr int kFieldCount = 14;

  // "Lesion", "Segment", "Level", "Side", "T2", "DWI", "DCE", "PI-RADS", "AP length",
  // "LR length", "CC length", "Volume", "Comment", "Other Segments" (translated).
  static QStringList headers();
  // One row: name, sector name (also for the seminal vesicles and the urethra), level, side,
  // the four score texts, the three lengths ("%.0f mm", always mm), volume, comment as typed
  // ("" for none), overlapped sectors.
  static QStringList fieldsForLesion(const PSRLesion& lesion);
  static QList<QStringList> rows(const QList<PSRLesion*>& lesions);
};

}  // namespace psr
