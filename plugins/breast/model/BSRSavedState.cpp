#include "BSRSavedState.h"

#include <cfloat>
#include <limits>

#include "BSRBounds.h"
#include "BSRChoices.h"
#include "BSRLesion.h"
#include "BSRLesionsArrayController.h"
#include "BSRSegment.h"
#include "foundation/Log.h"
#include "kit/LengthBounds.h"
#include "kit/SavedState.h"
#include "kit/TextForms.h"

namespace bsr {

namespace {

const QString kOwner = QStringLiteral("BSRWindowController");
const QString kLesionsKey = QStringLiteral("lesions");
const QString kBreastDensityKey = QStringLiteral("breastDensity");
const QString kBiradsKey = QStringLiteral("birads");
const QString kFollowingProcedureKey = QStringLiteral("followingProcedure");
const QString kConclusionKey = QStringLiteral("conclusion");

QString textOrEmpty(const QString& text) {
  return text.isNull() ? QString(QLatin1String("")) : text;
}

const QString kNoun = QStringLiteral("lesion");

// One stored lesion's values, each read strictly; what cannot be used is logged and kept in the
// lesion as not read.
class LesionReader {
 public:
  LesionReader(const QVariantMap& values, int position, BSRLesion& lesion, QStringList& notRead)
      : m_values(values), m_position(position), m_lesion(lesion), m_notRead(notRead) {}

  qint64 code(const QString& key, qint64 maximum) const {
    QString why;
    const std::optional<double> v =
        kit::storedNumber(m_values.value(key), -1, double(maximum), true, &why);
    if (v) return qint64(*v);
    complain(key, m_values.contains(key) ? why : QStringLiteral("missing"),
             QStringLiteral("not set"));
    return -1;
  }
  float length(const QString& key) const {
    QString why;
    const std::optional<double> v = kit::storedNumber(
        m_values.value(key), 0, double(std::numeric_limits<float>::max()), false, &why);
    if (v) return float(*v);
    complain(key, m_values.contains(key) ? why : QStringLiteral("missing"), QStringLiteral("0"));
    return 0;
  }
  // Missing: null (noted).
  QString text(const QString& key) const {
    const QVariant value = m_values.value(key);
    if (!value.isValid()) {
      complain(key, QStringLiteral("missing"), QStringLiteral("\"\""));
      return {};
    }
    QString why;
    if (std::optional<QString> t = kit::storedText(value, &why)) return *t;
    complain(key, why, QStringLiteral("\"\""));
    return {};
  }
  // The segment named by `key` among `segments`, and the marker frame of `frameKey` (unplaced
  // when it is not strictly a rectangle text).
  BSRSegment* segment(const QString& key, const QList<BSRSegment*>& segments) const {
    const QString name = text(key);
    if (name.isEmpty()) return nullptr;
    for (BSRSegment* s : segments)
      if (s->name() == name) return s;
    complain(key, QStringLiteral("no segment \"%1\" in this view").arg(name),
             QStringLiteral("no segment"));
    return nullptr;
  }
  QRectF frame(const QString& key) const {
    const QString stored = text(key);
    if (stored.isNull()) return {};
    if (std::optional<QRectF> rect = kit::rectFromString(stored)) return *rect;
    complain(key, QStringLiteral("\"%1\" is not a rectangle").arg(stored.left(80)),
             QStringLiteral("unplaced"));
    return {};
  }

  // `key` is not read for `why`; the field shows `result`.
  void notRead(const QString& key, const QString& why, const QString& result) const {
    complain(key, why, result);
  }

 private:
  void complain(const QString& key, const QString& why, const QString& result) const {
    N2LogError(QStringLiteral("%1: saved lesion %2: \"%3\": %4; read as %5")
                   .arg(kOwner, QString::number(m_position + 1), key, why, result));
    m_lesion.keepUnread(key, m_values.value(key), why);
    m_notRead
        << QStringLiteral("%1 %2: \"%3\" %4").arg(kNoun, QString::number(m_position + 1), key, why);
  }

