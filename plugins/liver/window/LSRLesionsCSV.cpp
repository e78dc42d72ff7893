/*
 * Takes the CSV headers and rows from the shared lesion columns, so both follow the same column
 * order.
 */
#include "LSRLesionsCSV.h"

#include "LSRLesion.h"
#include "LSRLesionColumns.h"

namespace lsr {

QStringList LSRLesionsCSV::headers() {
  return LSRLesionColumns::table().csvHeaders();
}

QList<QStringList> LSRLesionsCSV::rows(const QList<LSRLesion*>& lesions) {
  return LSRLesionColumns::table().csvRows(lesions);
}

}  // namespace lsr
