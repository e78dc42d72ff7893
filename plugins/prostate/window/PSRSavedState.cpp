#include "PSRSavedState.h"

#include <cmath>

#include "PSRLesion.h"
#include "PSRSegment.h"
#include "foundation/Log.h"

namespace psr {

namespace {

const QString kVersionKey = QStringLiteral("version");
const QString kLesionsKey = QStringLiteral("lesions");
const QString kConclusionKey = QStringLiteral("conclusion");
const QString kSegmentNameKey = QStringLiteral("segmentName");
const QString kSegmentLevelKey = QStringLiteral("segmentLevel");
const QString kSegmentSideKey = QStringLiteral("segmentSide");

// A stored level or side: a whole, non-negative number of any numeric property-list type.
std::optional<quint64> storedCode(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: {
      const qlonglong v = value.toLongLong();
      if (v < 0) return std::nullopt;
      return quint64(v);
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
      return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double v = value.toDouble();
      if (!std::isfinite(v) || v < 0 || v != std::floor(v) || v > 1e15) return std::nullopt;
      return quint64(v);
    }
    default:
      return std::nullopt;
  }
}

void logDropped(int position, const QString& reason) {
  N2LogError(QStringLiteral("PSRWindowController: saved lesion %1 not restored: %2")
                 .arg(position + 1)
                 .arg(reason));
}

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
  QStringList names{key, bundle.localizedString(key)};
  for (const QString& language : bundle.localizations()) {
    if (auto table = bundle.languageBundle(language)) names.append(table->localizedString(key));
  }
  names.removeDuplicates();
  return names;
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
  if (!dictionary.contains(kVersionKey)) {
    N2LogError(
        QStringLiteral("PSRWindowController: saved state without \"version\"; nothing "
                       "restored"));
    return restored;
  }
  restored.loaded = true;

  const QVariant lesionsValue = dictionary.value(kLesionsKey);
  if (lesionsValue.isValid() && lesionsValue.typeId() != QMetaType::QVariantList) {
    N2LogError(QStringLiteral("PSRWindowController: saved \"lesions\" is not a list (%1); no "
                              "lesion restored")
                   .arg(QString::fromLatin1(lesionsValue.typeName())));
    restored.dropped = 1;
  }
  const QVariantList entries =
      lesionsValue.typeId() == QMetaType::QVariantList ? lesionsValue.toList() : QVariantList{};
  for (int i = 0; i < entries.size(); ++i) {
    const QVariant& entryValue = entries.at(i);
    if (entryValue.typeId() != QMetaType::QVariantMap) {
      logDropped(i, QStringLiteral("not a dictionary"));
      ++restored.dropped;
      continue;
    }
    QVariantMap entry = entryValue.toMap();
    const QVariant nameValue = entry.take(kSegmentNameKey);
    const std::optional<quint64> level = storedCode(entry.take(kSegmentLevelKey));
    const std::optional<quint64> side = storedCode(entry.take(kSegmentSideKey));
    const QString name =
        nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
    PSRSegment* segment =
        level && side ? segmentForStoredLesion(name, *level, *side, segments, bundle) : nullptr;
    if (!segment) {
      logDropped(i, QStringLiteral("no sector \"%1\" at level %2, side %3")
                        .arg(name, level ? QString::number(*level) : QStringLiteral("?"),
                             side ? QString::number(*side) : QStringLiteral("?")));
      ++restored.dropped;
      continue;
    }
    std::unique_ptr<PSRLesion> lesion(segment->createLesion());
    lesion->setValuesForKeysWithDictionary(entry);
    restored.lesions.push_back(std::move(lesion));
  }

  const QVariant conclusion = dictionary.value(kConclusionKey);
  if (conclusion.typeId() == QMetaType::QString) {
    restored.conclusion = conclusion.toString();
  } else if (conclusion.isValid()) {
    N2LogError(
        QStringLiteral("PSRWindowController: saved \"conclusion\" is not text; not "
                       "restored"));
  }
  return restored;
}

}  // namespace psr
