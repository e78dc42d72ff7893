/*
 * Converts the BI-RADS window's state to its stored dictionary and back. Saving stores each
 * lesion's own dictionary in list order, with the four choices as texts. Restoring passes each
 * stored lesion through LesionReader, which reads one value at a time and logs, with the lesion's
 * 1-based position, every fallback it takes. restoreLesion then builds the lesion from its type,
 * converts its lengths to the current units and attaches it to the named segments before it sets
 * the marker frames. choiceIndex maps the chosen titles back to list positions.
 */
#include "BSRSavedState.h"

#include <limits>

#include "BSRChoices.h"
#include "BSRLesion.h"
#include "BSRSegment.h"
#include "foundation/Log.h"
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

// A null QString becomes an empty one, so null and empty texts are stored alike.
QString orEmpty(const QString& text) {
  return text.isNull() ? QString(QLatin1String("")) : text;
}

// One stored lesion's values, each read strictly; what cannot be used is logged.
class LesionReader {
 public:
  LesionReader(const QVariantMap& values, int position) : m_values(values), m_position(position) {}

  // storedNumber bounds the value by -1 and maximum. A refusal or an absent key logs and gives -1
  // (not set); with a maximum of 8, a stored 12 falls outside the bounds and reads as -1.
  qint64 code(const QString& key, qint64 maximum) const {
    QString why;
    const std::optional<double> v =
        kit::storedNumber(m_values.value(key), -1, double(maximum), true, &why);
    if (v) return qint64(*v);
    // The log gives "missing" when the key is absent and storedNumber's own reason otherwise.
    complain(key, m_values.contains(key) ? why : QStringLiteral("missing"),
             QStringLiteral("not set"));
    return -1;
  }
  // Bounds run from 0 to the largest float, so the cast below cannot overflow; a refused value
  // reads as 0.
  float length(const QString& key) const {
    QString why;
    const std::optional<double> v = kit::storedNumber(
        m_values.value(key), 0, double(std::numeric_limits<float>::max()), false, &why);
    if (v) return float(*v);
    complain(key, m_values.contains(key) ? why : QStringLiteral("missing"), QStringLiteral("0"));
    return 0;
  }
  // Absent: null, silently.
  QString text(const QString& key) const {
    const QVariant value = m_values.value(key);
    // An absent key gives a null QString without a log entry; segment then treats it as no name.
    if (!value.isValid()) return {};
    QString why;
    if (std::optional<QString> t = kit::storedText(value, &why)) return *t;
    complain(key, why, QStringLiteral("\"\""));
    return {};
  }
  // The segment named by `key` among `segments`, and the marker frame of `frameKey` (unplaced
  // when it is not strictly a rectangle text).
  BSRSegment* segment(const QString& key, const QList<BSRSegment*>& segments) const {
    const QString name = text(key);
    // An empty or absent name means the lesion has no segment in this view, and nothing is logged.
    if (name.isEmpty()) return nullptr;
    // The first segment whose name matches exactly is taken.
    for (BSRSegment* s : segments)
      if (s->name() == name) return s;
    complain(key, QStringLiteral("no segment \"%1\" in this view").arg(name),
             QStringLiteral("no segment"));
    return nullptr;
  }
  QRectF frame(const QString& key) const {
    const QString stored = text(key);
    if (std::optional<QRectF> rect = kit::rectFromString(stored)) return *rect;
    // The log quotes at most 80 characters of the stored text, and the result is a default QRectF.
    complain(key, QStringLiteral("\"%1\" is not a rectangle").arg(stored.left(80)),
             QStringLiteral("unplaced"));
    return {};
  }

 private:
  // For example, position 0 with key "size" logs "BSRWindowController: saved lesion 1: "size":
  // <reason>; read as 0".
  void complain(const QString& key, const QString& why, const QString& result) const {
    N2LogError(QStringLiteral("%1: saved lesion %2: \"%3\": %4; read as %5")
                   .arg(kOwner, QString::number(m_position + 1), key, why, result));
  }

  // A reference: the reader must not outlive the map it was built on, and restoreLesion keeps both
  // within one call.
  const QVariantMap& m_values;
  int m_position;
};

