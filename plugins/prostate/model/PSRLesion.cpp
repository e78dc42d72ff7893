/*
 * Models one PI-RADS lesion: a letter name from its index, sizes, measured and estimated axis
 * lengths, a comment, four scores, its segment and the segments it overlaps. Each setter sends
 * valueChanged with the key of every value it affects, and setValue, a restore that applied a key
 * and a score step also send lesionDidChange. Keyed access goes through two tables, kStoredKeys
 * for stored fields and kEstimateKeys for the estimates, so value, setValue, storedForm and the
 * restore share one description of each key. A restore runs in a fixed order: take the centre,
 * convert sizes to the unit in force, clear the scores, note missing keys, apply the rest, then
 * recompute the category. Values it cannot read are kept in m_unread and merged back by
 * dictionaryRepresentation. When automatic computation is on, the category is recomputed from the
 * three sequence scores and the segment's zone, and static helpers give each score's colour,
 * symbol, description and classification rows.
 */
#include "PSRLesion.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "PSRBounds.h"
#include "PSRBundle.h"
#include "PSRSegment.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/UserDefaults.h"
#include "kit/LengthBounds.h"
#include "kit/SavedState.h"
#include "kit/TextForms.h"

// A macro, so that the log line names the operation that refused the key.
#define PSR_LOG_REFUSED(key, reason) \
  N2LogError(QStringLiteral("PSRLesion: key \"%1\" not set: %2").arg((key), (reason)))

