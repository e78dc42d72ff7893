/*
 * Holds one liver lesion: twelve characteristic flags that can each be set or not set, a size kept
 * in centimetres, an icon size, a diagnostic class, a comment, a segment, and the diagram
 * representation it owns. Each setter returns early when nothing changes; otherwise it emits
 * valueChanged with its key, plus the key of any text derived from it. value and setValue give
 * checked key access, and refused values are logged. setPropertiesFromDictionary reads a stored
 * record and keeps every value it cannot use in m_unread. storedForm builds the record, and
 * dictionaryRepresentation merges those kept values back into it, so they are saved as they were
 * found.
 */
#include "LSRLesion.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "LSRBounds.h"
#include "LSRBundle.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/UserDefaults.h"
#include "kit/LengthBounds.h"
#include "kit/SavedState.h"
#include "kit/Strings.h"
#include "kit/TextForms.h"

namespace lsr {

namespace {

// This preference picks millimetres or centimetres as the unit that sizes are shown and entered
// in.
const QString kPreferMMKey = QStringLiteral("ROIPreferMM");

struct CharacteristicRow {
  const char* key;
  const char* textKey;
};
// The table is indexed by LSRCharacteristic, so its order must follow the enum. key is the name
// used in records and by value and setValue; textKey is looked up in the report-language table.
constexpr CharacteristicRow kCharacteristics[LSRCharacteristicCount] = {
    {"contrastEnhancement", "Contrast Enhancement"},
    {"spontaneouslyDense", "Spontaneously Dense"},
    {"hypervascular", "Hypervascular"},
    {"heterogenous", "Heterogenous"},
    {"washOut", "Wash Out"},
    {"calcification", "Calcification"},
    {"cyst", "Cyst"},
    {"wellDelimited", "Well Delimited"},
    {"fat", "Fat"},
    {"highT2", "High T2"},
    {"highT1", "High T1"},
    {"DWIRestriction", "DWI Restriction"},
};

struct DiagnosticRow {
  const char* textKey;
  n2::Color color;
};
// The table is indexed by diagnostic 0..3; every reader checks that range before indexing.
constexpr DiagnosticRow kDiagnostics[4] = {
    {"Indeterminate", n2::Color::rgba(0.161, 0.334, 0.896, 1.0)},
    {"Benign", n2::Color::rgba(0.576, 0.733, 0.141, 1.0)},
    {"Probably Malignant", n2::Color::rgba(1.0, 0.67, 0.0, 1.0)},
    {"Certainly Malignant", n2::Color::rgba(0.75, 0.0, 0.0, 1.0)},
};

// The design space the icon's centre must lie in.
constexpr double kDiagramWidth = 1257;
// A stored centre is accepted only inside this box, bounds included: (1257, 521) is read, while
// (1258, 0) is not.
constexpr double kDiagramHeight = 521;

const QString kSize = QStringLiteral("size");
const QString kIconSize = QStringLiteral("iconSize");
const QString kDiagnostic = QStringLiteral("diagnostic");
const QString kDiagnosticComment = QStringLiteral("diagnosticComment");
const QString kSegmentName = QStringLiteral("segmentName");
const QString kRepresentationCenter = QStringLiteral("representationCenter");
const QString kDiagnosticString = QStringLiteral("diagnosticString");
const QString kCharacteristicsString = QStringLiteral("characteristicsString");

// Returns -1 for any key that is not a characteristic, so value and setValue can fall through to
// their other keys.
int characteristicForKey(const QString& key) {
  for (int c = 0; c < LSRCharacteristicCount; ++c) {
    if (key == QLatin1String(kCharacteristics[c].key)) return c;
  }
  return -1;
}

// A flag: a boolean, or a number read as its truth (stored states compare 1 == true).
std::optional<bool> flagOf(const QVariant& value, QString* why) {
  // With Booleans::AreNumbers a bool passes as a number, so true, 1 and 2 read as true and 0 reads
  // as false; any other value fails and fills `why`.
  if (n2::isNumber(value, n2::Booleans::AreNumbers)) return value.toDouble() != 0;
  *why = QStringLiteral("%1 is not a true/false value").arg(kit::storedValueText(value));
  return std::nullopt;
}

// Whole numbers a record or a binding may give as a diagnostic (doubles hold them exactly).
constexpr double kLargestWhole = 9007199254740992.0;  // 2^53

void logRecord(const QString& key, const QString& reason) {
  N2LogError(QStringLiteral("LSRLesion: stored \"%1\" %2").arg(key, reason));
}

// Always returns false, so a setter can refuse with `return refused(...)`.
bool refused(const QString& key, const QString& reason) {
  N2LogError(QStringLiteral("LSRLesion: key \"%1\" not set: %2").arg(key, reason));
  return false;
}

}  // namespace

// The representation is built with this lesion as its argument and is owned through the
// unique_ptr.
LSRLesion::LSRLesion(QObject* parent)
    : QObject(parent), m_representation(std::make_unique<LSRLesionRepresentation>(this)) {}

LSRLesion::~LSRLesion() = default;

// ===== Class operations =====

bool LSRLesion::useMillimeters() {
  // The preference is read at every call, so size() and setSize() follow a change of it at once,
  // while m_size stays in centimetres.
  return n2::UserDefaults::standard().boolForKey(kPreferMMKey);
}

QString LSRLesion::defaultUnits() {
  return useMillimeters() ? QStringLiteral("mm") : QStringLiteral("cm");
}

kit::LengthFormatter LSRLesion::sizeFormatter() {
  // The report's decimal separator, in the table as in the report and the CSV.
  return kit::LengthFormatter(defaultUnits(), PluginTexts::reportLocale());
}

// Out-of-range values yield a null string: 4 gives an empty text, and 2 gives the report-language
// name of "Probably Malignant".
QString LSRLesion::stringForDiagnostic(qint64 diagnostic) {
  if (diagnostic < 0 || diagnostic > 3) return QString();
  return reportLocalizedString(QString::fromLatin1(kDiagnostics[diagnostic].textKey));
}

QStringList LSRLesion::stringsForAllDiagnostics() {
  QStringList names;
  for (qint64 d = 0; d < 4; ++d) names << stringForDiagnostic(d);
  return names;
}

std::optional<n2::Color> LSRLesion::colorForDiagnostic(qint64 diagnostic) {
  if (diagnostic < 0 || diagnostic > 3) return std::nullopt;
  return kDiagnostics[diagnostic].color;
}

// A brightness below 0.9 picks white(1). A brightness of 0.9 or more, or NaN, picks white(0),
// because any comparison with NaN is false.
n2::Color LSRLesion::textColorForBackgroundColor(const n2::Color& color) {
  const double brightness = color.brightness();
  if (brightness < 0.9) return n2::Color::white(1);
  return n2::Color::white(0);  // 0.9 or more, or not a number
}

// c indexes the table directly, so it must be below LSRCharacteristicCount.
QString LSRLesion::characteristicKey(LSRCharacteristic c) {
  return QString::fromLatin1(kCharacteristics[c].key);
}

QString LSRLesion::characteristicTextKey(LSRCharacteristic c) {
  return QString::fromLatin1(kCharacteristics[c].textKey);
}

// ===== Fields =====

void LSRLesion::announce(const QString& key) {
  emit valueChanged(key);
}

void LSRLesion::setIndex(quint64 index) {
  // Indexes beyond qint32 are clamped: 3000000000 becomes 2147483647.
  setNumber(qint32(std::min<quint64>(index, quint64(std::numeric_limits<qint32>::max()))));
}

void LSRLesion::setNumber(qint32 number) {
  if (m_index == number) return;
  m_index = number;
  announce(QStringLiteral("index"));
}

void LSRLesion::setCharacteristic(LSRCharacteristic c, bool on) {
  // The early return needs the same value and a set flag, so setting false on a flag that is not
  // set still announces and makes the flag set.
  if (m_flags[c] == on && m_flagSet[c]) return;
  m_flags[c] = on;
  m_flagSet[c] = true;
  announce(characteristicKey(c));
  // characteristicsString is derived from the flags, so its key is announced as well.
  announce(kCharacteristicsString);
}

void LSRLesion::setCharacteristicNotSet(LSRCharacteristic c) {
  // A flag that is not set reads as false here and as an invalid QVariant through value().
  if (!m_flagSet[c]) return;
  m_flags[c] = false;
  m_flagSet[c] = false;
  announce(characteristicKey(c));
  announce(kCharacteristicsString);
}

float LSRLesion::size() const {
  // The size is shown in the preferred unit: with millimetres preferred, an m_size of 1.5 cm
  // returns 15.
  return float(kit::convertedLength(m_size, QStringLiteral("cm"), defaultUnits()));
}

void LSRLesion::setSize(float size) {
  // The argument is in the preferred unit: 15 with millimetres preferred is stored as 1.5 cm.
  setSizeInCentimeters(float(kit::convertedLength(size, defaultUnits(), QStringLiteral("cm"))));
}

void LSRLesion::setSizeInCentimeters(float size) {
  if (m_size == size) return;
  m_size = size;
  announce(kSize);
}

void LSRLesion::setIconSize(float iconSize) {
  if (m_iconSize == iconSize) return;
  m_iconSize = iconSize;
  announce(kIconSize);
}

void LSRLesion::setDiagnostic(qint64 diagnostic) {
  if (m_diagnostic == diagnostic) return;
  m_diagnostic = diagnostic;
  announce(kDiagnostic);
  // The diagnostic text derives from the class, so it is announced too.
  announce(kDiagnosticString);
}

void LSRLesion::setDiagnosticComment(const QString& comment) {
  // QString treats null and empty as equal, so the isNull check makes a change from null to ""
  // still count and announce.
  if (m_diagnosticComment == comment && m_diagnosticComment.isNull() == comment.isNull()) return;
  m_diagnosticComment = comment;
  announce(kDiagnosticComment);
}

void LSRLesion::setSegment(LSRSegment* segment) {
  if (m_segment.data() == segment) return;
  m_segment = segment;
  announce(QStringLiteral("segment"));
}

void LSRLesion::setSelected(bool selected) {
  // Selection lives only on the representation; no key is announced here.
  m_representation->setSelected(selected);
}

// ===== Texts =====

QString LSRLesion::characteristicsString() const {
  QStringList names;
  // Only flags that are true are listed; a flag that is not set holds false, so it is left out.
  for (int c = 0; c < LSRCharacteristicCount; ++c) {
    if (m_flags[c])
      names << reportLocalizedString(QString::fromLatin1(kCharacteristics[c].textKey));
  }
  const QString language = kit::reportLanguage();
  // Names are sorted by the report language's rules, falling back to the default locale when that
  // language is empty.
  QCollator collator(language.isEmpty() ? QLocale() : QLocale(language));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // A stable sort keeps names that compare equal in table order.
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names.join(QStringLiteral(", "));
}

// ===== Key-value access =====

QVariant LSRLesion::value(const QString& key) const {
  const int c = characteristicForKey(key);
  // Invalid for a flag that is not set, which tells it apart from false.
  if (c >= 0) return m_flagSet[c] ? QVariant(m_flags[c]) : QVariant();
  if (key == QLatin1String("index")) return m_index;
  // The size is returned in the preferred unit, as size() gives it.
  if (key == kSize) return size();
  if (key == kIconSize) return m_iconSize;
  if (key == kDiagnostic) return m_diagnostic;
  if (key == kDiagnosticComment) return m_diagnosticComment;
  if (key == kDiagnosticString) return diagnosticString();
  if (key == kCharacteristicsString) return characteristicsString();
  return QVariant();
}

bool LSRLesion::setValue(const QString& key, const QVariant& value) {
  // An empty value makes the comment null and, through setNilValueForKey, the size 0; every other
  // key refuses it.
  if (!value.isValid() || value.isNull()) {
    if (key == kDiagnosticComment) {
      setDiagnosticComment(QString());
      m_representation->update();
      return true;
    }
    return setNilValueForKey(key);
  }
  QString why;
  const int c = characteristicForKey(key);
  if (c >= 0) {
    const std::optional<bool> on = flagOf(value, &why);
    // On refusal the value is logged and left unchanged, and false is returned.
    if (!on) return refused(key, why);
    setCharacteristic(LSRCharacteristic(c), *on);
  } else if (key == kSize) {
    const std::optional<double> size =
        kit::storedNumber(value, 0, std::numeric_limits<float>::max(), false, &why);
    if (!size) return refused(key, why);
    setSize(float(*size));
  } else if (key == kIconSize) {
    // Here an icon size outside 0..100 is refused; reading a record clamps it instead.
    const std::optional<double> iconSize = kit::storedNumber(value, 0, 100, false, &why);
    if (!iconSize) return refused(key, why);
    setIconSize(float(*iconSize));
  } else if (key == kDiagnostic) {
    // The bound is 0..3 with the whole flag true, so 2.5 or 4 are refused and the qint64 cast
    // below keeps the value.
    const std::optional<double> diagnostic = kit::storedNumber(value, 0, 3, true, &why);
    if (!diagnostic) return refused(key, why);
    setDiagnostic(qint64(*diagnostic));
  } else if (key == kDiagnosticComment) {
    const std::optional<QString> comment = kit::storedText(value, &why);
    if (!comment) return refused(key, why);
    setDiagnosticComment(*comment);
  } else {
    return refused(key, QStringLiteral("no such settable key"));
  }
  // Each accepted change reaches the representation's update().
  m_representation->update();
  return true;
}

bool LSRLesion::setNilValueForKey(const QString& key) {
  // Only the size can be emptied, and it becomes 0.
  if (key != kSize) return refused(key, QStringLiteral("it cannot be emptied"));
  setSize(0);
  m_representation->update();
  return true;
}

// ===== Stored form =====

QVariantMap LSRLesion::dictionaryRepresentation() const {
  QVariantMap record = storedForm();
  // Values that could not be read are merged into the current form, so a save writes them back as
  // they were stored.
  m_unread.mergeInto(record);
  return record;
}

void LSRLesion::settleUnreadValues() {
  m_unread.settle(storedForm());
}

bool LSRLesion::placeInSegmentIfUnplaced() {
  const LSRSegment* s = segment();
  // Acts only when the lesion has a segment and its icon is still at the default position. The
  // icon goes to the centre of the segment's bounding box: a box at (100, 50), 40 wide and 20
  // high, gives (120, 60).
  if (!s || !m_representation->isAtDefaultPosition()) return false;
  const QRectF box = s->path().boundingRect();
  m_representation->setCenter(QPointF(box.x() + box.width() / 2, box.y() + box.height() / 2));
  return true;
}

QVariantMap LSRLesion::storedForm() const {
  QVariantMap record;
  // A flag that is not known is left out: an older build reads what is there.
  for (int c = 0; c < LSRCharacteristicCount; ++c) {
    if (m_flagSet[c]) record.insert(QString::fromLatin1(kCharacteristics[c].key), m_flags[c]);
  }
  // The size is written in the preferred unit, as size() returns it.
  record.insert(kSize, kit::storedLength(size()));
  record.insert(kIconSize, double(m_iconSize));
  record.insert(kDiagnostic, m_diagnostic);
  record.insert(kDiagnosticComment,
                m_diagnosticComment.isNull() ? QStringLiteral("") : m_diagnosticComment);
  record.insert(kSegmentName, m_segment ? m_segment->name() : QStringLiteral(""));
  record.insert(kRepresentationCenter, kit::pointString(m_representation->center()));
  return record;
}

void LSRLesion::setPropertiesFromDictionary(const QVariantMap& record, const QVariant& sizeUnits) {
  // Values kept from an earlier record are dropped, so only this record's unreadable values are
  // carried.
  m_unread = {};
  // A value that is missing or cannot be used is not read: a log line naming why, and the
  // stored value kept to be written back.
  auto notRead = [&](const QString& key, const QString& why) {
    logRecord(key, why + QStringLiteral("; read as not set"));
    // Keeps the raw stored value, which is invalid for a missing key, together with the reason.
    m_unread.notRead(key, record.value(key), why);
  };
  // A missing key yields nullopt with the reason "missing"; otherwise the reader decides and
  // records its own reason.
  auto read = [&](const QString& key, auto reader) -> decltype(reader(QVariant(), nullptr)) {
    if (!record.contains(key)) {
      notRead(key, QStringLiteral("missing"));
      return std::nullopt;
    }
    QString why;
    auto v = reader(record.value(key), &why);
    if (!v) notRead(key, why);
    return v;
  };
  // Builds a reader bound to lo..hi for the read helper.
  auto number = [](double lo, double hi, bool whole) {
    return
        [=](const QVariant& v, QString* why) { return kit::storedNumber(v, lo, hi, whole, why); };
  };
  const double inf = std::numeric_limits<double>::infinity();

  // A flag that cannot be read is not set: never read as absent.
  for (int c = 0; c < LSRCharacteristicCount; ++c) {
    const std::optional<bool> on = read(QString::fromLatin1(kCharacteristics[c].key), flagOf);
    if (on)
      setCharacteristic(LSRCharacteristic(c), *on);
    else
      setCharacteristicNotSet(LSRCharacteristic(c));
  }

  // The size in the unit it was written in: a unit this version does not know (or a unit that
  // is no text) cannot say what the number is, so the size is not read rather than guessed.
  QString unitWhy;
  const std::optional<QString> unit = kit::storedUnit(sizeUnits, &unitWhy);
  const std::optional<double> storedSize =
      read(kSize, number(0, std::numeric_limits<float>::max(), false));
  // An empty unit means the preferred unit.
  const QString readUnits = unit && !unit->isEmpty() ? *unit : defaultUnits();
  if (!unit) {
    // With an unusable unit the size is logged here only when a size was stored, because a missing
    // size was already logged by read.
    if (storedSize) notRead(kSize, unitWhy);
    setSize(0);
  } else if (storedSize &&
             kit::isBeyondBound(*storedSize, readUnits, kMaximumLesionSizeMillimetres)) {
    // Larger than a liver: left out, as the table and the size field refuse it.
    notRead(kSize, kit::beyondBoundReason(*storedSize, readUnits, kMaximumLesionSizeMillimetres));
    setSize(0);
  } else if (*unit == QLatin1String("mm")) {
    // Millimetres become centimetres: 25 mm is stored as 2.5. A missing size becomes 0.
    setSizeInCentimeters(float(storedSize.value_or(0) / 10));
  } else if (*unit == QLatin1String("cm")) {
    setSizeInCentimeters(float(storedSize.value_or(0)));
  } else {
    // An empty unit arrives here, so setSize takes the number in the preferred unit.
    setSize(float(storedSize.value_or(0)));  // no unit: the unit in force
  }

  // An icon size beyond what the diagram can set (0..100) is not read: shown at the nearest
  // size it can take, and written back as stored unless the user sizes the icon.
  const std::optional<double> iconSize = read(kIconSize, number(-inf, inf, false));
  if (iconSize && (*iconSize < 0 || *iconSize > 100))
    notRead(kIconSize, QStringLiteral("%1 is outside 0..100").arg(*iconSize));
  setIconSize(float(std::clamp(iconSize.value_or(0), 0.0, 100.0)));

  // A whole diagnostic outside 0..3 is kept (it has no text and no colour) but is none of the
  // four classes: not read, so the reader is told.
  const std::optional<double> diagnostic =
      read(kDiagnostic, number(-kLargestWhole, kLargestWhole, true));
  if (diagnostic && (*diagnostic < 0 || *diagnostic > 3))
    notRead(kDiagnostic, QStringLiteral("%1 is outside 0..3").arg(*diagnostic));
  // A whole value such as 7 is logged above but still set; a missing or unreadable one gives
  // Indeterminate.
  setDiagnostic(qint64(diagnostic.value_or(LSRDiagnosticIndeterminate)));

  // A comment past the bound of every lesion comment is shown cut there and written back whole
  // unless the user changes it.
  QString comment = read(kDiagnosticComment, kit::storedText).value_or(QString());
  if (kit::cutForShowing(comment, kit::kMaximumShownCommentLength)) {
    const QString why = kit::cutForShowingReason(kit::kMaximumShownCommentLength);
    logRecord(kDiagnosticComment, why);
    // notRead is not used here, because its log says "read as not set" while the comment is still
    // read, in its cut form.
    m_unread.notRead(kDiagnosticComment, record.value(kDiagnosticComment), why);
  }
  setDiagnosticComment(comment);

  QPointF center(0, 0);
  if (!record.contains(kRepresentationCenter)) {
    notRead(kRepresentationCenter, QStringLiteral("missing"));
  } else {
    const QVariant raw = record.value(kRepresentationCenter);
    const std::optional<QPointF> p =
        raw.typeId() == QMetaType::QString ? kit::pointFromString(raw.toString()) : std::nullopt;
    if (p && p->x() >= 0 && p->x() <= kDiagramWidth && p->y() >= 0 && p->y() <= kDiagramHeight) {
      center = *p;
    } else {
      notRead(kRepresentationCenter,
              QStringLiteral("\"%1\" is no point of the diagram").arg(raw.toString().left(40)));
    }
  }
  // An unusable or missing centre leaves the icon at (0, 0).
  m_representation->setCenter(center);

  // Keys of no record: carried back unchanged ("segmentName" is the window's).
  for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
    const QString& key = it.key();
    // Every key read above, and "segmentName", is skipped; any other key is logged and carried
    // back unchanged.
    if (characteristicForKey(key) >= 0 || key == kSize || key == kIconSize || key == kDiagnostic ||
        key == kDiagnosticComment || key == kSegmentName || key == kRepresentationCenter)
      continue;
    logRecord(key, QStringLiteral("is of no record; kept as stored"));
    m_unread.carry(key, it.value());
  }
  // Runs after every setter above, so the unread values settle against the values now in force.
  settleUnreadValues();
}

}  // namespace lsr

#include "moc_LSRLesion.cpp"
