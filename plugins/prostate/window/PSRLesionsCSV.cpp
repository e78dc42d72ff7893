#include "PSRLesionsCSV.h"

#include "PSRBundle.h"
#include "PSRLesion.h"
#include "PSRLesionTexts.h"

namespace psr {

QStringList PSRLesionsCSV::headers() {
  return {localizedString(QStringLiteral("Lesion")),
          localizedString(QStringLiteral("Segment")),
          localizedString(QStringLiteral("Level")),
          localizedString(QStringLiteral("Side")),
          PSRLesion::sequenceNameForScoreType(PSRScoreTypeT2),
          PSRLesion::sequenceNameForScoreType(PSRScoreTypeDWI),
          PSRLesion::sequenceNameForScoreType(PSRScoreTypeDCE),
          PSRLesion::sequenceNameForScoreType(PSRScoreTypePIRADS),
          localizedString(QStringLiteral("AP length")),
          localizedString(QStringLiteral("LR length")),
          localizedString(QStringLiteral("CC length")),
          localizedString(QStringLiteral("Volume")),
          localizedString(QStringLiteral("Comment")),
          localizedString(QStringLiteral("Other Segments"))};
}

QStringList PSRLesionsCSV::fieldsForLesion(const PSRLesion& lesion) {
  const QString comment = lesion.comment();
  return {lesion.name(),
          PSRLesionTexts::segmentName(lesion),
          PSRLesionTexts::segmentLevel(lesion),
          PSRLesionTexts::segmentSide(lesion),
          PSRLesion::stringForScore(lesion.scoreT2(), PSRScoreTypeT2),
          PSRLesion::stringForScore(lesion.scoreDWI(), PSRScoreTypeDWI),
          PSRLesion::stringForScore(lesion.scoreDCE(), PSRScoreTypeDCE),
          PSRLesion::stringForScore(lesion.scorePIRADS(), PSRScoreTypePIRADS),
          PSRLesionTexts::lengthString(lesion.autocompletedLengthAP()),
          PSRLesionTexts::lengthString(lesion.autocompletedLengthLR()),
          PSRLesionTexts::lengthString(lesion.autocompletedLengthCC()),
          lesion.volumeString(),
          comment.isNull() ? QStringLiteral("") : comment,
          lesion.overlappedSegmentsString()};
}

QList<QStringList> PSRLesionsCSV::rows(const QList<PSRLesion*>& lesions) {
  QList<QStringList> rows;
  rows.reserve(lesions.size());
  for (const PSRLesion* lesion : lesions) rows.append(fieldsForLesion(*lesion));
  return rows;
}

}  // namespace psr