namespace psr {

// The lesion's keys: the stored form, the bindings and the change notices name them from here.
namespace keys {
constexpr char index[] = "index";
constexpr char height[] = "height";
constexpr char width[] = "width";
constexpr char lengthAP[] = "lengthAP";
constexpr char lengthLR[] = "lengthLR";
constexpr char lengthCC[] = "lengthCC";
constexpr char pixelHeight[] = "pixelHeight";
constexpr char pixelWidth[] = "pixelWidth";
constexpr char units[] = "units";
constexpr char comment[] = "comment";
constexpr char scoreT2[] = "scoreT2";
constexpr char scoreDWI[] = "scoreDWI";
constexpr char scoreDCE[] = "scoreDCE";
constexpr char scorePIRADS[] = "scorePIRADS";
constexpr char name[] = "name";
constexpr char segment[] = "segment";
constexpr char volume[] = "volume";
constexpr char volumeString[] = "volumeString";
constexpr char overlappedSegments[] = "overlappedSegments";
constexpr char overlappedSegmentsString[] = "overlappedSegmentsString";
constexpr char autocompletedLengthAP[] = "autocompletedLengthAP";
constexpr char autocompletedLengthLR[] = "autocompletedLengthLR";
constexpr char autocompletedLengthCC[] = "autocompletedLengthCC";
constexpr char autocompletedLengthAPTextFieldTextColor[] =
    "autocompletedLengthAPTextFieldTextColor";
constexpr char autocompletedLengthLRTextFieldTextColor[] =
    "autocompletedLengthLRTextFieldTextColor";
constexpr char autocompletedLengthCCTextFieldTextColor[] =
    "autocompletedLengthCCTextFieldTextColor";
}  // namespace keys

namespace {

// A missing user default counts as on (see autoComputePIRADS), so automatic computation is what a
// new user gets.
const QString kAutoComputeKey = QStringLiteral("PSRAutoComputePIRADSScore");
// Read by defaultUnits: a true value picks "mm", anything else "cm".
const QString kPreferMMKey = QStringLiteral("ROIPreferMM");

// The ellipse's full view size stands for this many millimetres when nothing is measured.
constexpr double kUnmeasuredMaxLength = 60.0;

// An estimate from the ellipse's aspect: never longer than a measured length may be. A narrow
// ellipse scales a measured length up many times (up to 90 / 8), past what any prostate holds.
float estimate(double length) {
  // E.g. 200 becomes 150, while 40 passes through unchanged, as a float.
  return float(std::min(length, kMaximumLengthMillimetres));
}

// ---- Score tables ----

const n2::Color kScoreColors[PSRMaxScore] = {
    n2::Color::rgba(1, 1, 1, 1),              // 1 white
    n2::Color::rgba(0.576, 0.733, 0.141, 1),  // 2 green
    n2::Color::rgba(0.161, 0.334, 0.896, 1),  // 3 blue
    n2::Color::rgba(1.0, 0.67, 0, 1),         // 4 orange
    n2::Color::rgba(0.75, 0, 0, 1),           // 5 dark red
};
// Grey for a score of 0 (not assessed), the same in every score type (see colorForScore with a
// type).
constexpr n2::Color kNotAssessedGrey = n2::Color::rgba(1.0 / 3, 1.0 / 3, 1.0 / 3, 1);
// A score not known, on the map: pale, unlike any score and unlike "not assessed".
constexpr n2::Color kNotSetGrey = n2::Color::rgba(0.85, 0.85, 0.85, 1);
// DCE has only two colours: +1 gets this red, and every other set, non-zero value gets the white.
constexpr n2::Color kPositiveDCE = n2::Color::rgba(0.75, 0, 0, 1);
constexpr n2::Color kNegativeDCE = n2::Color::rgba(1, 1, 1, 1);
constexpr n2::Color kOpaqueBlack = n2::Color::rgba(0, 0, 0, 1);
constexpr n2::Color kWhite = n2::Color::rgba(1, 1, 1, 1);

const char* const kInadequate = "Inadequate or absent";
// Description texts indexed by score - 1. descriptionForScore uses the English text as the key
// into the report-language table, so a translation must use exactly this text as its key.
const char* const kT2TransitionTexts[PSRMaxScore] = {
    "Homogeneous intermediate signal intensity (normal).",
    "Circumscribed hypointense or heterogeneous encapsulated nodule(s) (BPH).",
    "Heterogeneous signal intensity with obscured margins. Includes others that do not qualify as "
    "2, 4, or 5.",
    "Lenticular or non-circumscribed, homogeneous, moderately hypointense, and <1.5 cm in greatest "
    "dimension.",
    "Same as 4, but \u22651.5cm in greatest dimension or definite extraprostatic "
    "extension/invasive behavior.",
};
// Used for T2 in every zone except the transition zone.
const char* const kT2OtherTexts[PSRMaxScore] = {
    "Uniform hyperintense signal intensity (normal).",
    "Linear or wedge-shaped hypointensity or diffuse mild hypointensity, usually indistinct "
    "margin.",
    "Heterogeneous signal intensity or non-circumscribed, rounded, moderate hypointensity. "
    "Includes others that do not qualify as 2, 4, or 5.",
    "Circumscribed, homogenous moderate hypointense focus/mass confined to prostate and <1.5 cm in "
    "greatest dimension.",
    "Same as 4 but \u22651.5cm in greatest dimension or definite extraprostatic extension/invasive "
    "behavior.",
};
const char* const kDWITexts[PSRMaxScore] = {
    "No abnormality (i.e., normal) on ADC and high b-value DWI.",
    "Indistinct hypointense on ADC.",
    "Focal mildly/moderately hypointense on ADC and isointense/mildly hyperintense on high "
    "b-value DWI.",
    "Focal markedly hypointense on ADC and markedly hyperintense on high b-value DWI; <1.5cm in "
    "greatest dimension.",
    "Same as 4 but \u22651.5cm in greatest dimension or definite extraprostatic extension/invasive "
    "behavior.",
};
// Used for DCE +1; kDCENegativeText covers every other set, non-zero DCE value.
const char* const kDCEPositiveText =
    "Focal, and earlier than or contemporaneously with enhancement of adjacent normal prostatic "
    "tissues, and corresponds to suspicious finding on T2 and/or DWI.";
const char* const kDCENegativeText =
    "No early enhancement, or diffuse enhancement not corresponding to a focal finding on T2W "
    "and/or DWI or focal enhancement corresponding to a lesion demonstrating features of BPH on "
    "T2WI.";
const char* const kPIRADSTexts[PSRMaxScore] = {
    "Very low (clinically significant cancer is highly unlikely to be present).",
    "Low (clinically significant cancer is unlikely to be present).",
    "Intermediate (the presence of clinically significant cancer is equivocal).",
    "High (clinically significant cancer is likely to be present).",
    "Very high (clinically significant cancer is highly likely to be present).",
};

// ---- Stored form ----

const QString kSegmentName = QStringLiteral("segmentName");
const QString kSegmentLevel = QStringLiteral("segmentLevel");
const QString kSegmentSide = QStringLiteral("segmentSide");
// Written by storedForm as a point string, and taken out first on restore by takeStoredCenter.
const QString kRepresentationCenter = QStringLiteral("representationCenter");

// Turns a null string into an empty, non-null one, so the stored form holds "" for an absent
// segment name, unit or comment.
QString orEmpty(const QString& text) {
  return text.isNull() ? QString(QLatin1String("")) : text;
}

// The stored form, one row per key the lesion restores (the sector keys and the centre are the
// window's and the representation's): what the key holds, the values it may take, how the field
// reads and is set, and what a value that cannot be read leaves in the field.
struct StoredKey {
  // Number and Score rows are both read through kit::storedNumber against lo..hi. Score rows are
  // written only when set, and they are reset to not set before a restore.
  enum Kind { Number, Score, Text };
  const char* key;
  Kind kind;
  double lo, hi;  // a number's range, a score's scale
  bool whole;
  QVariant (*get)(const PSRLesion&);            // as value(key) gives it
  void (*setNumber)(PSRLesion&, double);        // Number and Score
  void (*setText)(PSRLesion&, const QString&);  // Text
  // Also decides what a restore reports as missing: rows with nullptr here (index, units) are
  // skipped by noteMissingKeys, and a failed read of them is only logged.
  void (*notSet)(PSRLesion&);                   // when not read; nullptr: the field is the list's
};

const StoredKey kStoredKeys[] = {
    {keys::index, StoredKey::Number, 0, double(std::numeric_limits<quint32>::max()), true,
     [](const PSRLesion& l) { return QVariant::fromValue<qint64>(qint64(l.index())); },
     [](PSRLesion& l, double v) { l.setIndex(quint64(v)); }, nullptr, nullptr},
    {keys::height, StoredKey::Number, 0, double(FLT_MAX), false,
     [](const PSRLesion& l) { return QVariant(kit::storedLength(l.height())); },
     [](PSRLesion& l, double v) { l.setHeight(float(v)); }, nullptr,
     [](PSRLesion& l) { l.setHeight(0); }},
    {keys::width, StoredKey::Number, 0, double(FLT_MAX), false,
     [](const PSRLesion& l) { return QVariant(kit::storedLength(l.width())); },
     [](PSRLesion& l, double v) { l.setWidth(float(v)); }, nullptr,
     [](PSRLesion& l) { l.setWidth(0); }},
    {keys::lengthAP, StoredKey::Number, 0, double(FLT_MAX), false,
     [](const PSRLesion& l) { return QVariant(kit::storedLength(l.lengthAP())); },
     [](PSRLesion& l, double v) { l.setLengthAP(float(v)); }, nullptr,
     [](PSRLesion& l) { l.setLengthAP(0); }},
    {keys::lengthLR, StoredKey::Number, 0, double(FLT_MAX), false,
     [](const PSRLesion& l) { return QVariant(kit::storedLength(l.lengthLR())); },
     [](PSRLesion& l, double v) { l.setLengthLR(float(v)); }, nullptr,
     [](PSRLesion& l) { l.setLengthLR(0); }},
    {keys::lengthCC, StoredKey::Number, 0, double(FLT_MAX), false,
     [](const PSRLesion& l) { return QVariant(kit::storedLength(l.lengthCC())); },
     [](PSRLesion& l, double v) { l.setLengthCC(float(v)); }, nullptr,
     [](PSRLesion& l) { l.setLengthCC(0); }},
    {keys::pixelHeight, StoredKey::Number, 0, std::numeric_limits<double>::max(), false,
     [](const PSRLesion& l) { return QVariant(l.pixelHeight()); },
     [](PSRLesion& l, double v) { l.setPixelHeight(v); }, nullptr,
     [](PSRLesion& l) { l.setPixelHeight(0); }},
    {keys::pixelWidth, StoredKey::Number, 0, std::numeric_limits<double>::max(), false,
     [](const PSRLesion& l) { return QVariant(l.pixelWidth()); },
     [](PSRLesion& l, double v) { l.setPixelWidth(v); }, nullptr,
     [](PSRLesion& l) { l.setPixelWidth(0); }},
    {keys::units, StoredKey::Text, 0, 0, false,
     [](const PSRLesion& l) { return QVariant(l.units()); }, nullptr,
     [](PSRLesion& l, const QString& t) { l.setUnits(t); }, nullptr},
    {keys::comment, StoredKey::Text, 0, 0, false,
     [](const PSRLesion& l) { return QVariant(l.comment()); }, nullptr,
     [](PSRLesion& l, const QString& t) { l.setComment(t); },
     [](PSRLesion& l) { l.setComment(QString()); }},
    // A score that cannot be read stays not set (the restore clears the scores first).
    {keys::scoreT2, StoredKey::Score, 1, PSRMaxScore, true,
     [](const PSRLesion& l) { return QVariant(l.scoreT2()); },
     [](PSRLesion& l, double v) { l.setScoreT2(int(v)); }, nullptr, [](PSRLesion&) {}},
    {keys::scoreDWI, StoredKey::Score, 0, PSRMaxScore, true,
     [](const PSRLesion& l) { return QVariant(l.scoreDWI()); },
     [](PSRLesion& l, double v) { l.setScoreDWI(int(v)); }, nullptr, [](PSRLesion&) {}},
    {keys::scoreDCE, StoredKey::Score, -1, 1, true,
     [](const PSRLesion& l) { return QVariant(l.scoreDCE()); },
     [](PSRLesion& l, double v) { l.setScoreDCE(int(v)); }, nullptr, [](PSRLesion&) {}},
    {keys::scorePIRADS, StoredKey::Score, 0, PSRMaxScore, true,
     [](const PSRLesion& l) { return QVariant(l.scorePIRADS()); },
     [](PSRLesion& l, double v) { l.setScorePIRADS(int(v)); }, nullptr, [](PSRLesion&) {}},
};

// Linear lookup by name. It gives nullptr for the sector keys, the centre, the estimates and any
// name the table does not hold.
const StoredKey* storedKey(const QString& key) {
  for (const StoredKey& row : kStoredKeys)
    if (key == QLatin1String(row.key)) return &row;
  return nullptr;
}

// Reads `value` into the row's field when it is of the row's kind and within its range; `error`
// says why not.
bool applyRow(PSRLesion& lesion, const StoredKey& row, const QVariant& value, QString* error) {
  // Text rows go through kit::storedText; every other row is a number passed through
  // kit::storedNumber with the row's lo, hi and whole. On refusal no setter runs, so the field
  // keeps its value, e.g. a stored DCE of 2 leaves DCE as it was.
  if (row.kind == StoredKey::Text) {
    const std::optional<QString> text = kit::storedText(value, error);
    if (text) row.setText(lesion, *text);
    return text.has_value();
  }
  const std::optional<double> number = kit::storedNumber(value, row.lo, row.hi, row.whole, error);
  if (number) row.setNumber(lesion, *number);
  return number.has_value();
}

// The estimates, settable through the bindings (a negative value is ignored by the setter).
struct EstimateKey {
  // Member pointers let value and applyStoredValue call the lesion's own getter and setter for
  // each estimate.
  const char* key;
  float (PSRLesion::*get)() const;
  void (PSRLesion::*set)(float);
};
const EstimateKey kEstimateKeys[] = {
    {keys::autocompletedLengthAP, &PSRLesion::autocompletedLengthAP,
     &PSRLesion::setAutocompletedLengthAP},
    {keys::autocompletedLengthLR, &PSRLesion::autocompletedLengthLR,
     &PSRLesion::setAutocompletedLengthLR},
    {keys::autocompletedLengthCC, &PSRLesion::autocompletedLengthCC,
     &PSRLesion::setAutocompletedLengthCC},
};

const EstimateKey* estimateKey(const QString& key) {
  for (const EstimateKey& row : kEstimateKeys)
    if (key == QLatin1String(row.key)) return &row;
  return nullptr;
}

// These keys are written by the window from the lesion's segment; a restore logs and drops them
// instead of keeping them as unread.
bool isSectorKey(const QString& key) {
  return key == kSegmentName || key == kSegmentLevel || key == kSegmentSide;
}

}  // namespace

// ===== Creation =====

PSRLesion::PSRLesion(QObject* parent) : QObject(parent) {
  // Scores start at T2 1, DWI 1 and DCE -1, and computePIRADS then sets the category. With no
  // segment the zone is none, so with automatic computation on the category becomes 0.
  m_units = defaultUnits();
  m_scoreT2 = 1;
  m_scoreDWI = 1;
  m_scoreDCE = -1;
  m_scorePIRADS = 1;
  computePIRADS();
  // Created last: computePIRADS above does not use it, but the estimate, overlap and placement
  // methods dereference it.
  m_representation = std::make_unique<PSRLesionRepresentation>(this);
}

PSRLesion::~PSRLesion() = default;

// setSegment also recomputes the category for the segment's zone.
std::unique_ptr<PSRLesion> PSRLesion::lesionInSegment(PSRSegment* segment) {
  auto lesion = std::make_unique<PSRLesion>();
  lesion->setSegment(segment);
  return lesion;
}

// Read at every call, so a changed preference shows in the formatter, in new lesions and in the
// next restore.
QString PSRLesion::defaultUnits() {
  return n2::UserDefaults::standard().boolForKey(kPreferMMKey) ? QStringLiteral("mm")
                                                               : QStringLiteral("cm");
}

kit::LengthFormatter PSRLesion::lengthFormatter() {
  // The report's decimal separator, in the table as in the report and the CSV.
  return kit::LengthFormatter(defaultUnits(), PluginTexts::reportLocale());
}

// 0 means not measured: a positive value gets the measured colour, while 0, a negative value or
// NaN gets the estimated one.
n2::Color PSRLesion::autocompletedLengthTextFieldTextColorForInputValue(
    double value, const PSRLengthTextColors& colors) {
  return value > 0 ? colors.measured : colors.estimated;
}

// ===== Plain setters =====

void PSRLesion::announce(const char* key) {
  // Every setter announces through here; the key names match the keys namespace and value().
  emit valueChanged(QString::fromLatin1(key));
}

void PSRLesion::setSelected(bool selected) {
  m_representation->setSelected(selected);
}

// The letter name is derived from the index, so both keys are announced.
void PSRLesion::setIndex(quint64 index) {
  if (m_index == index) return;
  m_index = index;
  announce(keys::index);
  announce(keys::name);
}

void PSRLesion::setHeight(float height) {
  if (m_height == height) return;
  m_height = height;
  announce(keys::height);
}

void PSRLesion::setWidth(float width) {
  if (m_width == width) return;
  m_width = width;
  announce(keys::width);
}

// Besides its own key, notices go out for the three estimates and the volume text, so views bound
// to them read them again.
void PSRLesion::setPixelHeight(double pixelHeight) {
  if (m_pixelHeight == pixelHeight) return;
  m_pixelHeight = pixelHeight;
  announce(keys::pixelHeight);
  announce(keys::autocompletedLengthAP);
  announce(keys::autocompletedLengthLR);
  announce(keys::autocompletedLengthCC);
  announce(keys::volumeString);
}

void PSRLesion::setPixelWidth(double pixelWidth) {
  if (m_pixelWidth == pixelWidth) return;
  m_pixelWidth = pixelWidth;
  announce(keys::pixelWidth);
  announce(keys::autocompletedLengthAP);
  announce(keys::autocompletedLengthLR);
  announce(keys::autocompletedLengthCC);
  announce(keys::volumeString);
}

// An equal value sends nothing. The AP field's colour depends on whether AP is measured, so that
// key is announced as well.
void PSRLesion::setLengthAP(float length) {
  if (m_lengthAP == length) return;
  m_lengthAP = length;
  announce(keys::lengthAP);
  announce(keys::autocompletedLengthAPTextFieldTextColor);
  // A measured length rescales the estimates of the other two.
  announce(keys::autocompletedLengthAP);
  announce(keys::autocompletedLengthLR);
  announce(keys::autocompletedLengthCC);
  announce(keys::volumeString);
}

void PSRLesion::setLengthLR(float length) {
  if (m_lengthLR == length) return;
  m_lengthLR = length;
  announce(keys::lengthLR);
  announce(keys::autocompletedLengthLRTextFieldTextColor);
  announce(keys::autocompletedLengthAP);
  announce(keys::autocompletedLengthLR);
  announce(keys::autocompletedLengthCC);
  announce(keys::volumeString);
}

// Only the CC estimate and the volume follow CC, because maxLengthAP and maxLengthLR do not read
// it.
void PSRLesion::setLengthCC(float length) {
  if (m_lengthCC == length) return;
  m_lengthCC = length;
  announce(keys::lengthCC);
  announce(keys::autocompletedLengthCCTextFieldTextColor);
  announce(keys::autocompletedLengthCC);
  announce(keys::volumeString);
}

void PSRLesion::setUnits(const QString& units) {
  // QString treats null and empty as equal, so nullness is compared too: changing "" to a null
  // string still announces.
  if (m_units == units && m_units.isNull() == units.isNull()) return;
  m_units = units;
  announce(keys::units);
}

void PSRLesion::setComment(const QString& comment) {
  if (m_comment == comment && m_comment.isNull() == comment.isNull()) return;
  m_comment = comment;
  announce(keys::comment);
}

void PSRLesion::setScoreT2(int score) {
  if (m_scoreT2 == score) return;
  m_scoreT2 = score;
  announce(keys::scoreT2);
}

void PSRLesion::setScoreDWI(int score) {
  if (m_scoreDWI == score) return;
  m_scoreDWI = score;
  announce(keys::scoreDWI);
}

void PSRLesion::setScoreDCE(int score) {
  if (m_scoreDCE == score) return;
  m_scoreDCE = score;
  announce(keys::scoreDCE);
}

void PSRLesion::setScorePIRADS(int score) {
  if (m_scorePIRADS == score) return;
  m_scorePIRADS = score;
  announce(keys::scorePIRADS);
}

// Compared by pointer. A new segment can change the zone, and with it the computed category.
void PSRLesion::setSegment(PSRSegment* segment) {
  if (m_segment.data() == segment) return;
  m_segment = segment;
  announce(keys::segment);
  computePIRADS();
}

// ===== Length estimates =====

float PSRLesion::maxLengthAP() const {
  // The scale comes from the measured LR: LR in millimetres over the view width, times m, is the
  // length that the full view size stands for. E.g. LR 20 at width 40 with m 80 gives 40 mm; with
  // no LR measured it is 60 mm.
  const double m = PSRLesionRepresentation::maxLesionRepresentationViewSize();
  if (m_lengthLR > 0) return float(m * double(m_lengthLR) / m_representation->viewSize().width());
  return float(kUnmeasuredMaxLength);
}

float PSRLesion::maxLengthLR() const {
  // The mirror of maxLengthAP: the measured AP over the view height, e.g. AP 10 at height 20 with
  // m 80 gives 40 mm.
  const double m = PSRLesionRepresentation::maxLesionRepresentationViewSize();
  if (m_lengthAP > 0) return float(m * double(m_lengthAP) / m_representation->viewSize().height());
  return float(kUnmeasuredMaxLength);
}

// Averages both scales when AP and LR are both measured, and otherwise uses the one there is; e.g.
// 40 and 50 give 45.
float PSRLesion::maxLengthCC() const {
  const bool lr = m_lengthLR > 0;
  const bool ap = m_lengthAP > 0;
  if (lr && ap) return float((double(maxLengthLR()) + double(maxLengthAP())) / 2.0);
  if (lr) return maxLengthAP();
  if (ap) return maxLengthLR();
  return float(kUnmeasuredMaxLength);
}

// A measured AP is returned as it is. Otherwise the result is the scale times view height over m,
// capped at 150. With the maxLengthAP example, height 20 gives 40 × 20 / 80 = 10 mm, which equals
// LR × height / width.
float PSRLesion::autocompletedLengthAP() const {
  if (m_lengthAP > 0) return m_lengthAP;
  const double m = PSRLesionRepresentation::maxLesionRepresentationViewSize();
  return estimate(double(maxLengthAP()) * m_representation->viewSize().height() / m);
}

float PSRLesion::autocompletedLengthLR() const {
  if (m_lengthLR > 0) return m_lengthLR;
  const double m = PSRLesionRepresentation::maxLesionRepresentationViewSize();
  // E.g. AP 10 at height 20, width 40 and m 80: maxLengthLR is 40, and the estimate is 40 × 40 /
  // 80 = 20 mm.
  return estimate(double(maxLengthLR()) * m_representation->viewSize().width() / m);
}

float PSRLesion::autocompletedLengthCC() const {
  if (m_lengthCC > 0) return m_lengthCC;
  const double m = PSRLesionRepresentation::maxLesionRepresentationViewSize();
  const QSizeF size = m_representation->viewSize();
  // Uses the mean of view width and height, e.g. 45 × ((40 + 20) / 2) / 80 = 16.875 mm.
  return estimate(double(maxLengthCC()) * ((size.width() + size.height()) / 2.0) / m);
}

void PSRLesion::setAutocompletedLengthAP(float length) {
  // `!(length >= 0)` refuses NaN as well as negative values. 0 is accepted: it clears the
  // measurement, and the estimate is shown again.
  if (!(length >= 0)) return;
  setLengthAP(length);
}

void PSRLesion::setAutocompletedLengthLR(float length) {
  if (!(length >= 0)) return;
  setLengthLR(length);
}

void PSRLesion::setAutocompletedLengthCC(float length) {
  if (!(length >= 0)) return;
  setLengthCC(length);
}

n2::Color PSRLesion::autocompletedLengthAPTextFieldTextColor(
    const PSRLengthTextColors& colors) const {
  return autocompletedLengthTextFieldTextColorForInputValue(m_lengthAP, colors);
}

n2::Color PSRLesion::autocompletedLengthLRTextFieldTextColor(
    const PSRLengthTextColors& colors) const {
  return autocompletedLengthTextFieldTextColorForInputValue(m_lengthLR, colors);
}

n2::Color PSRLesion::autocompletedLengthCCTextFieldTextColor(
    const PSRLengthTextColors& colors) const {
  return autocompletedLengthTextFieldTextColorForInputValue(m_lengthCC, colors);
}

// ===== Volume and letter =====

float PSRLesion::volume() const {
  // Each factor is either the measured length or its estimate, so a volume exists before anything
  // is measured.
  const float product = autocompletedLengthAP() * autocompletedLengthLR() * autocompletedLengthCC();
  // E.g. 10 × 20 × 30 = 6000, times 0.52, gives 3120.
  return float(double(product) * 0.52);
}

QString PSRLesion::volumeString() const {
  const double v = volume();
  // The report's language, as every number the report and the CSV print.
  const QLocale locale = PluginTexts::reportLocale();
  // Rounding half to even, as the platform's number formatter does.
  if (v > 1000) {
    // Above 1000 the value is shown in cm³ with one fraction digit, which is dropped when it is
    // zero: 3120 → 31.2 → 31 → "3.1 cm³", and 2000 → "2 cm³". At or below 1000 it is whole mm³,
    // e.g. 523.6 → "524 mm³".
    const double cm3 = std::nearbyint(v / 1000.0 * 10.0) / 10.0;
    const bool whole = cm3 == std::floor(cm3);
    return QStringLiteral("%1 cm\u00B3").arg(locale.toString(cm3, 'f', whole ? 0 : 1));
  }
  return QStringLiteral("%1 mm\u00B3").arg(locale.toString(std::nearbyint(v), 'f', 0));
}

QString PSRLesion::name() const {
  // Only the low byte of the index is used. Adding 96 gives a lowercase letter's code, which is
  // then uppercased: index 1 → "A", index 3 → "C".
  const char16_t code = char16_t((m_index & 0xFF) + 96);
  return QString(QChar(code)).toUpper();
}

// ===== Overlapped sectors =====

QList<PSRSegment*> PSRLesion::overlappedSegments() const {
  // Entries whose segment has been destroyed read as null through QPointer and are skipped.
  QList<PSRSegment*> segments;
  for (const QPointer<PSRSegment>& s : m_overlappedSegments)
    if (s) segments.append(s.data());
  return segments;
}

void PSRLesion::setOverlappedSegments(const QList<PSRSegment*>& segments) {
  // Replaces the whole list, dropping nulls and repeats, and announces even when the list ends up
  // the same.
  m_overlappedSegments.clear();
  for (PSRSegment* s : segments)
    if (s && !m_overlappedSegments.contains(s)) m_overlappedSegments.append(s);
  announce(keys::overlappedSegments);
  announce(keys::overlappedSegmentsString);
}

void PSRLesion::removeAllOverlappedSegments() {
  m_overlappedSegments.clear();
  announce(keys::overlappedSegments);
  announce(keys::overlappedSegmentsString);
}

void PSRLesion::addOverlappedSegment(PSRSegment* segment) {
  if (!segment) return;
  // A segment is added only when the representation's overlap with it is more than 0.1; a NaN
  // overlap fails the same test. A refused or repeated segment sends no notice.
  if (!(double(m_representation->areaPercentageOverlapWithSegment(segment)) > 0.1)) return;
  if (m_overlappedSegments.contains(segment)) return;
  m_overlappedSegments.append(segment);
  announce(keys::overlappedSegments);
  announce(keys::overlappedSegmentsString);
}

QString PSRLesion::overlappedSegmentsString() const {
  const QList<PSRSegment*> segments = overlappedSegments();
  // Names and sides both in the report language, like the lesion's own sector.
  if (segments.isEmpty()) return reportLocalizedString(QStringLiteral("None."));
  QStringList items;
  for (const PSRSegment* s : segments) {
    // A segment with a key is named through the report-language table, and one without by its
    // plain name. The side, if any, follows in parentheses, e.g. "<name> (<side>), <name>".
    const QString name = s->key().isEmpty() ? s->name() : reportLocalizedString(s->key());
    const QString side = s->sideShortName();
    items.append(side.isEmpty() ? name : name + QStringLiteral(" (") + side + QLatin1Char(')'));
  }
  return items.join(QStringLiteral(", "));
}

// ===== Generic key-value access =====

QVariant PSRLesion::value(const QString& key) const {
  // Lookup order: stored rows, then estimates, then the read-only derived values. Any other key,
  // the sector keys included, gives an invalid QVariant.
  if (const StoredKey* row = storedKey(key)) return row->get(*this);
  if (const EstimateKey* row = estimateKey(key)) return double((this->*row->get)());
  if (key == QLatin1String(keys::name)) return name();
  if (key == QLatin1String(keys::volume)) return double(volume());
  if (key == QLatin1String(keys::volumeString)) return volumeString();
  if (key == QLatin1String(keys::overlappedSegmentsString)) return overlappedSegmentsString();
  return {};
}

// Applies one key after checking it; `error` says why not.
bool PSRLesion::applyStoredValue(const QString& key, const QVariant& value, QString* error) {
  if (const StoredKey* row = storedKey(key)) return applyRow(*this, *row, value, error);
  if (const EstimateKey* row = estimateKey(key)) {
    // A negative value is ignored by the setter; only the type is refused here.
    const std::optional<double> length =
        kit::storedNumber(value, -double(FLT_MAX), double(FLT_MAX), false, error);
    if (length) (this->*row->set)(float(*length));
    return length.has_value();
  }
  *error = QStringLiteral("the lesion has no settable key of this name");
  return false;
}

bool PSRLesion::setValue(const QString& key, const QVariant& value) {
  // An invalid or null value means clear. Comment and units become null strings; other keys go to
  // setNilValueForKey, which accepts only height, width and the three estimates.
  if (!value.isValid() || value.isNull()) {
    if (key == QLatin1String(keys::comment) || key == QLatin1String(keys::units)) {
      if (key == QLatin1String(keys::comment))
        setComment(QString());
      else
        setUnits(QString());
      // lesionDidChange is sent after every accepted call, even one that changed nothing.
      emit lesionDidChange(this);
      return true;
    }
    if (!setNilValueForKey(key)) return false;
    emit lesionDidChange(this);
    return true;
  }
  QString error;
  // A refused value is logged with its reason, and the field keeps its value.
  if (!applyStoredValue(key, value, &error)) {
    PSR_LOG_REFUSED(key, error);
    return false;
  }
  emit lesionDidChange(this);
  return true;
}

bool PSRLesion::setNilValueForKey(const QString& key) {
  if (key == QLatin1String(keys::height) || key == QLatin1String(keys::width)) {
    // Height and width go back to 0 through their row's notSet. Clearing an estimate sets the
    // measured length to 0, so the estimate is shown again.
    storedKey(key)->notSet(*this);
  } else if (const EstimateKey* row = estimateKey(key)) {
    (this->*row->set)(0);
  } else {
    PSR_LOG_REFUSED(key, QStringLiteral("it cannot be cleared"));
    return false;
  }
  return true;
}

// ===== Stored form =====

QVariantMap PSRLesion::dictionaryRepresentation() const {
  // The stored form with the values the last restore could not read merged in from m_unread.
  QVariantMap d = storedForm();
  m_unread.mergeInto(d);
  return d;
}

QVariantMap PSRLesion::storedForm() const {
  const PSRSegment* s = segment();
  QVariantMap d;
  // The sector is written by name, level and side; with no segment these are "", 0 and 0.
  d.insert(kSegmentName, orEmpty(s ? s->name() : QString()));
  d.insert(kSegmentLevel, qint64(s ? s->level() : 0));
  d.insert(kSegmentSide, qint64(s ? s->side() : 0));
  for (const StoredKey& row : kStoredKeys) {
    const QString key = QString::fromLatin1(row.key);
    const QVariant value = row.get(*this);
    if (row.kind == StoredKey::Text) {
      // Text fields are written as "" rather than null.
      d.insert(key, orEmpty(value.toString()));
    } else if (row.kind == StoredKey::Score) {
      // A score that is not known is left out: an older build reads what is there.
      if (isScoreSet(value.toInt())) d.insert(key, qint64(value.toInt()));
    } else {
      // Numbers are written as the row's getter gives them; the lengths pass through
      // kit::storedLength first.
      d.insert(key, value);
    }
  }
  d.insert(kRepresentationCenter, kit::pointString(m_representation->center()));
  return d;
}

void PSRLesion::setValuesForKeysWithDictionary(const QVariantMap& dictionary) {
  // The order matters, because each step below works on the result of the one before. The unread
  // record starts empty for each restore.
  m_unread = {};
  QVariantMap values = dictionary;
  // Taken out of `values` so that applyStoredKeys never sees it as an unknown key; it is applied
  // to the representation only after the keys.
  const QPointF center = takeStoredCenter(values);
  // Converts height and width to the unit in force and replaces units with it, before any key is
  // applied.
  takeSizesInUnitInForce(values);
  // The stored category is the one set by hand; with automatic computation on it follows from
  // the scores instead, and a state saved before the category was stored has none.
  if (autoComputePIRADS()) values.remove(QString::fromLatin1(keys::scorePIRADS));
  // The scores are what the record says, and nothing else: a score it does not give stays not
  // set rather than the mildest.
  for (const StoredKey& row : kStoredKeys)
    if (row.kind == StoredKey::Score) row.setNumber(*this, PSRScoreNotSet);
  // Uses the original dictionary, so keys taken out or replaced above still count as present.
  noteMissingKeys(dictionary);
  const bool applied = applyStoredKeys(values);

  // A missing or unreadable centre puts the representation at (0, 0).
  m_representation->setCenter(center);
  // Run after the scores are applied and before settleUnreadValues, so the stored form it settles
  // against holds the final category.
  computePIRADS();
  settleUnreadValues();
  // One notice for the whole stored form: a long list restores without a refresh per key.
  if (applied) emit lesionDidChange(this);
}

void PSRLesion::notReadStoredValue(const QString& key, const QVariant& stored, const QString& why) {
  // Records the stored value and the reason, logs them, and resets the field through the row's
  // notSet when the key has one. Keys without a row, such as the centre, are only recorded.
  m_unread.notRead(key, stored, why);
  PSR_LOG_REFUSED(key, why + QStringLiteral("; read as not set"));
  if (const StoredKey* row = storedKey(key); row && row->notSet) row->notSet(*this);
}

QPointF PSRLesion::takeStoredCenter(QVariantMap& values) {
  if (!values.contains(kRepresentationCenter)) {
    notReadStoredValue(kRepresentationCenter, {}, QStringLiteral("missing"));
    return {0, 0};
  }
  // Taken out whatever its type; only a string that kit::pointFromString parses is used.
  const QVariant raw = values.take(kRepresentationCenter);
  std::optional<QPointF> parsed;
  if (raw.typeId() == QMetaType::QString) parsed = kit::pointFromString(raw.toString());
  if (parsed) return *parsed;
  notReadStoredValue(kRepresentationCenter, raw,
                     QStringLiteral("%1 is not a point").arg(kit::storedValueText(raw)));
  return {0, 0};
}

void PSRLesion::takeSizesInUnitInForce(QVariantMap& values) {
  // Height and width follow a real change of unit only: "cm" now shown in mm, or "mm" now shown
  // in cm; without a unit they are taken in the unit in force. A unit this version does not
  // know cannot say what they are: they are not read, and the unit is written back with them.
  const QString current = defaultUnits();
  const QString unitKey = QString::fromLatin1(keys::units);
  const QStringList sizeKeys = {QString::fromLatin1(keys::height),
                                QString::fromLatin1(keys::width)};
  QString why;
  const std::optional<QString> stored = kit::storedUnit(values.value(unitKey), &why);
  // An unreadable unit: the sizes it qualifies are taken out and recorded as not read, and so is
  // the unit itself.
  if (!stored) {
    for (const QString& key : sizeKeys)
      if (values.contains(key)) notReadStoredValue(key, values.take(key), why);
    notReadStoredValue(unitKey, values.value(unitKey), why);
  } else {
    for (const QString& key : sizeKeys) {
      if (!values.contains(key)) continue;
      // Only a finite value in 0..FLT_MAX is converted. E.g. height 1.5 stored with "cm" while
      // "mm" is in force is passed to kit::convertedLength from "cm" to "mm".
      const std::optional<double> size = n2::finiteNumber(values.value(key));
      // A value that cannot be used is left to applyStoredKeys, which notes it.
      if (!(size && *size >= 0 && *size <= double(FLT_MAX))) continue;
      // An empty unit is the one in force.
      const QString from = stored->isEmpty() ? current : *stored;
      // Rounded through float, the type the setters take, before going back in as a double.
      values.insert(key, double(float(kit::convertedLength(float(*size), from, current))));
    }
  }
  // The units key always ends up as the unit in force, so applyStoredKeys sets it even when it was
  // missing or unreadable.
  values.insert(unitKey, current);
}

void PSRLesion::noteMissingKeys(const QVariantMap& stored) {
  // What the record holds apart from what the list derives (index, units) and the category.
  for (const StoredKey& row : kStoredKeys) {
    const QString key = QString::fromLatin1(row.key);
    // Rows without notSet (index, units) and the category are skipped. A missing score is only
    // recorded: its notSet does nothing, and the scores were already cleared to not set.
    if (!row.notSet || key == QLatin1String(keys::scorePIRADS) || stored.contains(key)) continue;
    notReadStoredValue(key, {}, QStringLiteral("missing"));
  }
}

// Returns whether at least one key was applied; that decides whether the restore sends
// lesionDidChange.
bool PSRLesion::applyStoredKeys(const QVariantMap& values) {
  bool applied = false;
  for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
    const StoredKey* row = storedKey(it.key());
    if (!row) {
      // Written by a later version, or damage: carried back unchanged. The sector's keys are
      // the window's, which writes them from the sector.
      const bool sector = isSectorKey(it.key());
      PSR_LOG_REFUSED(it.key(), sector ? QStringLiteral("not part of a stored lesion")
                                       : QStringLiteral("not part of a stored lesion; kept "
                                                        "as stored"));
      if (!sector) m_unread.carry(it.key(), it.value());
      continue;
    }
    // Longer than a prostate: left out, as the table refuses it. Height and width are in the
    // unit in force here (takeSizesInUnitInForce), the axes' lengths in millimetres.
    const bool size =
        it.key() == QLatin1String(keys::height) || it.key() == QLatin1String(keys::width);
    const bool axis = it.key() == QLatin1String(keys::lengthAP) ||
                      it.key() == QLatin1String(keys::lengthLR) ||
                      it.key() == QLatin1String(keys::lengthCC);
    // E.g. a stored lengthAP of 200 is beyond the 150 mm bound: it is recorded as not read and its
    // field is reset to 0. Height and width are compared in the unit in force.
    if (size || axis) {
      const QString units = size ? defaultUnits() : QStringLiteral("mm");
      const std::optional<double> length = n2::finiteNumber(it.value());
      if (length && kit::isBeyondBound(*length, units, kMaximumLengthMillimetres)) {
        notReadStoredValue(it.key(), it.value(),
                           kit::beyondBoundReason(*length, units, kMaximumLengthMillimetres));
        continue;
      }
    }
    QString error;
    // A refused key that has notSet is recorded and reset; one without notSet is only logged.
    if (applyRow(*this, *row, it.value(), &error)) {
      applied = true;
    } else if (row->notSet) {
      notReadStoredValue(it.key(), it.value(), error);
    } else {
      // The index and the units are the list's and the moment's: nothing to keep.
      PSR_LOG_REFUSED(it.key(), error);
    }
  }
  return applied;
}

