/*
 * Turns a lesion's sector and lengths into the strings that the columns, the CSV and the report
 * share. Sector texts come from the lesion's segment, "" without one, and lengths use
 * PluginTexts::reportLocale().
 */
#include "PSRLesionTexts.h"

#include <QLocale>

#include "PSRBundle.h"
#include "PSRLesion.h"
#include "PSRSegment.h"
#include "kit/LengthFormatter.h"

namespace psr {

QString PSRLesionTexts::segmentName(const PSRLesion& lesion) {
  const PSRSegment* segment = lesion.segment();
  if (!segment) return QStringLiteral("");
  // A segment without a key falls back to its own name, with null turned into "".
  if (segment->key().isEmpty())
    return segment->name().isNull() ? QStringLiteral("") : segment->name();
  return reportLocalizedString(segment->key());
}

QString PSRLesionTexts::segmentLevel(const PSRLesion& lesion) {
  return lesion.segment() ? lesion.segment()->levelShortName() : QStringLiteral("");
}

QString PSRLesionTexts::segmentSide(const PSRLesion& lesion) {
  return lesion.segment() ? lesion.segment()->sideShortName() : QStringLiteral("");
}

QString PSRLesionTexts::lengthNumber(float millimetres, bool measured) {
  // Only a measured length above 0 goes through the one-digit LengthFormatter. Anything else, a
  // measured 0 included, gets exactly one decimal and no group separator, e.g. 1234.56 gives
  // "1234.6" in an English locale.
  if (measured && millimetres > 0)
    return kit::LengthFormatter(QStringLiteral("mm"), PluginTexts::reportLocale(), 1)
        .numberForValue(double(millimetres));
  QLocale locale = PluginTexts::reportLocale();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(double(millimetres), 'f', 1);
}

QString PSRLesionTexts::lengthString(float millimetres, bool measured) {
  return lengthNumber(millimetres, measured) + QStringLiteral(" mm");
}

}  // namespace psr
