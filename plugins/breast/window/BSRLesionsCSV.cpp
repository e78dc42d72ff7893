/*
 * Derives the CSV export from the shared lesion columns, so its fields follow the window's table.
 * Headers skip columns without a CSV header, name the two lengths with the units of the moment,
 * and localize the rest; rows come from the table's csvRows in the order the lesions are passed.
 */
#include "BSRLesionsCSV.h"

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRLesionColumns.h"

namespace bsr {

QStringList BSRLesionsCSV::headers() {
  // The lengths' headers name their unit, as the table's do.
  const kit::ColumnTable<BSRLesion> table = BSRLesionColumns::table();
  QStringList headers;
  for (const kit::Column<BSRLesion>& c : table.columns()) {
    if (c.csvHeader.isEmpty()) continue;
    if (c.identifier == QLatin1String("size"))
      headers.append(BSRLesionColumns::headerWithUnits(QStringLiteral("Size")));
    else if (c.identifier == QLatin1String("nippleDistance"))
      headers.append(BSRLesionColumns::headerWithUnits(QStringLiteral("Distance")));
    else
      headers.append(localizedString(c.csvHeader));
  }
  return headers;
}

QList<QStringList> BSRLesionsCSV::rows(const QList<BSRLesion*>& lesions) {
  return BSRLesionColumns::table().csvRows(lesions);
}

}  // namespace bsr
