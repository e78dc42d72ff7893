/*
 * Writes and reads the liver window's saved state: the lesion records, the conclusion, the size
 * unit and everything that could not be read, which is carried back on the next save. restore
 * turns a dictionary into lesions plus a Carried set without touching the window. load then adds
 * them to the list, places unplaced icons, clears the selection, shows the conclusion through a
 * callback and settles unread values against what is shown. dictionaryRepresentation puts a state
 * back together from the listed lesions and what was carried. invalidValue reports the first
 * lesion number outside its rule.
 */
#include "LSRSavedState.h"

#include <limits>

#include "LSRLesion.h"
#include "LSRLesionsArrayController.h"
#include "LSRSegment.h"
#include "foundation/Log.h"
#include "kit/SavedState.h"

namespace lsr {

namespace {

// Names the owner in log messages and in the reader's notes.
const QString kOwner = QStringLiteral("LSRWindowController");
const QString kLesionsKey = QStringLiteral("lesions");
const QString kConclusionKey = QStringLiteral("conclusion");
const QString kSizeUnitsKey = QStringLiteral("sizeUnits");
const QString kSegmentNameKey = QStringLiteral("segmentName");
const QString kNoun = QStringLiteral("lesion");

}  // namespace

QVariantMap LSRSavedState::dictionaryRepresentation(const QList<LSRLesion*>& lesions,
                                                    const QString& conclusion,
                                                    const Carried& carried) {
  QVariantList records;
  records.reserve(lesions.size() + carried.lesions.size());
  for (const LSRLesion* lesion : lesions) records.append(lesion->dictionaryRepresentation());
  // Carried records (unreadable or past the cap) follow the listed lesions.
  records += carried.lesions;
  // Starts from the top-level keys no record knows, so they survive a save; the keys inserted
  // after them take precedence.
  QVariantMap state = carried.keys;
  state.insert(kLesionsKey, records);
  // A null conclusion is stored as empty text.
  state.insert(kConclusionKey, conclusion.isNull() ? QString(QLatin1String("")) : conclusion);
  // Matches the records, whose sizes are written in the unit in force.
  state.insert(kSizeUnitsKey, LSRLesion::defaultUnits());
  // Merged last, so a carried unread value such as an unknown sizeUnits takes the place of what
  // was just inserted.
  carried.unread.mergeInto(state);
  return state;
}

LSRSavedState::Restored LSRSavedState::restore(const QVariantMap& dictionary,
                                               const QList<LSRSegment*>& segments,
                                               const n2::PropertyListReading& reading) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner, reading, {{kLesionsKey, kNoun}});
  // Any other top-level key is carried back unchanged.
  static const QStringList known = {kLesionsKey, kConclusionKey, kSizeUnitsKey};
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
    if (!known.contains(it.key())) restored.carried.keys.insert(it.key(), it.value());

  // A unit this version does not know leaves every size not read; the unit itself is then
  // written back as stored, with the sizes kept as stored.
  const QVariant units = dictionary.value(kSizeUnitsKey);
  QString unitWhy;
  if (!kit::storedUnit(units, &unitWhy)) {
    N2LogError(
        QStringLiteral("%1: saved \"%2\" %3; sizes not read").arg(kOwner, kSizeUnitsKey, unitWhy));
    restored.carried.unread.notRead(kSizeUnitsKey, units, unitWhy);
    // Reports the description that notRead has just added.
    reader.noteNotRead(restored.carried.unread.descriptions().constLast());
  }
  // Kept so that records past the cap can be copied as stored, by their position.
  const QVariantList storedList =
      reader.storedList(kLesionsKey, restored.carried.unread, restored.carried.lesions);
  QVariantList pastTheCap;
  for (const kit::SavedStateReader::Entry& entry : reader.dictionaries(kLesionsKey, kNoun)) {
    // Example: with 105 usable records, 99 are restored and 6 are carried.
    if (restored.lesions.size() >= size_t(LSRMaxLesionCount)) {
      pastTheCap.append(storedList.value(entry.position));
      continue;
    }
    auto lesion = std::make_unique<LSRLesion>();
    // Each record's size is converted from the stored unit.
    lesion->setPropertiesFromDictionary(entry.values, units);
    const QVariant name = entry.values.value(kSegmentNameKey);
    if (name.typeId() == QMetaType::QString) {
      const QString text = name.toString();
      // The first segment with an equal name wins.
      for (LSRSegment* segment : segments) {
        if (segment->name() == text) {
          lesion->setSegment(segment);
          break;
        }
      }
      // An empty name means no segment, as dictionaryRepresentation writes it, so only a non-empty
      // name that matches nothing is kept unread.
      if (!lesion->segment() && !text.isEmpty()) {
        N2LogError(QStringLiteral("%1: saved lesion %2: no segment \"%3\"; loaded without one")
                       .arg(kOwner, QString::number(entry.position + 1), text.left(80)));
        lesion->keepUnread(kSegmentNameKey, name,
                           QStringLiteral("no segment \"%1\"").arg(text.left(40)));
      }
    } else {
      N2LogError(
          QStringLiteral("%1: saved lesion %2: \"segmentName\" %3; loaded without "
                         "segment")
              .arg(kOwner, QString::number(entry.position + 1),
                   name.isValid() ? QStringLiteral("is not text") : QStringLiteral("missing")));
      lesion->keepUnread(kSegmentNameKey, name,
                         name.isValid()
                             ? QStringLiteral("%1 is not a text").arg(kit::storedValueText(name))
                             : QStringLiteral("missing"));
    }
    // Settles against the lesion with its segment; load settles again after placing unplaced
    // icons.
    lesion->settleUnreadValues();
    for (const QString& what : lesion->unreadValues().descriptions())
      reader.noteNotRead(QStringLiteral("lesion %1: %2").arg(entry.position + 1).arg(what));
    restored.lesions.push_back(std::move(lesion));
  }
  restored.pastTheCap = int(pastTheCap.size());
  reader.notePastTheCap(QStringLiteral("lesions"), pastTheCap.size(), LSRMaxLesionCount);
  // Records past the cap come before the other carried records, so they are saved right after the
  // listed lesions.
  restored.carried.lesions = pastTheCap + restored.carried.lesions;
  // A conclusion that cannot be read is noted in the carried unread values.
  restored.conclusion = reader.shownText(kConclusionKey, restored.carried.unread);
  restored.notRead = reader.notRead();
  return restored;
}

