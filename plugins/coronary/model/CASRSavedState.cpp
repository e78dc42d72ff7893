/*
 * Writes and reads the coronary window's saved state. dictionaryRepresentation builds the five
 * keys from the two lists and the texts, then puts back whatever a restore carried. restore reads
 * a dictionary into unlisted indicators, plus a Carried record of what it did not read. load then
 * hands those indicators to the list controllers, shows the texts and settles the unread top-level
 * values against what is shown. invalidValue separately refuses a state whose numbers cannot be
 * true.
 */
#include "CASRSavedState.h"

#include <limits>

#include "CASRIndicator.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRLesion.h"
#include "CASRStent.h"
#include "CASRStoredIndicatorReader.h"
#include "foundation/Log.h"
#include "kit/SavedState.h"

namespace casr {

namespace {

const QString kLesionsKey = QStringLiteral("lesions");
const QString kStentsKey = QStringLiteral("stents");
const QString kConclusionKey = QStringLiteral("conclusion");
const QString kScoreKey = QStringLiteral("score");
const QString kStenosisBandsKey = QStringLiteral("stenosisBands");
const QString kOwner = QStringLiteral("CASRWindowController");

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
  // The unknown keys carried from a restore form the base; the five keys written next replace any
  // key of the same name.
  QVariantMap state = carried.keys;
  // Entries carried unread follow the current indicators, so entries past the cap stay behind the
  // listed ones.
  state.insert(kLesionsKey, storedForms(lesions) + carried.lesions);
  state.insert(kStentsKey, storedForms(stents) + carried.stents);
  // A null text is written as "", so both keys are always strings.
  state.insert(kConclusionKey, conclusion.isNull() ? QStringLiteral("") : conclusion);
  state.insert(kScoreKey, score.isNull() ? QStringLiteral("") : score);
  // Always written as current; grades still under the earlier bands carry their own mark in the
  // lesion's form.
  state.insert(kStenosisBandsKey, QString::fromLatin1(kCurrentStenosisBands));
  carried.unread.mergeInto(state);
  return state;
}

namespace {

void noteIndicator(kit::SavedStateReader& reader, const QString& noun, int position,
                   const CASRIndicator& indicator) {
  // Each unread value is noted with the entry's 1-based position, so stored position 1 gives
  // "lesion 2: ...".
  for (const QString& what : indicator.unreadValues().descriptions())
    reader.noteNotRead(noun + QLatin1Char(' ') + QString::number(position + 1) +
                       QStringLiteral(": ") + what);
}

}  // namespace

CASRSavedState::Restored CASRSavedState::restore(const QVariantMap& dictionary,
                                                 const QList<CASRSegment*>& segments,
                                                 const n2::PropertyListReading& reading) {
  Restored restored;
  kit::SavedStateReader reader(
      dictionary, kOwner, reading,
      {{kLesionsKey, QStringLiteral("lesion")}, {kStentsKey, QStringLiteral("stent")}});
  static const QStringList known = {kLesionsKey, kStentsKey, kConclusionKey, kScoreKey,
                                    kStenosisBandsKey};
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
    if (!known.contains(it.key())) restored.carried.keys.insert(it.key(), it.value());

  // Only a state that says so holds grades of the current bands.
  using Bands = CASRStoredIndicatorReader::StateBands;
  const QVariant bandsValue = dictionary.value(kStenosisBandsKey);
  // Only this exact string counts as current. A missing key is read as the earlier bands without a
  // log; any other value is read the same way with one.
  const bool current = bandsValue.typeId() == QMetaType::QString &&
                       bandsValue.toString() == QLatin1String(kCurrentStenosisBands);
  if (bandsValue.isValid() && !current)
    N2LogError(QStringLiteral("%1: saved \"%2\" not known (%3): grades read as recorded under "
                              "the earlier bands")
                   .arg(kOwner, kStenosisBandsKey, kit::storedValueText(bandsValue)));
  const Bands bands = current ? Bands::Current : Bands::Earlier;

  // Each list up to its cap; the entries past it are carried over unread, before those that
  // were no dictionary.
  const size_t cap = size_t(CASRIndicatorsArrayController::indicatorsCountLimit());
  // Reads one list. Once `into` holds the cap, later dictionary entries are copied by position
  // from the stored list into pastTheCap. An entry the reader refuses (null) takes no place, so it
  // does not count toward the cap. Example: 23 readable lesions give 20 read and 3 past the cap,
  // so lesionsPastTheCap = 3 and carried holds those 3 followed by the entries that were not
  // dictionaries.
  auto readList = [&](const QString& key, const QString& noun, const QString& nouns, auto& into,
                      QVariantList& carried, int& pastTheCapCount, auto read) {
    const QVariantList stored = reader.storedList(key, restored.carried.unread, carried);
    QVariantList pastTheCap;
    for (const kit::SavedStateReader::Entry& entry : reader.dictionaries(key, noun)) {
      if (into.size() >= cap) {
        pastTheCap.append(stored.value(entry.position));
        continue;
      }
      if (auto indicator = read(entry.values)) {
        noteIndicator(reader, noun, entry.position, *indicator);
        into.push_back(std::move(indicator));
      }
    }
    pastTheCapCount = int(pastTheCap.size());
    reader.notePastTheCap(nouns, pastTheCap.size(), int(cap));
    carried = pastTheCap + carried;
  };
  readList(kLesionsKey, QStringLiteral("lesion"), QStringLiteral("lesions"), restored.lesions,
           restored.carried.lesions, restored.lesionsPastTheCap, [&](const QVariantMap& values) {
             return CASRStoredIndicatorReader::readLesion(values, segments, bands);
           });
  readList(kStentsKey, QStringLiteral("stent"), QStringLiteral("stents"), restored.stents,
           restored.carried.stents, restored.stentsPastTheCap, [&](const QVariantMap& values) {
             return CASRStoredIndicatorReader::readStent(values, segments);
           });
  restored.conclusion = reader.shownText(kConclusionKey, restored.carried.unread);
  restored.score = reader.topText(kScoreKey, restored.carried.unread);
  restored.dropped = reader.dropped();
  restored.notRead = reader.notRead();
  return restored;
}

QStringList CASRSavedState::load(Restored& restored, CASRLesionsArrayController& lesions,
                                 CASRStentsArrayController& stents, Carried& carried,
                                 const Show& show) {
  // Any earlier carried values are replaced by those of this restore.
  carried = restored.carried;
  // Each added (at most the cap: those past it were carried over unread), then numbered 1, 2,
  // 3...; a list past its cap is told once.
  auto addAll = [](auto& indicators, CASRIndicatorsArrayController& list, QVariantList& listCarried,
                   int pastTheCap) {
    QVariantList refused;
    for (auto& restoredIndicator : indicators) {
      std::unique_ptr<CASRIndicator> indicator(std::move(restoredIndicator));
      // After one refusal (and its alert) the rest are not offered.
      if (refused.isEmpty() && list.addObject(indicator)) continue;
      refused.append(indicator->dictionaryRepresentation());
    }
    // Refused entries go before the list's earlier carried ones, keeping the stored order.
    listCarried = refused + listCarried;
    // The list is numbered once, after all the additions.
    list.updateIndexes();
    // A refusal has already raised the alert, so a list past its cap alerts here only when nothing
    // was refused.
    if (pastTheCap > 0 && refused.isEmpty()) list.alertCapReached();
  };
  addAll(restored.lesions, lesions, carried.lesions, restored.lesionsPastTheCap);
  addAll(restored.stents, stents, carried.stents, restored.stentsPastTheCap);
  // Markers without a readable place go to the middle of their segment now, as the diagram
  // would put them when it draws them; what was read is then what the window shows.
  for (CASRIndicatorsArrayController* list :
       {static_cast<CASRIndicatorsArrayController*>(&lesions),
        static_cast<CASRIndicatorsArrayController*>(&stents)}) {
    for (CASRIndicator* indicator : list->arrangedObjects()) {
      // Markers are placed before their values are settled, so the settled values are those the
      // window shows.
      indicator->placeOnSegmentIfUnplaced();
      indicator->settleUnreadValues();
    }
  }
  // The lists select what they take in; nothing is selected after loading.
  lesions.setSelectionIndexes({});
  stents.setSelectionIndexes({});
  const Shown shown = show(restored);
  // The top-level values not read are settled against what the window shows now.
  Carried plain = carried;
  plain.unread = {};
  carried.unread.settle(dictionaryRepresentation(
      lesions.arrangedObjects(), stents.arrangedObjects(), shown.conclusion, shown.score, plain));
  return restored.notRead;
}

std::optional<QString> CASRSavedState::invalidValue(const QVariantMap& dictionary) {
  // Type and grade must lie within their tables (0..3 and 0..5); a length may run from 0 to the
  // largest float, since setLength takes a float.
  static const QList<kit::NumberRule> rules = {
      {QStringLiteral("type"), 0, CASRLesion::kTypeCount - 1, true},
      {QStringLiteral("stenosis"), 0, CASRLesion::kStenosisCount - 1, true},
      {QStringLiteral("length"), 0, double(std::numeric_limits<float>::max())},
  };
  for (const QString& key : {kLesionsKey, kStentsKey}) {
    const QVariantList list = dictionary.value(key).toList();
    for (int i = 0; i < list.size(); ++i) {
      // Entries that are not dictionaries are left to restore, which carries them over.
      if (list[i].typeId() != QMetaType::QVariantMap) continue;
      // The first failing entry refuses the whole state and is named 1-based, for example "stent
      // 3: ...".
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