void PSRLesion::settleUnreadValues() {
  m_unread.settle(storedForm());
}

// Records one unread value outside a restore and settles the record at once.
void PSRLesion::noteUnreadValue(const QString& key, const QVariant& stored, const QString& why) {
  m_unread.notRead(key, stored, why);
  settleUnreadValues();
}

bool PSRLesion::placeInSegmentIfUnplaced() {
  const PSRSegment* sector = segment();
  // Moves only a lesion that has a segment and whose representation is still at its default
  // position. It goes to the centre of the segment path's bounds, and the result says whether it
  // moved.
  if (!sector || !m_representation->isAtDefaultPosition()) return false;
  m_representation->setCenter(sector->path().boundingRect().center());
  return true;
}

// ===== PI-RADS category and stepping =====

bool PSRLesion::autoComputePIRADS() {
  // A missing user default counts as on.
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  return !defaults.contains(kAutoComputeKey) || defaults.boolForKey(kAutoComputeKey);
}

void PSRLesion::setAutoComputePIRADS(bool on) {
  n2::UserDefaults::standard().setValue(kAutoComputeKey, on);
}

void PSRLesion::computePIRADS() {
  // With automatic computation off, the category stays as it was set by hand or restored.
  if (!autoComputePIRADS()) return;
  const int t2 = m_scoreT2, dwi = m_scoreDWI, dce = m_scoreDCE;
  // 0 means not assessed for DWI and DCE.
  const bool dwiAssessed = dwi != 0;
  const bool dceAssessed = dce != 0;
  const quint64 zone = segment() ? segment()->zone() : PSRZoneNone;

  // DWI not assessed: T2 decides, a positive DCE lifts a 3.
  auto ruleA = [&] {
    if (t2 != 3) return t2;
    // For a T2 or DWI of 3, DCE -1 keeps 3 and +1 lifts it to 4; any other DCE value gives 1.
    return dce == -1 ? 3 : dce == 1 ? 4 : 1;
  };
  // Peripheral rule: DWI decides, a positive DCE lifts a 3.
  auto ruleB = [&] {
    if (dwi != 3) return dwi;
    return dce == -1 ? 3 : dce == 1 ? 4 : 1;
  };
  // Transition rule: T2 decides, DWI lifts a 2 or a 3; DCE plays no part.
  auto ruleC = [&] {
    // E.g. T2 2 with DWI 4 gives 3 and with DWI 3 stays 2; T2 3 with DWI 5 gives 4 and with DWI up
    // to 4 stays 3.
    if (t2 == 2) return dwi >= 4 ? 3 : 2;
    if (t2 == 3) return dwi < 5 ? 3 : dwi == 5 ? 4 : 1;
    return t2;
  };

  // The seminal vesicles, the urethra and an unplaced lesion have no category at all: 0, not
  // assessed, whatever the scores. A score that is not known leaves the category unknown.
  int category = 0;
  // Checked first, so a lesion with no zone is 0 even when some score is not set.
  if (zone == PSRZoneNone) {
    category = 0;
  } else if (!isScoreSet(t2) || !isScoreSet(dwi) || !isScoreSet(dce)) {
    category = PSRScoreNotSet;
  } else if (!dwiAssessed && !dceAssessed) {
    category = t2;
  } else if (zone == PSRZoneAnteriorStroma || zone == PSRZoneCentral || zone == PSRZonePeripheral) {
    // E.g. in the peripheral zone, DWI 3 with DCE +1 gives 4 through ruleB, and DWI 4 with DCE 0
    // gives 4 directly.
    category = !dwiAssessed ? ruleA() : !dceAssessed ? dwi : ruleB();
  } else if (zone == PSRZoneTransition) {
    category = !dwiAssessed ? ruleA() : ruleC();
  } else {
    // Any other zone with at least one assessed sequence gets 1.
    category = 1;
  }
  // setScorePIRADS announces only a real change.
  setScorePIRADS(category);
}

