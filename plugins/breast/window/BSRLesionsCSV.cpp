#include "BSRLesionsCSV.h"

#include "BSRLesion.h"
#include "BSRLesionColumns.h"

namespace bsr {

QStringList BSRLesionsCSV::headers() {
  return BSRLesionColumns::table().csvHeaders();
}

QList<QStringList> BSRLesionsCSV::rows(const QList<BSRLesion*>& lesions) {
  return BSRLesionColumns::table().csvRows(lesions);
}

}  // namespace bsr
