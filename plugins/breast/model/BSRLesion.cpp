#include "BSRLesion.h"

#include <QLocale>
#include <cmath>

#include "BSRBundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "kit/TextForms.h"

namespace bsr {

namespace {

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

const char* const kCharacterizationKeys[BSRLesion::kCharacterizationCount] = {
    "Benign", "Undetermined", "Suspect", "Highly Suspect", "Post-Op",
};

const n2::Color kCharacterizationColors[BSRLesion::kCharacterizationCount] = {
    n2::Color::rgba(0.576, 0.733, 0.141), n2::Color::rgba(0.6, 0, 1),
    n2::Color::rgba(1, 0.67, 0),          n2::Color::rgba(0.75, 0, 0),
    n2::Color::rgba(0.161, 0.334, 0.896),
};

// A whole number of any numeric type (a real only when it has no fraction).
bool wholeNumber(const QVariant& value, qint64* out) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      *out = value.toLongLong();
      return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return false;
      *out = qint64(value.toULongLong());
      return true;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 9.0e15) return false;
      *out = qint64(d);
      return true;
    }
    default:
      return false;
  }
}

bool finiteNumber(const QVariant& value, double* out) {
  qint64 whole = 0;
  if (wholeNumber(value, &whole)) {
    *out = double(whole);
    return true;
  }
  if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float) return false;
  *out = value.toDouble();
  return std::isfinite(*out) && std::isfinite(float(*out));
}

QString typeNameOf(const QVariant& value) {
  return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("none");
}

}  // namespace

BSRLesion::BSRLesion(QObject* parent) : QObject(parent), m_units(defaultUnits()) {
  m_obliqueRepresentation = std::make_shared<BSRLesionRepresentation>(this);
  m_craniocaudalRepresentation = std::make_shared<BSRLesionRepresentation>(this);
}

BSRLesion::~BSRLesion() = default;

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

// --- Tables ---------------------------------------------------------------------------------

n2::Color BSRLesion::defaultColorForCharacterization() {
  return n2::Color::white(1.0 / 3.0);
}

n2::Color BSRLesion::colorForCharacterization(qint64 characterization) {
  if (characterization < 0 || characterization >= kCharacterizationCount) {
    return defaultColorForCharacterization();
  }
  return kCharacterizationColors[characterization];
}

QString BSRLesion::typeKey(qint64 type) {
  if (type < 0 || type >= kTypeCount) return QString();
  return QString::fromLatin1(kTypeKeys[type]);
}

QString BSRLesion::characterizationKey(qint64 characterization) {
  if (characterization < 0 || characterization >= kCharacterizationCount) return QString();
  return QString::fromLatin1(kCharacterizationKeys[characterization]);
}

QString BSRLesion::stringForType(qint64 type) {
  const QString key = typeKey(type);
  return key.isEmpty() ? QString(QLatin1String("")) : reportLocalizedString(key);
}

QString BSRLesion::stringForCharacterization(qint64 characterization) {
  const QString key = characterizationKey(characterization);
  return key.isEmpty() ? QString(QLatin1String("")) : reportLocalizedString(key);
}

QStringList BSRLesion::stringsForAllTypes() {
  QStringList texts;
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
  if (m_index == index) return;
  m_index = index;
  announce("index");
}

void BSRLesion::setType(qint64 type) {
  if (m_type == type) return;
  m_type = type;
  announce("type");
  announce("typeString");
}

void BSRLesion::setSize(float size) {
  if (m_size == size) return;
  m_size = size;
  announce("size");
}

void BSRLesion::setNippleDistance(float distance) {
  if (m_nippleDistance == distance) return;
  m_nippleDistance = distance;
  announce("nippleDistance");
}

void BSRLesion::setUnits(const QString& units) {
  if (m_units == units) return;
  m_units = units;
  announce("units");
}

void BSRLesion::setCharacterization(qint64 characterization) {
  if (m_characterization == characterization) return;
  m_characterization = characterization;
  announce("characterization");
  announce("characterizationString");
}

void BSRLesion::setComment(const QString& comment) {
  if (m_comment == comment) return;
  m_comment = comment;
  announce("comment");
}

// --- Segments and markers -------------------------------------------------------------------

void BSRLesion::setObliqueSegment(BSRSegment* segment) {
  const bool changed = m_obliqueSegment.data() != segment;
  m_obliqueSegment = segment;
  m_obliqueRepresentation->setDefaultPosition();
  if (changed) announce("obliqueSegment");
}

QRectF BSRLesion::defaultMarkerFrame(const BSRSegment& segment) {
  const QSizeF size = BSRLesionRepresentation::viewSize();
  const QRectF box = segment.path().boundingRect();
  return QRectF(box.x() + (box.width() - size.width()) / 2,
                box.y() + (box.height() - size.height()) / 2, size.width(), size.height());
}

