/*
 * Implements a lesion's fields, its code tables and its key-value and stored-form access. Each
 * setter compares the new value, stores it and announces its key through valueChanged. The kFields
 * table drives value, setValue, setNilValueForKey, storedKeys and storedForm together, so one row
 * adds a field to all of them. Setting a segment unplaces that view's marker, and
 * placeMarkersIfUnplaced later gives it a default frame. dictionaryRepresentation merges the
 * restore's unread values into storedForm, and settleUnreadValues checks them against the same
 * form.
 */
#include "BSRLesion.h"

#include <QLocale>
#include <cmath>

#include "BSRBundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "kit/SavedState.h"
#include "kit/TextForms.h"

namespace bsr {

// The lesion's keys: the stored form, the bindings and the change notices name them from here.
namespace keys {
// "index" has no kFields row, so it is neither stored nor settable through setValue; value reads
// it in a separate branch.
constexpr char index[] = "index";
constexpr char type[] = "type";
constexpr char size[] = "size";
constexpr char nippleDistance[] = "nippleDistance";
constexpr char units[] = "units";
constexpr char characterization[] = "characterization";
constexpr char comment[] = "comment";
// The two string keys are read-only and derived from the codes; setType and setCharacterization
// announce them along with their own key.
constexpr char typeString[] = "typeString";
constexpr char characterizationString[] = "characterizationString";
constexpr char obliqueSegment[] = "obliqueSegment";
constexpr char craniocaudalSegment[] = "craniocaudalSegment";
}  // namespace keys

namespace {

// Indexed by type code 0..8, so the order decides which text a stored type integer reads as.
const char* const kTypeKeys[BSRLesion::kTypeCount] = {
    "Benign Calcifications",
    "Pleomorphic Calcifications",
    "Round Circumscribed Mass",
    "Irregular or Ill-Defined Mass",
    "Spiculated",
    "Architectural Distortion",
    "Asymmetrical Density",
    "Preexisting Mass",
    "Other",
};

// Indexed by characterization code 0..4; kCharacterizationColors holds each code's colour at the
// same position.
const char* const kCharacterizationKeys[BSRLesion::kCharacterizationCount] = {
    "Benign", "Undetermined", "Suspect", "Highly Suspect", "Post-Op",
};

const n2::Color kCharacterizationColors[BSRLesion::kCharacterizationCount] = {
    n2::Color::rgba(0.576, 0.733, 0.141), n2::Color::rgba(0.6, 0, 1),
    n2::Color::rgba(1, 0.67, 0),          n2::Color::rgba(0.75, 0, 0),
    n2::Color::rgba(0.161, 0.334, 0.896),
};

// Turns a null QString into an empty, non-null one, so a text field that was never set is stored
// as "".
QString orEmpty(const QString& text) {
  return text.isNull() ? QString(QLatin1String("")) : text;
}

// The keys the table edits and the stored form holds, one row each: how the field reads (as
// value(key) gives it) and is set, and what emptying its cell does.
struct FieldKey {
  // Kind chooses how setValue checks a value (a bounded code, a float-range length or a text) and
  // how storedForm writes it.
  enum Kind { Code, Length, Text };
  const char* key;
  Kind kind;
  QVariant (*get)(const BSRLesion&);
  void (*setNumber)(BSRLesion&, double);        // Code and Length
  void (*setText)(BSRLesion&, const QString&);  // Text
  // Only the size and nippleDistance rows set this to true.
  bool emptiable;                               // an emptied number cell gives 0
};

// The row order is the order of storedKeys; fieldKey returns the first match, so each key must
// appear in one row only.
const FieldKey kFields[] = {
    {keys::type, FieldKey::Code, [](const BSRLesion& l) { return QVariant(l.type()); },
     [](BSRLesion& l, double v) { l.setType(qint64(v)); }, nullptr, false},
    {keys::size, FieldKey::Length, [](const BSRLesion& l) { return QVariant(l.size()); },
     [](BSRLesion& l, double v) { l.setSize(float(v)); }, nullptr, true},
    {keys::nippleDistance, FieldKey::Length,
     [](const BSRLesion& l) { return QVariant(l.nippleDistance()); },
     [](BSRLesion& l, double v) { l.setNippleDistance(float(v)); }, nullptr, true},
    {keys::units, FieldKey::Text, [](const BSRLesion& l) { return QVariant(l.units()); }, nullptr,
     [](BSRLesion& l, const QString& t) { l.setUnits(t); }, false},
    {keys::characterization, FieldKey::Code,
     [](const BSRLesion& l) { return QVariant(l.characterization()); },
     [](BSRLesion& l, double v) { l.setCharacterization(qint64(v)); }, nullptr, false},
    {keys::comment, FieldKey::Text, [](const BSRLesion& l) { return QVariant(l.comment()); },
     nullptr, [](BSRLesion& l, const QString& t) { l.setComment(t); }, false},
};

// The segment and marker keys of the stored form, per view.
const char* const kObliqueSegmentName = "obliqueSegmentName";
const char* const kCraniocaudalSegmentName = "craniocaudalSegmentName";
// The frame keys hold kit::rectString of each marker's frame; these four keys are written to the
// stored form but are not readable or settable through value and setValue.
const char* const kObliqueFrame = "obliqueRepresentationFrame";
const char* const kCraniocaudalFrame = "craniocaudalRepresentationFrame";

// Linear search of kFields; nullptr for any other key, including "index" and the derived string
// keys, which value then handles itself.
const FieldKey* fieldKey(const QString& key) {
  for (const FieldKey& row : kFields)
    if (key == QLatin1String(row.key)) return &row;
  return nullptr;
}

// Codes a binding may set (doubles hold them exactly).
constexpr double kLargestCode = 9.0e15;

}  // namespace

// Units are fixed from the preference at construction, so a later change of the preference leaves
// existing lesions as they were. Both markers start with this lesion as their back pointer.
BSRLesion::BSRLesion(QObject* parent) : QObject(parent), m_units(defaultUnits()) {
  m_obliqueRepresentation = std::make_shared<BSRLesionRepresentation>(this);
  m_craniocaudalRepresentation = std::make_shared<BSRLesionRepresentation>(this);
}

BSRLesion::~BSRLesion() = default;

// Assigns m_type directly, so no valueChanged is emitted; the index stays 0 until a list numbers
// the lesion.
std::unique_ptr<BSRLesion> BSRLesion::lesionWithType(qint64 type) {
  auto lesion = std::make_unique<BSRLesion>();
  lesion->m_type = type;
  return lesion;
}

QString BSRLesion::defaultUnits() {
  return n2::UserDefaults::standard().boolForKey(QStringLiteral("ROIPreferMM"))
             ? QStringLiteral("mm")
             : QStringLiteral("cm");
}

kit::LengthFormatter BSRLesion::lengthFormatter(const QString& units) {
  return kit::LengthFormatter(units, PluginTexts::reportLocale());
}

// --- Tables ---------------------------------------------------------------------------------

n2::Color BSRLesion::defaultColorForCharacterization() {
  return n2::Color::white(1.0 / 3.0);
}

// The range check guards the array index; -1, the unset value, gets the grey default.
n2::Color BSRLesion::colorForCharacterization(qint64 characterization) {
  if (characterization < 0 || characterization >= kCharacterizationCount) {
    return defaultColorForCharacterization();
  }
  return kCharacterizationColors[characterization];
}

QString BSRLesion::typeKey(qint64 type) {
  // For example type 9 or -1 gives a null QString, which stringForType turns into "".
  if (type < 0 || type >= kTypeCount) return QString();
  return QString::fromLatin1(kTypeKeys[type]);
}

QString BSRLesion::characterizationKey(qint64 characterization) {
  if (characterization < 0 || characterization >= kCharacterizationCount) return QString();
  return QString::fromLatin1(kCharacterizationKeys[characterization]);
}

QString BSRLesion::stringForType(qint64 type) {
  const QString key = typeKey(type);
  // An out-of-range type gives "", never a null string.
  return key.isEmpty() ? QString(QLatin1String("")) : reportLocalizedString(key);
}

QString BSRLesion::stringForCharacterization(qint64 characterization) {
  const QString key = characterizationKey(characterization);
  return key.isEmpty() ? QString(QLatin1String("")) : reportLocalizedString(key);
}

QStringList BSRLesion::stringsForAllTypes() {
  QStringList texts;
  // The loop index is the code, so position i of the result is the text of type i.
  for (qint64 type = 0; type < kTypeCount; ++type) texts.append(stringForType(type));
  return texts;
}

QStringList BSRLesion::stringsForAllCharacterizations() {
  QStringList texts;
  for (qint64 c = 0; c < kCharacterizationCount; ++c) texts.append(stringForCharacterization(c));
  return texts;
}

// --- Fields ---------------------------------------------------------------------------------

void BSRLesion::announce(const char* key) {
  emit valueChanged(QString::fromLatin1(key));
}

void BSRLesion::setIndex(quint64 index) {
  // Unchanged values return early, so calling setIndex(3) twice emits only once.
  if (m_index == index) return;
  m_index = index;
  announce(keys::index);
}

void BSRLesion::setType(qint64 type) {
  if (m_type == type) return;
  m_type = type;
  // typeString is derived from the type, so both keys are announced for one change.
  announce(keys::type);
  announce(keys::typeString);
}

void BSRLesion::setSize(float size) {
  if (m_size == size) return;
  m_size = size;
  announce(keys::size);
}

void BSRLesion::setNippleDistance(float distance) {
  if (m_nippleDistance == distance) return;
  m_nippleDistance = distance;
  announce(keys::nippleDistance);
}

void BSRLesion::setUnits(const QString& units) {
  if (m_units == units) return;
  m_units = units;
  announce(keys::units);
}

void BSRLesion::setCharacterization(qint64 characterization) {
  if (m_characterization == characterization) return;
  m_characterization = characterization;
  announce(keys::characterization);
  announce(keys::characterizationString);
}

void BSRLesion::setComment(const QString& comment) {
  if (m_comment == comment) return;
  m_comment = comment;
  announce(keys::comment);
}

// --- Segments and markers -------------------------------------------------------------------

void BSRLesion::setObliqueSegment(BSRSegment* segment) {
  // The comparison happens before the assignment: the marker is unplaced even when the segment is
  // the same, but the key is announced only when it differs.
  const bool changed = m_obliqueSegment.data() != segment;
  m_obliqueSegment = segment;
  m_obliqueRepresentation->setDefaultPosition();
  if (changed) announce(keys::obliqueSegment);
}

// Centres a marker-sized rectangle on the segment's bounds: for bounds (100, 50, 40, 30) and a 20
// x 20 marker, x = 100 + (40 - 20) / 2 = 110 and y = 50 + (30 - 20) / 2 = 55, which gives (110,
// 55, 20, 20).
QRectF BSRLesion::defaultMarkerFrame(const BSRSegment& segment) {
  const QSizeF size = BSRLesionRepresentation::viewSize();
  const QRectF box = segment.path().boundingRect();
  return QRectF(box.x() + (box.width() - size.width()) / 2,
                box.y() + (box.height() - size.height()) / 2, size.width(), size.height());
}

bool BSRLesion::placeMarkersIfUnplaced() {
  bool placed = false;
  auto place = [&](const BSRSegment* segment, BSRLesionRepresentation* marker) {
    // Skips a view that has no segment or whose marker already has a non-empty frame.
    if (!segment || !marker || !marker->isAtDefaultPosition()) return;
    marker->setFrame(defaultMarkerFrame(*segment));
    placed = true;
  };
  place(obliqueSegment(), m_obliqueRepresentation.get());
  place(craniocaudalSegment(), m_craniocaudalRepresentation.get());
  // True when at least one of the two views got a frame.
  return placed;
}

void BSRLesion::setCraniocaudalSegment(BSRSegment* segment) {
  const bool changed = m_craniocaudalSegment.data() != segment;
  m_craniocaudalSegment = segment;
  m_craniocaudalRepresentation->setDefaultPosition();
  if (changed) announce(keys::craniocaudalSegment);
}

void BSRLesion::setObliqueRepresentation(std::shared_ptr<BSRLesionRepresentation> representation) {
  // Refusing null keeps the current marker, so neither representation pointer is ever left null.
  // Replacing a marker announces nothing.
  if (!representation) {
    N2LogError(QStringLiteral("a lesion keeps a marker in each view; no marker refused"));
    return;
  }
  m_obliqueRepresentation = std::move(representation);
}

void BSRLesion::setCraniocaudalRepresentation(
    std::shared_ptr<BSRLesionRepresentation> representation) {
  if (!representation) {
    N2LogError(QStringLiteral("a lesion keeps a marker in each view; no marker refused"));
    return;
  }
  m_craniocaudalRepresentation = std::move(representation);
}

// --- Generic key-value access ---------------------------------------------------------------

const QStringList& BSRLesion::storedKeys() {
  // Built once, on the first call: the six kFields keys, then the two segment-name keys and the
  // two frame keys.
  static const QStringList keys = [] {
    QStringList k;
    for (const FieldKey& row : kFields) k << QString::fromLatin1(row.key);
    for (const char* key :
         {kObliqueSegmentName, kCraniocaudalSegmentName, kObliqueFrame, kCraniocaudalFrame})
      k << QString::fromLatin1(key);
    return k;
  }();
  return keys;
}

QVariant BSRLesion::value(const QString& key) const {
  // Table rows come first, then "index" and the two derived strings; any other key gives an
  // invalid QVariant.
  if (const FieldKey* row = fieldKey(key)) return row->get(*this);
  if (key == QLatin1String(keys::index)) return m_index;
  if (key == QLatin1String(keys::typeString)) return typeString();
  if (key == QLatin1String(keys::characterizationString)) return characterizationString();
  return {};
}

bool BSRLesion::setValue(const QString& key, const QVariant& value) {
  // An invalid or null QVariant counts as emptying the cell; for "size" this stores 0.
  if (!value.isValid() || value.isNull()) return setNilValueForKey(key);
  const FieldKey* row = fieldKey(key);
  // This reason is logged when the key has no row; the kit helpers pass their own reason back
  // through `why` when they refuse a value.
  QString why = QStringLiteral("no such settable key");
  bool set = false;
  if (row && row->kind == FieldKey::Text) {
    const std::optional<QString> text = kit::storedText(value, &why);
    if (text) row->setText(*this, *text);
    set = text.has_value();
  } else if (row) {
    const bool code = row->kind == FieldKey::Code;
    // Codes are limited to ±9e15, which a double holds exactly. Lengths are limited to the float
    // range, so the setter's float cast stays finite; `code` is passed only for the two code rows.
    const double limit = code ? kLargestCode : double(std::numeric_limits<float>::max());
    const std::optional<double> number = kit::storedNumber(value, -limit, limit, code, &why);
    if (number) row->setNumber(*this, *number);
    set = number.has_value();
  }
  // Every refusal ends here with one log line, and nothing has changed.
  if (!set) N2LogError(QStringLiteral("BSRLesion: \"%1\" not set: %2; refused").arg(key, why));
  return set;
}

bool BSRLesion::setNilValueForKey(const QString& key) {
  // Only the two length rows are emptiable. "comment", "type" and unknown keys are logged and left
  // unchanged.
  if (const FieldKey* row = fieldKey(key); row && row->emptiable) {
    // Both emptiable rows are Length rows, so setNumber is set for them.
    row->setNumber(*this, 0);
    return true;
  }
  N2LogError(QStringLiteral("BSRLesion: \"%1\" cannot be emptied; left as it was").arg(key));
  return false;
}

// --- Stored form ----------------------------------------------------------------------------

QVariantMap BSRLesion::dictionaryRepresentation() const {
  // Writes the current fields first, then hands the map to m_unread to merge its kept values in.
  QVariantMap stored = storedForm();
  m_unread.mergeInto(stored);
  return stored;
}

void BSRLesion::settleUnreadValues() {
  // Settles against the form as it is now, so call it only after the restore has set every field.
  m_unread.settle(storedForm());
}

// Leaves out the index, so the list renumbers on load.
QVariantMap BSRLesion::storedForm() const {
  QVariantMap stored;
  for (const FieldKey& row : kFields) {
    const QVariant value = row.get(*this);
    const QString key = QString::fromLatin1(row.key);
    // Texts are stored as non-null strings, lengths through kit::storedLength, and codes as the
    // qint64 that get returns.
    if (row.kind == FieldKey::Text)
      stored.insert(key, orEmpty(value.toString()));
    else if (row.kind == FieldKey::Length)
      stored.insert(key, kit::storedLength(value.toFloat()));
    else
      stored.insert(key, value);
  }
  // A segment that was never set, or was destroyed (the guarded pointer reads null), is stored as
  // "".
  auto segmentName = [](const BSRSegment* segment) {
    return segment ? segment->name() : QString(QLatin1String(""));
  };
  stored.insert(QString::fromLatin1(kObliqueSegmentName), segmentName(obliqueSegment()));
  stored.insert(QString::fromLatin1(kCraniocaudalSegmentName), segmentName(craniocaudalSegment()));
  // An unplaced marker has the zero rectangle, and that is what gets stored for it.
  stored.insert(QString::fromLatin1(kObliqueFrame),
                kit::rectString(m_obliqueRepresentation->frame()));
  stored.insert(QString::fromLatin1(kCraniocaudalFrame),
                kit::rectString(m_craniocaudalRepresentation->frame()));
  return stored;
}

}  // namespace bsr

#include "moc_BSRLesion.cpp"