std::unique_ptr<BSRLesion> restoreLesion(const QVariantMap& values, int position,
                                         const QList<BSRSegment*>& oblique,
                                         const QList<BSRSegment*>& craniocaudal) {
  // The type is read first because lesionWithType creates the lesion that every later setter works
  // on.
  const LesionReader read(values, position);
  std::unique_ptr<BSRLesion> lesion =
      BSRLesion::lesionWithType(read.code(QStringLiteral("type"), BSRLesion::kTypeCount - 1));
  const QString current = BSRLesion::defaultUnits();
  const QVariant storedUnits = values.value(QStringLiteral("units"));
  // Units that are not a string count as unknown and give a factor of 1. For example, a size of
  // 1.5 stored in cm and shown in mm becomes 15.
  const float factor = BSRSavedState::unitFactor(
      storedUnits.typeId() == QMetaType::QString ? storedUnits.toString() : QString(), current);
  // A converted value beyond single precision is no length either.
  auto converted = [&](float value) {
    // The product is formed in double so that a huge length times 10 can be compared with the
    // float maximum; any value above that maximum falls to 0, like an unreadable length.
    const double v = double(value) * double(factor);
    return v <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
  };
  lesion->setSize(converted(read.length(QStringLiteral("size"))));
  lesion->setNippleDistance(converted(read.length(QStringLiteral("nippleDistance"))));
  // The lesion takes the current units because its lengths were just converted to them.
  lesion->setUnits(current);
  lesion->setCharacterization(
      read.code(QStringLiteral("characterization"), BSRLesion::kCharacterizationCount - 1));
  lesion->setComment(orEmpty(read.text(QStringLiteral("comment"))));

  // The segment first (which unplaces the marker), then the saved frame.
  if (BSRSegment* s = read.segment(QStringLiteral("obliqueSegmentName"), oblique)) {
    // The frame is read only for a segment that was found, so a saved frame without its segment is
    // never read.
    lesion->setObliqueSegment(s);
    lesion->obliqueRepresentation()->setFrame(
        read.frame(QStringLiteral("obliqueRepresentationFrame")));
  }
  if (BSRSegment* s = read.segment(QStringLiteral("craniocaudalSegmentName"), craniocaudal)) {
    lesion->setCraniocaudalSegment(s);
    lesion->craniocaudalRepresentation()->setFrame(
        read.frame(QStringLiteral("craniocaudalRepresentationFrame")));
  }
  return lesion;
}

// Maps a stored title back to its position in keys through BSRChoices, which matches titles saved
// in other languages as well. An absent, empty or unknown title gives `none`, and only an unknown
// title is logged here.
int choiceIndex(kit::SavedStateReader& reader, const QString& key, const QStringList& keys,
                const n2::Bundle& bundle, int none) {
  const std::optional<QString> title = reader.text(key);
  if (!title || title->isEmpty()) return none;
  const int index = BSRChoices::indexOfStoredTitle(keys, *title, bundle);
  if (index < 0) {
    N2LogError(QStringLiteral("%1: saved \"%2\" \"%3\" is none of the choices; nothing chosen")
                   .arg(kOwner, key, title->left(80)));
    return none;
  }
  return index;
}

}  // namespace

// Only the two cm/mm pairs convert; equal, unknown or empty units keep the values as stored.
float BSRSavedState::unitFactor(const QString& stored, const QString& current) {
  if (stored == QLatin1String("cm") && current == QLatin1String("mm")) return 10.0f;
  if (stored == QLatin1String("mm") && current == QLatin1String("cm")) return 0.1f;
  return 1.0f;
}

QVariantMap BSRSavedState::dictionaryRepresentation(const QList<BSRLesion*>& lesions,
                                                    const Choices& choices) {
  QVariantList stored;
  stored.reserve(lesions.size());
  // Lesions are stored in the order of the given list, which restore reproduces when it appends
  // them.
  for (const BSRLesion* lesion : lesions) stored.append(lesion->dictionaryRepresentation());
  return {{kLesionsKey, stored},
          {kBreastDensityKey, orEmpty(choices.breastDensity)},
          {kBiradsKey, orEmpty(choices.birads)},
          {kFollowingProcedureKey, orEmpty(choices.followingProcedure)},
          {kConclusionKey, orEmpty(choices.conclusion)}};
}

BSRSavedState::Restored BSRSavedState::restore(const QVariantMap& dictionary,
                                               const QList<BSRSegment*>& oblique,
                                               const QList<BSRSegment*>& craniocaudal,
                                               const n2::Bundle& bundle) {
  Restored restored;
  kit::SavedStateReader reader(dictionary, kOwner);
  for (const kit::SavedStateReader::Entry& entry :
       reader.dictionaries(kLesionsKey, QStringLiteral("lesion")))
    restored.lesions.push_back(restoreLesion(entry.values, entry.position, oblique, craniocaudal));
  restored.breastDensityIndex =
      choiceIndex(reader, kBreastDensityKey, BSRChoices::breastDensityKeys(), bundle, -1);
  restored.biradsIndex = choiceIndex(reader, kBiradsKey, BSRChoices::biradsKeys(), bundle, 0);
  // These stay optional so that the caller can tell an absent value from an empty one.
  restored.followingProcedure = reader.text(kFollowingProcedureKey);
  restored.conclusion = reader.text(kConclusionKey);
  return restored;
}

}  // namespace bsr