// Steps 1 → 2 → … by `score % maxScore + 1`. 0 goes to 1 and 5 goes to 0 whatever the maximum, so
// with a maximum of 5 the cycle is 1..5, then 0, then 1.
int PSRLesion::incrementScore(int score, int maxScore) {
  if (maxScore <= 0) {
    N2LogError(QStringLiteral("PSRLesion: score step with maximum %1").arg(maxScore));
    return score;
  }
  if (score == 0) return 1;
  if (score == 5) return 0;
  return score % maxScore + 1;
}

void PSRLesion::incrementScoreType(quint64 type) {
  switch (type) {
    case PSRScoreTypeT2:
      // T2 has no 0: the top score wraps to 1, and a score not set starts at 1.
      setScoreT2(isScoreSet(m_scoreT2) ? m_scoreT2 % PSRMaxScore + 1 : 1);
      break;
    case PSRScoreTypeDWI:
      setScoreDWI(isScoreSet(m_scoreDWI) ? incrementScore(m_scoreDWI, PSRMaxScore) : 1);
      break;
    case PSRScoreTypeDCE:
      // DCE cycles -1 → +1 → 0 → -1; a score not set starts at -1.
      setScoreDCE(!isScoreSet(m_scoreDCE) || m_scoreDCE == 0 ? -1
                  : m_scoreDCE == 1                          ? 0
                                                             : -m_scoreDCE);
      break;
    case PSRScoreTypePIRADS:
      setScorePIRADS(isScoreSet(m_scorePIRADS) ? incrementScore(m_scorePIRADS, PSRMaxScore) : 1);
      break;
    default:
      break;
  }
  // Every call recomputes the category (when automatic) and sends lesionDidChange, even for a type
  // no case handles.
  computePIRADS();
  emit lesionDidChange(this);
}

