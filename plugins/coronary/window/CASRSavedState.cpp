/*
 * Converts the window's indicators, conclusion and CAD-RADS value to and from the stored
 * dictionary. Writing adds what was carried from the last read (unknown keys, list entries that
 * are not dictionaries, unread values) to what the lists give, so stored data the window does not
 * understand survives a save. Reading walks each known key through the framework's reader:
 * storedList notes missing or mistyped lists, CASRStoredIndicatorReader builds each indicator
 * against the segments, topText reads the two texts, and each skipped value ends up in the
 * reader's notes. invalidValue is a separate check that refuses the whole state when a number is
 * out of range.
 */
#include "CASRSavedState.h"

#include <limits>

#include "CASRIndicator.h"
#include "CASRLesion.h"
#include "CASRStent.h"
#include "CASRStoredIndicatorReader.h"
#include "foundation/Log.h"
#include "kit/SavedState.h"

namespace casr {

namespace {

// The four keys this state owns; any other top-level key is carried through untouched.
const QString kLesionsKey = QStringLiteral("lesions");
const QString kStentsKey = QStringLiteral("stents");
const QString kConclusionKey = QStringLiteral("conclusion");
const QString kScoreKey = QStringLiteral("score");
// Prefixes log lines and names the owner to the reader.
const QString kOwner = QStringLiteral("CASRWindowController");

// Each indicator's stored form, in list order; numbers are not stored, because list order gives
// them back.
QVariantList storedForms(const QList<CASRIndicator*>& indicators) {
  QVariantList stored;
  stored.reserve(indicators.size());
  for (const CASRIndicator* indicator : indicators)
    stored.append(indicator->dictionaryRepresentation());
  return stored;
}

}  // namespace

QVariantMap CASRSavedState::dictionaryRepresentation(const QList<CASRIndicator*>& lesions,
                                                     const QList<CASRIndicator*>& stents,
                                                     const QString& conclusion,
                                                     const QString& score, const Carried& carried) {
  // Starts from the carried unknown keys; the owned keys inserted after them win over anything of
  // the same name.
  QVariantMap state = carried.keys;
  // Carried non-dictionary entries follow the current indicators, so their former place in the
  // list is not kept.
  state.insert(kLesionsKey, storedForms(lesions) + carried.lesions);
  state.insert(kStentsKey, storedForms(stents) + carried.stents);
  // A null text is stored as an empty one, so both text keys are always present with a text.
  state.insert(kConclusionKey, conclusion.isNull() ? QStringLiteral("") : conclusion);
  state.insert(kScoreKey, score.isNull() ? QStringLiteral("") : score);
  // Values left unread at loading go back into the state last.
  carried.unread.mergeInto(state);
  return state;
}

namespace {

// A list of the top level: missing or not a list, it is kept and noted; entries that are no
// dictionary are carried.
QVariantList storedList(const QVariantMap& dictionary, const QString& key,
                        CASRSavedState::Restored& restored, kit::SavedStateReader& reader,
                        QVariantList& carried) {
  const QVariant value = dictionary.value(key);
  // A missing list is both logged and noted, as unread and to the reader.
  if (!value.isValid()) {
    N2LogError(QStringLiteral("%1: saved state without \"%2\"").arg(kOwner, key));
    restored.carried.unread.notRead(key, value, QStringLiteral("missing"));
    reader.noteNotRead(restored.carried.unread.descriptions().constLast());
    return {};
  }
  // A value that is present but not a list is noted as unread but not logged, unlike the missing
  // case.
  if (value.typeId() != QMetaType::QVariantList) {
    restored.carried.unread.notRead(
        key, value, QStringLiteral("%1 is not a list").arg(kit::storedValueText(value)));
    return {};
  }
  const QVariantList list = value.toList();
  // Entries that are not dictionaries are set aside to be written back; the dictionaries
  // themselves are read by the caller through the reader.
  for (const QVariant& entry : list)
    if (entry.typeId() != QMetaType::QVariantMap) carried.append(entry);
  return list;
}

// A text of the top level; missing or of the wrong type: none, kept and noted.
std::optional<QString> topText(const QVariantMap& dictionary, const QString& key,
                               CASRSavedState::Restored& restored, kit::SavedStateReader& reader) {
  // The reader's text is tried first; the reason is worked out from the raw value only when it
  // gives none.
  std::optional<QString> text = reader.text(key);
  if (text) return text;
  const QVariant stored = dictionary.value(key);
  const QString why = stored.isValid()
                          ? QStringLiteral("%1 is not a text").arg(kit::storedValueText(stored))
                          : QStringLiteral("missing");
  // Only a missing text is logged; a text of the wrong type is only noted.
  if (!stored.isValid())
    N2LogError(QStringLiteral("%1: saved state without \"%2\"").arg(kOwner, key));
  restored.carried.unread.notRead(key, stored, why);
  reader.noteNotRead(QStringLiteral("\"%1\" %2").arg(key, why));
  return std::nullopt;
}

void noteIndicator(kit::SavedStateReader& reader, const QString& noun, int position,
                   const CASRIndicator& indicator) {
  // Positions are shown counting from 1: an unread value of the entry at position 2 reads "lesion
  // 3: …".
  for (const QString& what : indicator.unreadValues().descriptions())
    reader.noteNotRead(noun + QLatin1Char(' ') + QString::number(position + 1) +
                       QStringLiteral(": ") + what);
}

}  // namespace

CASRSavedState::Restored CASRSavedState::restore(const QVariantMap& dictionary,
                                                 const QList<CASRSegment*>& segments) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner);
  static const QStringList known = {kLesionsKey, kStentsKey, kConclusionKey, kScoreKey};
  // Unknown keys are kept whole for the next save.
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
    if (!known.contains(it.key())) restored.carried.keys.insert(it.key(), it.value());

  // The list is checked before its entries are read, so non-dictionary entries are carried; an
  // entry readLesion returns null for is skipped.
  storedList(dictionary, kLesionsKey, restored, reader, restored.carried.lesions);
  for (const kit::SavedStateReader::Entry& entry :
       reader.dictionaries(kLesionsKey, QStringLiteral("lesion"))) {
    if (std::unique_ptr<CASRLesion> lesion =
            CASRStoredIndicatorReader::readLesion(entry.values, segments)) {
      // Notes use the entry's stored position, which differs from its place in restored.lesions
      // once an earlier entry was skipped.
      noteIndicator(reader, QStringLiteral("lesion"), entry.position, *lesion);
      restored.lesions.push_back(std::move(lesion));
    }
  }
  storedList(dictionary, kStentsKey, restored, reader, restored.carried.stents);
  for (const kit::SavedStateReader::Entry& entry :
       reader.dictionaries(kStentsKey, QStringLiteral("stent"))) {
    if (std::unique_ptr<CASRStent> stent =
            CASRStoredIndicatorReader::readStent(entry.values, segments)) {
      noteIndicator(reader, QStringLiteral("stent"), entry.position, *stent);
      restored.stents.push_back(std::move(stent));
    }
  }
  // Read after the lists; a missing text or one of the wrong type leaves the optional empty.
  restored.conclusion = topText(dictionary, kConclusionKey, restored, reader);
  restored.score = topText(dictionary, kScoreKey, restored, reader);
  restored.dropped = reader.dropped();
  restored.notRead = reader.notRead();
  return restored;
}

