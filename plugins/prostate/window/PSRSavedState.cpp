/*
 * Turns the window's lesions and conclusion into a versioned map for saving, and rebuilds them
 * from such a map against the map's sectors. Saving starts from the keys carried over from the
 * last load, appends each shown lesion's dictionary and then the carried lesion entries, and
 * writes version and conclusion last, so these override carried keys of the same name. Restoring
 * reads through kit::SavedStateReader and attaches each usable entry to a sector found by name,
 * level and side. Dropped or cut values are reported through the reader. Keys and entries that
 * cannot be used go into Carried, so the next save writes them back unchanged.
 */
#include "PSRSavedState.h"

#include <QSet>

#include "PSRLesion.h"
#include "PSRSegment.h"
#include "kit/SavedState.h"

namespace psr {

namespace {

// Top-level keys of the state map; restore treats every other top-level key as belonging to a
// later version and carries it.
const QString kVersionKey = QStringLiteral("version");
const QString kLesionsKey = QStringLiteral("lesions");
const QString kConclusionKey = QStringLiteral("conclusion");
// Keys inside a stored lesion entry that name its sector; restore takes them out of the values
// before the rest reach the lesion.
const QString kSegmentNameKey = QStringLiteral("segmentName");
const QString kSegmentLevelKey = QStringLiteral("segmentLevel");
const QString kSegmentSideKey = QStringLiteral("segmentSide");

// Owner name handed to the reader, and the noun under which dropped lesion entries are reported.
const QString kOwner = QStringLiteral("PSRWindowController");
const QString kNoun = QStringLiteral("lesion");
const QString kCommentKey = QStringLiteral("comment");

}  // namespace

// Shown lesions come first in list order, then carried entries: two shown lesions and one carried
// entry give a three-item list with the carried one last.
QVariantMap PSRSavedState::dictionaryRepresentation(const QList<PSRLesion*>& lesions,
                                                    const QString& conclusion,
                                                    const Carried& carried) {
  QVariantMap state = carried.keys;
  QVariantList stored;
  stored.reserve(lesions.size() + carried.lesions.size());
  for (const PSRLesion* lesion : lesions) stored.append(lesion->dictionaryRepresentation());
  stored += carried.lesions;
  state.insert(kLesionsKey, stored);
  state.insert(kVersionKey, kVersion);
  // A null conclusion is stored as an empty string, so the key always holds a string.
  state.insert(kConclusionKey, conclusion.isNull() ? QStringLiteral("") : conclusion);
  return state;
}

// Passes straight to the kit helper; gives the names under which a sector key is stored in the
// bundle.
QStringList PSRSavedState::storedNamesForKey(const QString& key, const n2::Bundle& bundle) {
  return kit::storedNamesForKey(key, bundle);
}

// First pass: exact match on level, side and current name. Second pass: a sector at the same level
// and side whose key lists the stored name in the bundle, so entries saved under another name for
// that key still resolve. The first match in segment order wins; an empty name or no match gives
// null.
PSRSegment* PSRSavedState::segmentForStoredLesion(const QString& name, quint64 level, quint64 side,
                                                  const QList<PSRSegment*>& segments,
                                                  const n2::Bundle& bundle) {
  if (name.isEmpty()) return nullptr;
  for (PSRSegment* segment : segments) {
    if (segment->level() == level && segment->side() == side && segment->name() == name)
      return segment;
  }
  for (PSRSegment* segment : segments) {
    // Sectors without a key cannot be looked up in the bundle and are skipped.
    if (segment->level() != level || segment->side() != side || segment->key().isEmpty()) continue;
    if (storedNamesForKey(segment->key(), bundle).contains(name)) return segment;
  }
  return nullptr;
}

// When the reader finds no version, this returns with loaded false and nothing else set.
PSRSavedState::Restored PSRSavedState::restore(const QVariantMap& dictionary,
                                               const QList<PSRSegment*>& segments,
                                               const n2::Bundle& bundle) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner);
  if (!reader.hasVersion()) return restored;
  restored.loaded = true;

  // Keys of a later version are carried over unchanged.
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
    // Everything except the three keys that dictionaryRepresentation writes is kept as it is.
    if (it.key() != kVersionKey && it.key() != kLesionsKey && it.key() != kConclusionKey)
      restored.carried.keys.insert(it.key(), it.value());
  }
  // Entries that cannot be restored are carried over unchanged (in stored order).
  const QVariantList storedList = dictionary.value(kLesionsKey).typeId() == QMetaType::QVariantList
                                      ? dictionary.value(kLesionsKey).toList()
                                      : QVariantList{};
  // Positions the reader accepts as lesion dictionaries; every other position in storedList is
  // carried here. A lesions value that is not a list gives an empty storedList, so nothing is
  // carried.
  QSet<int> usable;
  const QList<kit::SavedStateReader::Entry> entries = reader.dictionaries(kLesionsKey, kNoun);
  for (const kit::SavedStateReader::Entry& entry : entries) usable.insert(entry.position);
  for (int i = 0; i < storedList.size(); ++i)
    if (!usable.contains(i)) restored.carried.lesions.append(storedList.at(i));

  // Entry is taken by value so its values can be edited with take and insert.
  for (kit::SavedStateReader::Entry entry : entries) {
    QVariantMap& values = entry.values;
    // Taking the sector fields out leaves only the lesion's own keys for
    // setValuesForKeysWithDictionary.
    const QVariant nameValue = values.take(kSegmentNameKey);
    const std::optional<quint64> level = kit::storedCode(values.take(kSegmentLevelKey));
    const std::optional<quint64> side = kit::storedCode(values.take(kSegmentSideKey));
    const QString name =
        nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
    // Without both level and side no search is made. A non-string name becomes empty, which
    // segmentForStoredLesion rejects.
    PSRSegment* segment =
        level && side ? segmentForStoredLesion(name, *level, *side, segments, bundle) : nullptr;
    if (!segment) {
      // The notice shows "?" for a missing code, e.g. level absent and side 2 reads "at level ?,
      // side 2". The raw stored item is carried, so saving again keeps it.
      reader.drop(kNoun, entry.position,
                  QStringLiteral("no sector \"") + name + QStringLiteral("\" at level ") +
                      (level ? QString::number(*level) : QStringLiteral("?")) +
                      QStringLiteral(", side ") +
                      (side ? QString::number(*side) : QStringLiteral("?")));
      restored.carried.lesions.append(storedList.value(entry.position));
      continue;
    }
    // A comment past its bound is cut there (laying out megabytes of text would hang the
    // window); the state then counts as restored in part.
    const QVariant comment = values.value(kCommentKey);
    // Only string comments are checked. The lesion is still restored, with the first
    // kMaximumCommentLength characters.
    if (comment.typeId() == QMetaType::QString &&
        comment.toString().size() > kMaximumCommentLength) {
      reader.drop(QStringLiteral("comment of lesion"), entry.position,
                  QStringLiteral("longer than ") + QString::number(kMaximumCommentLength) +
                      QStringLiteral(" characters; cut there"));
      values.insert(kCommentKey, comment.toString().left(kMaximumCommentLength));
    }
    // Lesions are made by their sector, then filled from the remaining values.
    std::unique_ptr<PSRLesion> lesion(segment->createLesion());
    lesion->setValuesForKeysWithDictionary(values);
    restored.lesions.push_back(std::move(lesion));
    // restored.stored holds each raw stored item at the same index as its lesion in
    // restored.lesions.
    restored.stored.append(storedList.value(entry.position));
  }
  restored.conclusion = reader.text(kConclusionKey);
  // An over-long conclusion is reported at position 0, since there is only one, and cut to the
  // bound.
  if (restored.conclusion && restored.conclusion->size() > kMaximumConclusionLength) {
    reader.drop(QStringLiteral("conclusion"), 0,
                QStringLiteral("longer than ") + QString::number(kMaximumConclusionLength) +
                    QStringLiteral(" characters; cut there"));
    restored.conclusion->truncate(kMaximumConclusionLength);
  }
  // All notices gathered by the reader above go back to the caller.
  restored.dropped = reader.dropped();
  return restored;
}

}  // namespace psr
