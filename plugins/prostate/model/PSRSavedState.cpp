#include "PSRSavedState.h"

#include <cfloat>
#include <limits>

#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "PSRSegment.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "kit/SavedState.h"
#include "kit/TextForms.h"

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
const QString kCommentKey = QStringLiteral("comment");

// A sector as the user tells it from the others of its name: "TZa" (mid, L). The same name
// recurs on every level and both sides.
QString sectorText(const PSRSegment& sector) {
  QStringList where{sector.levelShortName(), sector.sideShortName()};
  where.removeAll(QString());
  const QString name = QLatin1Char('"') + sector.name() + QLatin1Char('"');
  return where.isEmpty()
             ? name
             : name + QStringLiteral(" (") + where.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The sector other than the lesion's own whose outline holds the lesion's stored centre, or
// nullptr. An unplaced lesion, and one at the middle of its sector's bounds (where the map puts
// an unplaced one), are where they belong.
const PSRSegment* sectorAtCenterElsewhere(const PSRLesion& lesion,
                                          const QList<PSRSegment*>& segments) {
  const PSRSegment* own = lesion.segment();
  const PSRLesionRepresentation* representation = lesion.representation();
  if (!own || representation->isAtDefaultPosition()) return nullptr;
  const QPointF center = representation->center();
  if (own->path().contains(center) || center == own->path().boundingRect().center()) return nullptr;
  for (const PSRSegment* segment : segments)
    if (segment != own && segment->path().contains(center)) return segment;
  return nullptr;
}

}  // namespace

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
  state.insert(kConclusionKey, conclusion.isNull() ? QStringLiteral("") : conclusion);
  carried.unread.mergeInto(state);
  return state;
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
                                               const n2::Bundle& bundle,
                                               const n2::PropertyListReading& reading) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner, reading, {{kLesionsKey, kNoun}});
  if (!reader.hasVersion()) return restored;
  restored.loaded = true;

  // Keys of a later version are carried over unchanged.
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
    if (it.key() != kVersionKey && it.key() != kLesionsKey && it.key() != kConclusionKey)
      restored.carried.keys.insert(it.key(), it.value());
  }
  // A list that is missing or is no list is kept as it was, unless lesions are added. Entries
  // that cannot be restored are carried over unchanged (in stored order).
  const QVariantList storedList =
      reader.storedList(kLesionsKey, restored.carried.unread, restored.carried.lesions);
  QVariantList pastTheCap;
  for (kit::SavedStateReader::Entry entry : reader.dictionaries(kLesionsKey, kNoun)) {
    if (restored.lesions.size() >= size_t(PSRMaxLesionCount)) {
      pastTheCap.append(storedList.value(entry.position));
      continue;
    }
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
                  QStringLiteral("no sector \"") + name + QStringLiteral("\" at level ") +
                      (level ? QString::number(*level) : QStringLiteral("?")) +
                      QStringLiteral(", side ") +
                      (side ? QString::number(*side) : QStringLiteral("?")));
      restored.carried.lesions.append(storedList.value(entry.position));
      continue;
    }
    // A comment past its bound is cut there (laying out megabytes of text would hang the
    // window); the state then counts as restored in part, and the whole comment is written
    // back unless the user changes it.
    const QVariant comment = values.value(kCommentKey);
    QString shown = comment.typeId() == QMetaType::QString ? comment.toString() : QString();
    const bool cut = kit::cutForShowing(shown, kMaximumCommentLength);
    if (cut) values.insert(kCommentKey, shown);
    std::unique_ptr<PSRLesion> lesion(segment->createLesion());
    lesion->setValuesForKeysWithDictionary(values);
    if (cut) {
      const QString why = kit::cutForShowingReason(kMaximumCommentLength);
      N2LogError(QStringLiteral("%1: saved lesion %2: \"comment\" %3")
                     .arg(kOwner, QString::number(entry.position + 1), why));
      lesion->noteUnreadValue(kCommentKey, comment, why);
    }
    for (const QString& what : lesion->unreadValues().descriptions())
      reader.noteNotRead(kNoun + QLatin1Char(' ') + QString::number(entry.position + 1) +
                         QStringLiteral(": ") + what);
    if (const PSRSegment* other = sectorAtCenterElsewhere(*lesion, segments)) {
      const QString what = QStringLiteral("drawn at ") +
                           kit::pointString(lesion->representation()->center()) +
                           QStringLiteral(", in sector ") + sectorText(*other) +
                           QStringLiteral(", not in its sector ") + sectorText(*segment) +
                           QStringLiteral("; both kept as stored");
      N2LogError(QStringLiteral("%1: saved lesion %2 %3")
                     .arg(kOwner, QString::number(entry.position + 1), what));
      reader.noteNotRead(kNoun + QLatin1Char(' ') + QString::number(entry.position + 1) +
                         QStringLiteral(": ") + what);
    }
    restored.lesions.push_back(std::move(lesion));
    restored.positions.append(entry.position);
  }
  restored.pastTheCap = int(pastTheCap.size());
  reader.notePastTheCap(QStringLiteral("lesions"), pastTheCap.size(), PSRMaxLesionCount);
  restored.carried.lesions = pastTheCap + restored.carried.lesions;
  // The conclusion: what cannot be read (or only cut) is kept and written back unless the user
  // changes the text.
  restored.conclusion = reader.shownText(kConclusionKey, restored.carried.unread);
  restored.dropped = reader.dropped();
  restored.notRead = reader.notRead();
  return restored;
}