  const QVariantMap& m_values;
  int m_position;
  BSRLesion& m_lesion;
  QStringList& m_notRead;
};

std::unique_ptr<BSRLesion> restoreLesion(const QVariantMap& values, int position,
                                         const QList<BSRSegment*>& oblique,
                                         const QList<BSRSegment*>& craniocaudal,
                                         QStringList& notRead) {
  auto lesion = std::make_unique<BSRLesion>();
  const LesionReader read(values, position, *lesion, notRead);
  lesion->setType(read.code(QStringLiteral("type"), BSRLesion::kTypeCount - 1));
  const QString current = BSRLesion::defaultUnits();
  // A unit this version does not know cannot say what the lengths are: they are not read, and
  // the unit is written back with them.
  QString unitWhy;
  const std::optional<QString> units =
      kit::storedUnit(values.value(QStringLiteral("units")), &unitWhy);
  const float factor = units ? BSRSavedState::unitFactor(*units, current) : 1.0f;
  // A converted value beyond single precision is no length either.
  auto converted = [&](float value) {
    const double v = factor == 1.0f ? double(value) : kit::convertedLength(value, *units, current);
    return v <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
  };
  auto length = [&](const QString& key, double maximumMillimetres) {
    if (!units && values.contains(key)) {
      read.notRead(key, unitWhy, QStringLiteral("0"));
      return 0.0f;
    }
    const float stored = read.length(key);
    // Beyond what a breast holds: left out, as the table would refuse it.
    const QString storedUnits = units && !units->isEmpty() ? *units : current;
    if (kit::isBeyondBound(stored, storedUnits, maximumMillimetres)) {
      read.notRead(key, kit::beyondBoundReason(stored, storedUnits, maximumMillimetres),
                   QStringLiteral("0"));
      return 0.0f;
    }
    return converted(stored);
  };
  lesion->setSize(length(QStringLiteral("size"), kMaximumLesionSizeMillimetres));
  lesion->setNippleDistance(
      length(QStringLiteral("nippleDistance"), kMaximumNippleDistanceMillimetres));
  if (!units)
    read.notRead(QStringLiteral("units"), unitWhy,
                 QStringLiteral("\"") + current + QStringLiteral("\""));
  lesion->setUnits(current);
  lesion->setCharacterization(
      read.code(QStringLiteral("characterization"), BSRLesion::kCharacterizationCount - 1));
  // A comment past the bound of every lesion comment is shown cut there and written back whole
  // unless the user changes it.
  QString comment = textOrEmpty(read.text(QStringLiteral("comment")));
  if (kit::cutForShowing(comment, kit::kMaximumShownCommentLength))
    read.notRead(QStringLiteral("comment"),
                 kit::cutForShowingReason(kit::kMaximumShownCommentLength),
                 QStringLiteral("its first %1 characters").arg(comment.size()));
  lesion->setComment(comment);

  // The segment first (which unplaces the marker), then the saved frame.
  if (BSRSegment* s = read.segment(QStringLiteral("obliqueSegmentName"), oblique)) {
    lesion->setObliqueSegment(s);
    lesion->obliqueRepresentation()->setFrame(
        read.frame(QStringLiteral("obliqueRepresentationFrame")));
  }
  if (BSRSegment* s = read.segment(QStringLiteral("craniocaudalSegmentName"), craniocaudal)) {
    lesion->setCraniocaudalSegment(s);
    lesion->craniocaudalRepresentation()->setFrame(
        read.frame(QStringLiteral("craniocaudalRepresentationFrame")));
  }
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    if (BSRLesion::storedKeys().contains(it.key())) continue;
    N2LogError(QStringLiteral("%1: saved lesion %2: unknown key \"%3\" kept as stored")
                   .arg(kOwner, QString::number(position + 1), it.key()));
    lesion->carryUnknown(it.key(), it.value());
  }
  lesion->settleUnreadValues();
  return lesion;
}

// The position of a stored title in `keys`, or `none`; a title that is missing, of the wrong type
// or none of the choices is kept in `carried` and noted.
int choiceIndex(kit::SavedStateReader& reader, BSRSavedState::Restored& restored,
                const QVariantMap& dictionary, const QString& key, const QStringList& keys,
                const n2::Bundle& bundle, int none) {
  const QVariant stored = dictionary.value(key);
  auto notRead = [&](const QString& why) {
    restored.carried.unread.notRead(key, stored, why);
    reader.noteNotRead(QStringLiteral("\"%1\" %2").arg(key, why));
    return none;
  };
  if (!stored.isValid()) {
    N2LogError(QStringLiteral("%1: saved state without \"%2\"; nothing chosen").arg(kOwner, key));
    return notRead(QStringLiteral("missing"));
  }
  const std::optional<QString> title = reader.text(key);
  if (!title) return notRead(QStringLiteral("%1 is not a text").arg(kit::storedValueText(stored)));
  if (title->isEmpty()) return none;
  const int index = BSRChoices::indexOfStoredTitle(keys, *title, bundle);
  if (index < 0) {
    N2LogError(QStringLiteral("%1: saved \"%2\" \"%3\" is none of the choices; nothing chosen")
                   .arg(kOwner, key, title->left(80)));
    return notRead(QStringLiteral("\"%1\" is none of the choices").arg(title->left(80)));
  }
  return index;
}

}  // namespace

float BSRSavedState::unitFactor(const QString& stored, const QString& current) {
  if (stored == QLatin1String("cm") && current == QLatin1String("mm")) return 10.0f;
  if (stored == QLatin1String("mm") && current == QLatin1String("cm")) return 0.1f;
  return 1.0f;
}

QVariantMap BSRSavedState::dictionaryRepresentation(const QList<BSRLesion*>& lesions,
                                                    const Choices& choices,
                                                    const Carried& carried) {
  QVariantList stored;
  stored.reserve(lesions.size() + carried.lesions.size());
  for (const BSRLesion* lesion : lesions) stored.append(lesion->dictionaryRepresentation());
  stored += carried.lesions;
  QVariantMap state = carried.keys;
  state.insert(kLesionsKey, stored);
  state.insert(kBreastDensityKey, textOrEmpty(choices.breastDensity));
  state.insert(kBiradsKey, textOrEmpty(choices.birads));
  state.insert(kFollowingProcedureKey, textOrEmpty(choices.followingProcedure));
  state.insert(kConclusionKey, textOrEmpty(choices.conclusion));
  carried.unread.mergeInto(state);
  return state;
}