QStringList LSRSavedState::load(Restored& restored, LSRLesionsArrayController& lesions,
                                Carried& carried, const ShowConclusion& show) {
  // The window's carried set is replaced as a whole.
  carried = restored.carried;
  QStringList notRead = restored.notRead;
  // Those past the cap were carried over unread; the cap is told once.
  kit::addRestoredFindings(lesions, restored.lesions, carried.lesions, notRead, kOwner,
                           QStringLiteral("lesions"), LSRMaxLesionCount);
  // The alert is shown once, however many records were past the cap.
  if (restored.pastTheCap > 0) lesions.alertCapReached();
  // Icons without a readable place go to the middle of their segment now, as the diagram would
  // put them when it draws them; what was read is then what the window shows.
  for (LSRLesion* lesion : lesions.arrangedObjects()) {
    lesion->placeInSegmentIfUnplaced();
    lesion->settleUnreadValues();
  }
  lesions.setSelectionIndexes({});
  const QString conclusion = show(restored);
  // The top-level values not read are settled against what the window shows now.
  Carried plain = carried;
  // The settle compares against what the window itself would write, without the unread values
  // merged in.
  plain.unread = {};
  carried.unread.settle(dictionaryRepresentation(lesions.arrangedObjects(), conclusion, plain));
  return notRead;
}

std::optional<QString> LSRSavedState::invalidValue(const QVariantMap& dictionary) {
  // Built once: each flag within 0..1, and the size and icon size within 0 up to the largest
  // float.
  static const QList<kit::NumberRule> rules = [] {
    QList<kit::NumberRule> r;
    for (int c = 0; c < LSRCharacteristicCount; ++c)
      r.append({LSRLesion::characteristicKey(LSRCharacteristic(c)), 0, 1, true});
    r.append({QStringLiteral("size"), 0, double(std::numeric_limits<float>::max())});
    r.append({QStringLiteral("iconSize"), 0, double(std::numeric_limits<float>::max())});
    return r;
  }();
  const QVariantList lesions = dictionary.value(kLesionsKey).toList();
  for (int i = 0; i < lesions.size(); ++i) {
    // Entries that are not dictionaries are skipped; only the first lesion with a bad value is
    // reported, numbered from 1.
    if (lesions[i].typeId() != QMetaType::QVariantMap) continue;
    if (std::optional<QString> why = kit::invalidStoredNumber(lesions[i].toMap(), rules))
      return QStringLiteral("lesion %1: %2").arg(i + 1).arg(*why);
  }
  return std::nullopt;
}

}  // namespace lsr
