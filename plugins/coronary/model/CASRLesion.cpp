/*
 * Implements the lesion's tables and fields. Type and grade numbers index fixed key arrays, whose
 * texts are looked up in the report language at each call. Setters announce their key through
 * valueChanged only when the value changes, and the stored form adds the lesion's fields to the
 * indicator's. A grade can carry a mark that it was recorded under the earlier bands: setStenosis
 * clears it, and stenosisString picks the marked text while it is set.
 */
#include "CASRLesion.h"

#include <cmath>

#include "CASRLesionRepresentation.h"
#include "CASRTexts.h"
#include "foundation/Log.h"

namespace casr {

namespace {

// Indexed by the type value, so stringsForAllTypes gives position equal to value; kTypeCount must
// match the array's length.
const char* const kTypeKeys[CASRLesion::kTypeCount] = {"Undetermined", "Mixed", "Non-Calcified",
                                                       "Calcified"};
// The bands of CAD-RADS 2.0 (minimal, mild, moderate, severe, occluded), which do not share their
// ends: a stenosis of 70 % is severe. Grades keep their stored numbers; a grade recorded under
// the earlier bands keeps its earlier text, marked, until a band is picked for it.
const char* const kStenosisKeys[CASRLesion::kStenosisCount] = {
    "1-24%", "25-49%", "50-69%", "70-99%", "100% (occlusion)", "Undetermined"};
// The earlier bands of grades 0..3, marked. (The plain earlier texts are names of the current
// bands in the string tables, for report templates copied before the bands changed.)
const char* const kEarlierStenosisKeys[] = {"0-25% (earlier bands)", "25-50% (earlier bands)",
                                            "50-75% (earlier bands)", "75-99% (earlier bands)"};
// Indexed by grade, in the order of kStenosisKeys; colorForStenosis falls back to grey outside
// this range.
constexpr n2::Color kStenosisColors[CASRLesion::kStenosisCount] = {
    n2::Color::rgba(0.576, 0.733, 0.141),  // 1-24%
    n2::Color::rgba(0.161, 0.334, 0.896),  // 25-49%
    n2::Color::rgba(1.0, 0.67, 0.0),       // 50-69%
    n2::Color::rgba(0.75, 0.0, 0.0),       // 70-99%
    n2::Color::rgba(0.0, 0.0, 0.0),        // occlusion
    n2::Color::rgba(0.6, 0.0, 1.0),        // undetermined
};

}  // namespace

CASRLesion::CASRLesion(QObject* parent) : CASRIndicator(parent) {
  // The marker is created together with the lesion and refers back to it.
  setRepresentation(CASRLesionRepresentation::representationForLesion(this));
}

CASRLesion::~CASRLesion() = default;

std::unique_ptr<CASRLesion> CASRLesion::lesionWithType(qint64 type) {
  // Only the type is set; the grade stays undetermined (5) and the length stays 0.
  auto lesion = std::make_unique<CASRLesion>();
  lesion->setType(type);
  return lesion;
}

std::unique_ptr<CASRLesion> CASRLesion::lesionWithStenosis(qint64 stenosis) {
  auto lesion = std::make_unique<CASRLesion>();
  lesion->setStenosis(stenosis);
  return lesion;
}

kit::LengthFormatter CASRLesion::lengthFormatter() {
  // The report's decimal separator, in the table as in the report and the CSV.
  return kit::LengthFormatter(QStringLiteral("mm"), PluginTexts::reportLocale());
}

QString CASRLesion::stringForType(qint64 type) {
  // An out-of-range value returns an empty text without a lookup, so an unknown stored type shows
  // blank.
  if (type < 0 || type >= kTypeCount) return QString(QLatin1String(""));
  return reportLocalizedString(QString::fromLatin1(kTypeKeys[type]));
}

QString CASRLesion::stringForStenosis(qint64 stenosis) {
  if (stenosis < 0 || stenosis >= kStenosisCount) return QString(QLatin1String(""));
  return reportLocalizedString(QString::fromLatin1(kStenosisKeys[stenosis]));
}

QString CASRLesion::stringForEarlierStenosis(qint64 stenosis) {
  if (!hasEarlierBand(stenosis)) return QString(QLatin1String(""));
  return reportLocalizedString(QString::fromLatin1(kEarlierStenosisKeys[stenosis]));
}

QStringList CASRLesion::stringsForAllTypes() {
  QStringList texts;
  for (qint64 t = 0; t < kTypeCount; ++t) texts.append(stringForType(t));
  return texts;
}

QStringList CASRLesion::stringsForAllStenosis() {
  QStringList texts;
  for (qint64 s = 0; s < kStenosisCount; ++s) texts.append(stringForStenosis(s));
  return texts;
}

n2::Color CASRLesion::defaultColorForStenosis() {
  return n2::Color::rgba(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0);
}

n2::Color CASRLesion::colorForStenosis(qint64 stenosis) {
  if (stenosis < 0 || stenosis >= kStenosisCount) return defaultColorForStenosis();
  return kStenosisColors[stenosis];
}

void CASRLesion::setType(qint64 type) {
  if (type == m_type) return;
  m_type = type;
  emit valueChanged(QStringLiteral("type"));
}

void CASRLesion::setStenosis(qint64 stenosis) {
  // A marked grade set to its own number still passes this test. For example, a marked grade 2
  // shows "50-75% (earlier bands)"; setStenosis(2) clears the mark, announces "stenosis", and the
  // text becomes "50-69%".
  if (stenosis == m_stenosis && !m_stenosisUnderEarlierBands) return;
  m_stenosis = stenosis;
  m_stenosisUnderEarlierBands = false;
  emit valueChanged(QStringLiteral("stenosis"));
}

void CASRLesion::markStenosisUnderEarlierBands() {
  // Returns at once when the grade is already marked, so a second call announces nothing; grades 4
  // and 5 and out-of-range values are never marked.
  if (m_stenosisUnderEarlierBands || !hasEarlierBand(m_stenosis)) return;
  m_stenosisUnderEarlierBands = true;
  emit valueChanged(QStringLiteral("stenosis"));
}

QString CASRLesion::stenosisString() const {
  return m_stenosisUnderEarlierBands ? stringForEarlierStenosis(m_stenosis)
                                     : stringForStenosis(m_stenosis);
}

bool CASRLesion::setLength(float length) {
  // NaN fails isfinite, which matters because NaN < 0 is false and NaN would pass the second test
  // alone.
  if (!std::isfinite(length) || length < 0) {
    N2LogError(QStringLiteral("CASRLesion: length %1 refused: not a length of 0 or more")
                   .arg(double(length)));
    return false;
  }
  // An equal length, such as a repeated 0, announces nothing.
  if (length != m_length) {
    m_length = length;
    emit valueChanged(QStringLiteral("length"));
  }
  return true;
}

bool CASRLesion::setNilValueForKey(const QString& key) {
  // An emptied length cell goes through setLength(0), so it announces only if the length was not
  // already 0.
  if (key == QLatin1String("length")) return setLength(0);
  N2LogError(QStringLiteral("CASRLesion: key \"%1\" cannot be cleared").arg(key));
  return false;
}

QString CASRLesion::name() const {
  return stenosisString();
}

QVariantMap CASRLesion::storedForm() const {
  QVariantMap d = CASRIndicator::storedForm();
  d.insert(QStringLiteral("type"), m_type);
  d.insert(QStringLiteral("stenosis"), m_stenosis);
  // A length of 0 is left out of the stored form.
  if (m_length > 0) d.insert(QStringLiteral("length"), kit::storedLength(m_length));
  // The mark repeats the grade under its own key, so "stenosis" keeps the plain number that older
  // readers expect.
  if (m_stenosisUnderEarlierBands)
    d.insert(QString::fromLatin1(kStoredEarlierBandsKey), m_stenosis);
  return d;
}

}  // namespace casr

#include "moc_CASRLesion.cpp"
