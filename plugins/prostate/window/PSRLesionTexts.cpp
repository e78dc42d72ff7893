#include "PSRLesionTexts.h"

#include "PSRBundle.h"
#include "PSRLesion.h"
#include "PSRSegment.h"

namespace psr {

QString PSRLesionTexts::segmentName(const PSRLesion& lesion) {
  const PSRSegment* segment = lesion.segment();
  if (!segment) return QStringLiteral("");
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

QString PSRLesionTexts::lengthString(float millimetres) {
  return QString::asprintf("%.0f mm", double(millimetres));
}

QString PSRLesionTexts::withHTMLLineBreaks(const QString& text) {
  if (text.isNull()) return QStringLiteral("");
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
  return out;
}

}  // namespace psr