BSRSavedState::Restored BSRSavedState::restore(const QVariantMap& dictionary,
                                               const QList<BSRSegment*>& oblique,
                                               const QList<BSRSegment*>& craniocaudal,
                                               const n2::Bundle& bundle,
                                               const n2::PropertyListReading& reading) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner, reading, {{kLesionsKey, kNoun}});
  static const QStringList known = {kLesionsKey, kBreastDensityKey, kBiradsKey,
                                    kFollowingProcedureKey, kConclusionKey};
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
    if (!known.contains(it.key())) restored.carried.keys.insert(it.key(), it.value());

  // Entries that are no dictionary are carried over unchanged (after the restored ones and
  // those past the cap).
  const QVariantList storedList =
      reader.storedList(kLesionsKey, restored.carried.unread, restored.carried.lesions);
  QStringList notRead;
  QVariantList pastTheCap;
  for (const kit::SavedStateReader::Entry& entry : reader.dictionaries(kLesionsKey, kNoun)) {
    if (restored.lesions.size() >= size_t(BSRMaxLesionCount))
      pastTheCap.append(storedList.value(entry.position));
    else
      restored.lesions.push_back(
          restoreLesion(entry.values, entry.position, oblique, craniocaudal, notRead));
  }
  for (const QString& line : notRead) reader.noteNotRead(line);
  restored.pastTheCap = int(pastTheCap.size());
  reader.notePastTheCap(QStringLiteral("lesions"), pastTheCap.size(), BSRMaxLesionCount);
  restored.carried.lesions = pastTheCap + restored.carried.lesions;
  restored.breastDensityIndex = choiceIndex(reader, restored, dictionary, kBreastDensityKey,
                                            BSRChoices::breastDensityKeys(), bundle, -1);
  restored.biradsIndex =
      choiceIndex(reader, restored, dictionary, kBiradsKey, BSRChoices::biradsKeys(), bundle, 0);
  restored.followingProcedure = reader.topText(kFollowingProcedureKey, restored.carried.unread);
  restored.conclusion = reader.shownText(kConclusionKey, restored.carried.unread);
  restored.notRead = reader.notRead();
  return restored;
}

QStringList BSRSavedState::load(Restored& restored, BSRLesionsArrayController& lesions,
                                Carried& carried, const ShowChoices& show) {
  carried = restored.carried;
  QStringList notRead = restored.notRead;
  // Those past the cap were carried over unread; the cap is told once.
  kit::addRestoredFindings(lesions, restored.lesions, carried.lesions, notRead, kOwner,
                           QStringLiteral("lesions"), BSRMaxLesionCount);
  if (restored.pastTheCap > 0) lesions.alertCapReached();
  // Markers without a readable place go to the middle of their segment now, as the diagram
  // would put them when it draws them; what was read is then what the window shows.
  for (BSRLesion* lesion : lesions.arrangedObjects()) {
    lesion->placeMarkersIfUnplaced();
    lesion->settleUnreadValues();
  }
  lesions.setSelectionIndexes({});
  // What the program put in under another language reads in this report's language.
  if (restored.followingProcedure)
    restored.followingProcedure =
        BSRChoices::followingProcedureInReportLanguage(*restored.followingProcedure);
  if (restored.conclusion)
    restored.conclusion = BSRChoices::conclusionInReportLanguage(*restored.conclusion);
  const Choices choices = show(restored);
  // The top-level values not read are settled against what the window shows now.
  Carried plain = carried;
  plain.unread = {};
  carried.unread.settle(dictionaryRepresentation(lesions.arrangedObjects(), choices, plain));
  return notRead;
}

std::optional<QString> BSRSavedState::invalidValue(const QVariantMap& dictionary) {
  static const QList<kit::NumberRule> rules = {
      // A whole type or characterization outside its table is none of the choices: read in
      // part (not set, told, written back as stored).
      {QStringLiteral("type"), -DBL_MAX, DBL_MAX, true},
      {QStringLiteral("characterization"), -DBL_MAX, DBL_MAX, true},
      {QStringLiteral("size"), 0, double(std::numeric_limits<float>::max())},
      {QStringLiteral("nippleDistance"), 0, double(std::numeric_limits<float>::max())},
  };
  const QVariantList lesions = dictionary.value(kLesionsKey).toList();
  for (int i = 0; i < lesions.size(); ++i) {
    if (lesions[i].typeId() != QMetaType::QVariantMap) continue;
    if (std::optional<QString> why = kit::invalidStoredNumber(lesions[i].toMap(), rules))
      return kNoun + QLatin1Char(' ') + QString::number(i + 1) + QStringLiteral(": ") + *why;
  }
  return std::nullopt;
}

}  // namespace bsr
