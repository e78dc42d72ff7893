/*
 * Converts the lesion list and the conclusion into the dictionary kept in the study, and reads
 * such a dictionary back into new lesions. Writing stores each lesion's own record, the conclusion
 * and the size unit in force. Reading gives each record, with the stored unit, to a new lesion and
 * then links it to a segment by name. The new lesions are returned rather than listed, so the
 * caller decides how to add them.
 */
#include "LSRSavedState.h"

#include "LSRLesion.h"
#include "LSRSegment.h"
#include "foundation/Log.h"
#include "kit/SavedState.h"

namespace lsr {

namespace {

// The owner name goes to the reader and opens every log line.
const QString kOwner = QStringLiteral("LSRWindowController");
const QString kLesionsKey = QStringLiteral("lesions");
const QString kConclusionKey = QStringLiteral("conclusion");
const QString kSizeUnitsKey = QStringLiteral("sizeUnits");
const QString kSegmentNameKey = QStringLiteral("segmentName");

}  // namespace

QVariantMap LSRSavedState::dictionaryRepresentation(const QList<LSRLesion*>& lesions,
                                                    const QString& conclusion) {
  QVariantList records;
  records.reserve(lesions.size());
  for (const LSRLesion* lesion : lesions) records.append(lesion->dictionaryRepresentation());
  // A null conclusion is stored as "".
  return {{kLesionsKey, records},
          {kConclusionKey, conclusion.isNull() ? QString(QLatin1String("")) : conclusion},
          {kSizeUnitsKey, LSRLesion::defaultUnits()}};
}

LSRSavedState::Restored LSRSavedState::restore(const QVariantMap& dictionary,
                                               const QList<LSRSegment*>& segments) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner);
  // With no stored unit, a null string goes to each lesion.
  const QString units = reader.text(kSizeUnitsKey).value_or(QString());
  for (const kit::SavedStateReader::Entry& entry :
       reader.dictionaries(kLesionsKey, QStringLiteral("lesion"))) {
    auto lesion = std::make_unique<LSRLesion>();
    lesion->setPropertiesFromDictionary(entry.values, units);
    const QVariant name = entry.values.value(kSegmentNameKey);
    // The first segment with an equal name wins.
    if (name.typeId() == QMetaType::QString) {
      const QString text = name.toString();
      for (LSRSegment* segment : segments) {
        if (segment->name() == text) {
          lesion->setSegment(segment);
          break;
        }
      }
      // An empty name leaves the lesion without a segment and logs nothing; the logged name is cut
      // to 80 characters.
      if (!lesion->segment() && !text.isEmpty())
        N2LogError(QStringLiteral("%1: saved lesion %2: no segment \"%3\"; loaded without one")
                       .arg(kOwner, QString::number(entry.position + 1), text.left(80)));
    } else if (name.isValid()) {
      N2LogError(QStringLiteral("%1: saved lesion %2: \"segmentName\" is not text; loaded "
                                "without segment")
                     .arg(kOwner, QString::number(entry.position + 1)));
    }
    restored.lesions.push_back(std::move(lesion));
  }
  // Left empty when the key is absent or does not read as text.
  restored.conclusion = reader.text(kConclusionKey);
  return restored;
}

}  // namespace lsr