std::optional<QString> CASRSavedState::invalidValue(const QVariantMap& dictionary) {
  // Bounds are inclusive: type allows 0 through kTypeCount - 1, so 0 to 3 for four types; length
  // allows up to the largest float.
  static const QList<kit::NumberRule> rules = {
      {QStringLiteral("type"), 0, CASRLesion::kTypeCount - 1, true},
      {QStringLiteral("stenosis"), 0, CASRLesion::kStenosisCount - 1, true},
      {QStringLiteral("length"), 0, double(std::numeric_limits<float>::max())},
  };
  // Entries that are not dictionaries are skipped here and left to restore; only the first bad
  // number is reported, as in "lesion 2: …".
  for (const QString& key : {kLesionsKey, kStentsKey}) {
    // A missing key or one that is not a list gives an empty list here, so it refuses nothing.
    const QVariantList list = dictionary.value(key).toList();
    for (int i = 0; i < list.size(); ++i) {
      if (list[i].typeId() != QMetaType::QVariantMap) continue;
      if (std::optional<QString> why = kit::invalidStoredNumber(list[i].toMap(), rules))
        return QStringLiteral("%1 %2: %3")
            .arg(key == kLesionsKey ? QStringLiteral("lesion") : QStringLiteral("stent"))
            .arg(i + 1)
            .arg(*why);
    }
  }
  return std::nullopt;
}

}  // namespace casr