QStringList PSRSavedState::load(Restored& restored, PSRLesionsArrayController& lesions,
                                Carried& carried, const ShowConclusion& show) {
  if (!restored.loaded) return {QStringLiteral("no \"version\"")};
  carried = restored.carried;
  // Those past the lesion cap were carried over unread; the cap is told once.
  lesions.restoreObjects(std::move(restored.lesions));
  if (restored.pastTheCap > 0) lesions.alertCapReached();
  // Ellipses without a readable place go to the middle of their sector now, as the map would
  // put them when it draws them; what was read is then what the window shows.
  for (PSRLesion* lesion : lesions.arrangedObjects()) {
    lesion->placeInSegmentIfUnplaced();
    lesion->settleUnreadValues();
  }
  lesions.setSelectionIndexes({});
  const QString conclusion = show(restored);
  // The top-level values not read are settled against what the window shows now.
  Carried plain = carried;
  plain.unread = {};
  carried.unread.settle(dictionaryRepresentation(lesions.arrangedObjects(), conclusion, plain));
  return restored.notRead;
}

std::optional<QString> PSRSavedState::invalidValue(const QVariantMap& dictionary) {
  const QVariant version = dictionary.value(kVersionKey);
  if (!version.isValid()) return QStringLiteral("no \"version\"");
  if (!n2::isNumber(version))
    return QStringLiteral("\"version\" is %1, not a number").arg(kit::storedValueText(version));
  if (std::optional<QString> why = kit::invalidStoredNumber(kVersionKey, version, 0, 1e6, true))
    return why;
  // Every number a stored lesion may hold, and the values it may take.
  static const QList<kit::NumberRule> rules = {
      {kSegmentLevelKey, 0, 1e9, true},
      {kSegmentSideKey, 0, 1e9, true},
      {QStringLiteral("index"), 0, double(std::numeric_limits<quint32>::max()), true},
      {QStringLiteral("height"), 0, double(FLT_MAX)},
      {QStringLiteral("width"), 0, double(FLT_MAX)},
      {QStringLiteral("lengthAP"), 0, double(FLT_MAX)},
      {QStringLiteral("lengthLR"), 0, double(FLT_MAX)},
      {QStringLiteral("lengthCC"), 0, double(FLT_MAX)},
      {QStringLiteral("pixelHeight"), 0, 1e6},
      {QStringLiteral("pixelWidth"), 0, 1e6},
      // A whole score off its scale is none of its choices: read in part (PSRLesion).
      {QStringLiteral("scoreT2"), -DBL_MAX, DBL_MAX, true},
      {QStringLiteral("scoreDWI"), -DBL_MAX, DBL_MAX, true},
      {QStringLiteral("scoreDCE"), -DBL_MAX, DBL_MAX, true},
      {QStringLiteral("scorePIRADS"), -DBL_MAX, DBL_MAX, true},
  };
  const QVariantList lesions = dictionary.value(kLesionsKey).toList();
  for (int i = 0; i < lesions.size(); ++i) {
    if (lesions[i].typeId() != QMetaType::QVariantMap) continue;
    if (std::optional<QString> why = kit::invalidStoredNumber(lesions[i].toMap(), rules))
      return kNoun + QLatin1Char(' ') + QString::number(i + 1) + QStringLiteral(": ") + *why;
  }
  return std::nullopt;
}

}  // namespace psr
