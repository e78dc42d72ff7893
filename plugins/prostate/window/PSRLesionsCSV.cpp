/*
 * Thin wrappers: each call forwards to the shared lesion column table, so headers, fields and rows
 * keep its column order.
 */
#include "PSRLesionsCSV.h"

#include "PSRLesion.h"
#include "PSRLesionColumns.h"

namespace psr {

QStringList PSRLesionsCSV::headers() {
  return PSRLesionColumns::table().csvHeaders();
}

QStringList PSRLesionsCSV::fieldsForLesion(const PSRLesion& lesion) {
  return PSRLesionColumns::table().csvFields(lesion);
}

QList<QStringList> PSRLesionsCSV::rows(const QList<PSRLesion*>& lesions) {
  return PSRLesionColumns::table().csvRows(lesions);
}

}  // namespace psr