// ===== Score tables =====

n2::Color PSRLesion::colorForScore(int score) {
  // Scores 1..max index kScoreColors at score - 1. 0 and negative scores give clear; a score above
  // max is logged and also gives clear.
  if (score <= 0) return n2::Color::clear();
  if (score > PSRMaxScore) {
    N2LogError(
        QStringLiteral("-[PSRLesion colorForScore:] ** Error: score > MAX_SCORE (%1)").arg(score));
    return n2::Color::clear();
  }
  return kScoreColors[score - 1];
}

n2::Color PSRLesion::colorForScore(int score, quint64 type) {
  // Not set gives clear, 0 gives the not-assessed grey, and then the type decides; a type no case
  // handles gets white.
  if (!isScoreSet(score)) return n2::Color::clear();
  if (score == 0) return kNotAssessedGrey;
  switch (type) {
    case PSRScoreTypeT2:
    case PSRScoreTypeDWI:
    case PSRScoreTypePIRADS:
      return colorForScore(score);
    case PSRScoreTypeDCE:
      return score == 1 ? kPositiveDCE : kNegativeDCE;
    default:
      return kWhite;
  }
}

n2::Color PSRLesion::colorForScoreType(quint64 type) const {
  const int score = type == PSRScoreTypeT2    ? m_scoreT2
                    : type == PSRScoreTypeDWI ? m_scoreDWI
                    : type == PSRScoreTypeDCE ? m_scoreDCE
                                              : m_scorePIRADS;
  // For the four known types, a score not set gets the pale grey; otherwise the type's own score
  // goes to colorForScore. Any other type gets white.
  if (type <= PSRScoreTypePIRADS && !isScoreSet(score)) return kNotSetGrey;
  switch (type) {
    case PSRScoreTypeT2:
      return colorForScore(m_scoreT2, type);
    case PSRScoreTypeDWI:
      return colorForScore(m_scoreDWI, type);
    case PSRScoreTypeDCE:
      return colorForScore(m_scoreDCE, type);
    case PSRScoreTypePIRADS:
      return colorForScore(m_scorePIRADS, type);
    default:
      return kWhite;
  }
}

