#include "PSRSavedState.h"

#include "PSRLesion.h"
#include "PSRSegment.h"
#include "kit/SavedState.h"

namespace psr {

namespace {

const QString kVersionKey = QStringLiteral("version");
const QString kLesionsKey = QStringLiteral("lesions");
const QString kConclusionKey = QStringLiteral("conclusion");
const QString kSegmentNameKey = QStringLiteral("segmentName");
const QString kSegmentLevelKey = QStringLiteral("segmentLevel");
const QString kSegmentSideKey = QStringLiteral("segmentSide");

const QString kOwner = QStringLiteral("PSRWindowController");
const QString kNoun = QStringLiteral("lesion");

}  // namespace

QVariantMap PSRSavedState::dictionaryRepresentation(const QList<PSRLesion*>& lesions,
                                                    const QString& conclusion) {
  QVariantList stored;
  stored.reserve(lesions.size());
  for (const PSRLesion* lesion : lesions) stored.append(lesion->dictionaryRepresentation());
  return {{kLesionsKey, stored},
          {kVersionKey, kVersion},
          {kConclusionKey, conclusion.isNull() ? QStringLiteral("") : conclusion}};
}

QStringList PSRSavedState::storedNamesForKey(const QString& key, const n2::Bundle& bundle) {
  return kit::storedNamesForKey(key, bundle);
}

PSRSegment* PSRSavedState::segmentForStoredLesion(const QString& name, quint64 level, quint64 side,
                                                  const QList<PSRSegment*>& segments,
                                                  const n2::Bundle& bundle) {
  if (name.isEmpty()) return nullptr;
  for (PSRSegment* segment : segments) {
    if (segment->level() == level && segment->side() == side && segment->name() == name)
      return segment;
  }
  for (PSRSegment* segment : segments) {
    if (segment->level() != level || segment->side() != side || segment->key().isEmpty()) continue;
    if (storedNamesForKey(segment->key(), bundle).contains(name)) return segment;
  }
  return nullptr;
}

PSRSavedState::Restored PSRSavedState::restore(const QVariantMap& dictionary,
                                               const QList<PSRSegment*>& segments,
                                               const n2::Bundle& bundle) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner);
  if (!reader.hasVersion()) return restored;
  restored.loaded = true;

  for (kit::SavedStateReader::Entry& entry : reader.dictionaries(kLesionsKey, kNoun)) {
    QVariantMap& values = entry.values;
    const QVariant nameValue = values.take(kSegmentNameKey);
    const std::optional<quint64> level = kit::storedCode(values.take(kSegmentLevelKey));
    const std::optional<quint64> side = kit::storedCode(values.take(kSegmentSideKey));
    const QString name =
        nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
    PSRSegment* segment =
        level && side ? segmentForStoredLesion(name, *level, *side, segments, bundle) : nullptr;
    if (!segment) {
      reader.drop(kNoun, entry.position,
                  QStringLiteral("no sector \"%1\" at level %2, side %3")
                      .arg(name, level ? QString::number(*level) : QStringLiteral("?"),
                           side ? QString::number(*side) : QStringLiteral("?")));
      continue;
    }
    std::unique_ptr<PSRLesion> lesion(segment->createLesion());
    lesion->setValuesForKeysWithDictionary(values);
    restored.lesions.push_back(std::move(lesion));
  }
  restored.dropped = reader.dropped();
  restored.conclusion = reader.text(kConclusionKey);
  return restored;
}

}  // namespace psr