bool BSRLesion::placeMarkersIfUnplaced() {
  bool placed = false;
  auto place = [&](const BSRSegment* segment, BSRLesionRepresentation* marker) {
    if (!segment || !marker || !marker->isAtDefaultPosition()) return;
    marker->setFrame(defaultMarkerFrame(*segment));
    placed = true;
  };
  place(obliqueSegment(), m_obliqueRepresentation.get());
  place(craniocaudalSegment(), m_craniocaudalRepresentation.get());
  return placed;
}

void BSRLesion::setCraniocaudalSegment(BSRSegment* segment) {
  const bool changed = m_craniocaudalSegment.data() != segment;
  m_craniocaudalSegment = segment;
  m_craniocaudalRepresentation->setDefaultPosition();
  if (changed) announce("craniocaudalSegment");
}

void BSRLesion::setObliqueRepresentation(std::shared_ptr<BSRLesionRepresentation> representation) {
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

QVariant BSRLesion::value(const QString& key) const {
  if (key == QLatin1String("index")) return m_index;
  if (key == QLatin1String("type")) return m_type;
  if (key == QLatin1String("size")) return m_size;
  if (key == QLatin1String("nippleDistance")) return m_nippleDistance;
  if (key == QLatin1String("units")) return m_units;
  if (key == QLatin1String("characterization")) return m_characterization;
  if (key == QLatin1String("comment")) return m_comment;
  if (key == QLatin1String("typeString")) return typeString();
  if (key == QLatin1String("characterizationString")) return characterizationString();
  return {};
}

bool BSRLesion::setValue(const QString& key, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return setNilValueForKey(key);
  auto refuse = [&](const char* why) {
    N2LogError(QStringLiteral("BSRLesion: %1 for \"%2\" (%3) refused")
                   .arg(QString::fromLatin1(why), key, typeNameOf(value)));
    return false;
  };
  if (key == QLatin1String("type") || key == QLatin1String("characterization")) {
    qint64 whole = 0;
    if (!wholeNumber(value, &whole)) return refuse("not a whole number");
    key == QLatin1String("type") ? setType(whole) : setCharacterization(whole);
    return true;
  }
  if (key == QLatin1String("size") || key == QLatin1String("nippleDistance")) {
    double number = 0;
    if (!finiteNumber(value, &number)) return refuse("not a finite number");
    key == QLatin1String("size") ? setSize(float(number)) : setNippleDistance(float(number));
    return true;
  }
  if (key == QLatin1String("units") || key == QLatin1String("comment")) {
    if (value.typeId() != QMetaType::QString) return refuse("not a text");
    key == QLatin1String("units") ? setUnits(value.toString()) : setComment(value.toString());
    return true;
  }
  return refuse("no such settable key");
}

bool BSRLesion::setNilValueForKey(const QString& key) {
  if (key == QLatin1String("size")) {
    setSize(0);
    return true;
  }
  if (key == QLatin1String("nippleDistance")) {
    setNippleDistance(0);
    return true;
  }
  N2LogError(QStringLiteral("BSRLesion: \"%1\" cannot be emptied; left as it was").arg(key));
  return false;
}

// --- Stored form ----------------------------------------------------------------------------

QVariantMap BSRLesion::dictionaryRepresentation() const {
  QVariantMap stored = storedForm();
  m_unread.mergeInto(stored);
  return stored;
}

void BSRLesion::settleUnreadValues() {
  m_unread.settle(storedForm());
}

QVariantMap BSRLesion::storedForm() const {
  auto segmentName = [](const BSRSegment* segment) {
    return segment ? segment->name() : QString(QLatin1String(""));
  };
  auto orEmpty = [](const QString& text) {
    return text.isNull() ? QString(QLatin1String("")) : text;
  };
  return {
      {QStringLiteral("type"), m_type},
      {QStringLiteral("size"), double(m_size)},
      {QStringLiteral("nippleDistance"), double(m_nippleDistance)},
      {QStringLiteral("units"), orEmpty(m_units)},
      {QStringLiteral("characterization"), m_characterization},
      {QStringLiteral("comment"), orEmpty(m_comment)},
      {QStringLiteral("obliqueSegmentName"), segmentName(obliqueSegment())},
      {QStringLiteral("craniocaudalSegmentName"), segmentName(craniocaudalSegment())},
      {QStringLiteral("obliqueRepresentationFrame"),
       kit::rectString(m_obliqueRepresentation->frame())},
      {QStringLiteral("craniocaudalRepresentationFrame"),
       kit::rectString(m_craniocaudalRepresentation->frame())},
  };
}

}  // namespace bsr

#include "moc_BSRLesion.cpp"