n2::Color PSRLesion::textColorForBackgroundColor(const n2::Color& color) {
  // A fully transparent background always gets opaque black; the 0.9 brightness threshold applies
  // only to colours with some alpha.
  if (color.a == 0) return kOpaqueBlack;
  return color.brightness() < 0.9 ? n2::Color::white(1) : n2::Color::white(0);
}

n2::Color PSRLesion::borderColorForBackgroundColor(const n2::Color& color) {
  // Only exact white, at any alpha, gets an opaque black border; every other colour is its own
  // border.
  if (color.r == 1.0 && color.g == 1.0 && color.b == 1.0) return kOpaqueBlack;
  return color;
}

QString PSRLesion::stringForScore(int score, quint64 type) {
  // Not set gives "", and 0 gives the multiplication sign for not assessed. DCE shows only its
  // sign, so any positive value gives "+".
  if (!isScoreSet(score)) return QStringLiteral("");
  if (score == 0) return QStringLiteral("\u00D7");
  if (type == PSRScoreTypeDCE) return score > 0 ? QStringLiteral("+") : QStringLiteral("-");
  return QString::number(score);
}

QString PSRLesion::descriptionForScore(int score, quint64 type, quint64 zone) {
  const char* key = nullptr;
  if (!isScoreSet(score)) return QStringLiteral("");
  // 0 is handled before the type, and DCE before the type and score range checks, so those texts
  // are reached even for out-of-range input.
  if (score == 0) {
    key = kInadequate;
  } else if (type == PSRScoreTypeDCE) {
    key = score == 1 ? kDCEPositiveText : kDCENegativeText;
  } else if (type > PSRScoreTypePIRADS) {
    N2LogError(QStringLiteral("-[PSRLesion descriptionForScore:ofType:inZone:] ** Error: "
                              "descriptions count (type %1)")
                   .arg(type));
    return QString(QLatin1String(""));
  } else if (score < 0 || score > PSRMaxScore) {
    N2LogError(QStringLiteral("-[PSRLesion descriptionForScore:ofType:inZone:] ** Error: score > "
                              "descriptions count (score %1)")
                   .arg(score));
    return QString(QLatin1String(""));
  } else if (type == PSRScoreTypeT2) {
    // T2 has separate texts for the transition zone; the DWI and PI-RADS texts do not depend on
    // the zone.
    key = (zone == PSRZoneTransition ? kT2TransitionTexts : kT2OtherTexts)[score - 1];
  } else if (type == PSRScoreTypeDWI) {
    key = kDWITexts[score - 1];
  } else {
    key = kPIRADSTexts[score - 1];
  }
  // The English text is the key into the report-language table and comes back unchanged when it
  // has no entry.
  return reportLocalizedString(QString::fromUtf8(key));
}

