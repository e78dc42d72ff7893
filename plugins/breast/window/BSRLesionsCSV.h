#pragma once
// The fields of the BI-RADS CSV export: six per lesion, in list order (BSRLesionColumns):
// "Index", "Type", "Size [unit]", "Distance [unit]", "Characterization", "Comment". Headers are
// the plug-in's own texts, the two lengths' with the units of the moment (as the table's);
// type and characterization texts follow the report language; sizes are "%f" in the C locale in
// those units, and empty when never given. The framework quotes and joins them
// (CSVStringWithHeaders). Main thread only.

#include <QList>
#include <QStringList>

namespace bsr {

class BSRLesion;

class BSRLesionsCSV {
 public:
  static QStringList headers();
  static QList<QStringList> rows(const QList<BSRLesion*>& lesions);
};

}  // namespace bsr