QVariantList PSRLesion::classificationForScoreType(quint64 type, quint64 zone) {
  QVariantList rows;
  if (type > PSRScoreTypePIRADS) {
    N2LogError(QStringLiteral("-[PSRLesion classificationForScoreType:inZone:] ** Error: "
                              "descriptions count (type %1)")
                   .arg(type));
    return rows;
  }
  QList<int> scores;
  // Rows come in display order: DCE -1 then +1, and the others 1..5. DWI and DCE add a 0 (not
  // assessed) row last; T2 and PI-RADS have none.
  if (type == PSRScoreTypeDCE)
    scores = {-1, 1};
  else
    scores = {1, 2, 3, 4, 5};
  if (type == PSRScoreTypeDWI || type == PSRScoreTypeDCE) scores.append(0);
  for (int score : scores) {
    QVariantMap row;
    row.insert(QStringLiteral("score"), qint64(score));
    row.insert(QStringLiteral("description"), descriptionForScore(score, type, zone));
    rows.append(row);
  }
  return rows;
}

QString PSRLesion::sequenceNameForScoreType(quint64 type) {
  static const char* const names[] = {"T2", "DWI", "DCE", "PI-RADS"};
  // The type's value indexes the four names, and a type above PI-RADS gives a null string. Names
  // use the user-interface language, not the report language.
  if (type > PSRScoreTypePIRADS) return QString();
  return localizedString(QString::fromLatin1(names[type]));
}

QString PSRLesion::cssColorString(const n2::Color& color) {
  // An alpha of 0, a negative alpha or NaN gives "transparent".
  if (!(float(color.a) > 0)) return QStringLiteral("transparent");
  // Channels are clamped to 0..1 and truncated, e.g. 0.576 × 255 = 146.88 → 146. Alpha is printed
  // with %g, so 1 prints as "1".
  auto channel = [](double c) { return c > 0 ? (c < 1 ? int(c * 255) : 255) : 0; };
  return QString::asprintf("rgba(%d, %d, %d, %g)", channel(color.r), channel(color.g),
                           channel(color.b), color.a);
}

}  // namespace psr

#include "moc_PSRLesion.cpp"
