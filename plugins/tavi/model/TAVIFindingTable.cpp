/*
 * Holds the TAVI plugin's naming and layout tables in one place. Enum-indexed word tables turn
 * findings, image views, buttons and controls into object names, property names and settings keys.
 * A section table, built once, ties each button to its finding, its picture, its measured value
 * fields and its typed entries. The word tables are constexpr arrays indexed by the enum's integer
 * value, and static_asserts reject any table whose rows drift from the enum order. Every section
 * lookup scans in button order, so when several sections share a finding, their fields, entries,
 * pictures and buttons come back concatenated in that order.
 */
#include "TAVIFindingTable.h"

namespace tavi {

namespace {

// A value of an enum and the word its names are made of.
template <typename Enum>
struct Named {
  Enum value;
  const char* word;
};

// Whether a name table lists every value of its enum once, in the enum's order, each with a
// word: a row left out (which would compile as a null word), added or moved fails the build.
template <typename Row, size_t N>
constexpr bool followsItsEnum(const std::array<Row, N>& rows) {
  // The row index must equal the enum's integer value because the lookups below index these arrays
  // directly with size_t(value); e.g. if the AorticValve row (value 4) were moved to index 3, then
  // size_t(rows[3].value) != 3 and the check returns false.
  for (size_t i = 0; i < N; ++i)
    if (size_t(rows[i].value) != i || rows[i].word == nullptr || rows[i].word[0] == '\0')
      return false;
  return true;
}

// The findings: the word of their names, and the page that shows them.
struct FindingRow {
  TAVIFinding value;
  const char* word;
  // Equal to value in every row but Tortuosity's, which points at IliacArteries; pages() and
  // page() read only this field.
  TAVIFinding page;
};
// One row per finding; the words are capitalized, so key builders use them as they stand and
// object and property names pass them through lowerFirst.
constexpr std::array<FindingRow, kTAVIFindingCount> kFindings{{
    {TAVIFinding::AscendingAorta, "AscendingAorta", TAVIFinding::AscendingAorta},
    {TAVIFinding::SinoTubularJunction, "SinoTubularJunction", TAVIFinding::SinoTubularJunction},
    {TAVIFinding::SinusOfValsalva, "SinusOfValsalva", TAVIFinding::SinusOfValsalva},
    {TAVIFinding::AorticValveAnnulus, "AorticValveAnnulus", TAVIFinding::AorticValveAnnulus},
    {TAVIFinding::AorticValve, "AorticValve", TAVIFinding::AorticValve},
    {TAVIFinding::LeftMainOstium, "LeftMainOstium", TAVIFinding::LeftMainOstium},
    {TAVIFinding::RightCoronaryOstium, "RightCoronaryOstium", TAVIFinding::RightCoronaryOstium},
    {TAVIFinding::ThoracicAorta, "ThoracicAorta", TAVIFinding::ThoracicAorta},
    {TAVIFinding::AbdominalAorta, "AbdominalAorta", TAVIFinding::AbdominalAorta},
    {TAVIFinding::IliacArteries, "IliacArteries", TAVIFinding::IliacArteries},
    {TAVIFinding::Tortuosity, "Tortuosity", TAVIFinding::IliacArteries},
    {TAVIFinding::OptimalProjectionAngle, "OptimalProjectionAngle",
     TAVIFinding::OptimalProjectionAngle},
}};
// Evaluated at compile time, so a reordered or missing row stops the build instead of producing a
// wrong name at run time.
static_assert(followsItsEnum(kFindings));

// Image views differ from findings: the iliac arteries have a left and a right view, and
// OptimalProjectionAngle has no view, matching its section's std::nullopt picture below.
constexpr std::array<Named<TAVIImageView>, kTAVIImageViewCount> kViews{{
    {TAVIImageView::AscendingAorta, "AscendingAorta"},
    {TAVIImageView::SinoTubularJunction, "SinoTubularJunction"},
    {TAVIImageView::SinusOfValsalva, "SinusOfValsalva"},
    {TAVIImageView::AorticValveAnnulus, "AorticValveAnnulus"},
    {TAVIImageView::AorticValve, "AorticValve"},
    {TAVIImageView::LeftMainOstium, "LeftMainOstium"},
    {TAVIImageView::RightCoronaryOstium, "RightCoronaryOstium"},
    {TAVIImageView::ThoracicAorta, "ThoracicAorta"},
    {TAVIImageView::AbdominalAorta, "AbdominalAorta"},
    {TAVIImageView::LeftIliacArtery, "LeftIliacArtery"},
    {TAVIImageView::RightIliacArtery, "RightIliacArtery"},
    {TAVIImageView::Tortuosity, "Tortuosity"},
}};
static_assert(followsItsEnum(kViews));

// One button per section; makeSections lists its sections in this same order, and sections() is
// indexed by button.
constexpr std::array<Named<TAVIButton>, kTAVIButtonCount> kButtons{{
    {TAVIButton::AscendingAorta, "AscendingAorta"},
    {TAVIButton::SinoTubularJunction, "SinoTubularJunction"},
    {TAVIButton::SinusOfValsalva, "SinusOfValsalva"},
    {TAVIButton::AorticValveAnnulus, "AorticValveAnnulus"},
    {TAVIButton::AorticValve, "AorticValve"},
    {TAVIButton::LeftMainOstium, "LeftMainOstium"},
    {TAVIButton::RightCoronaryOstium, "RightCoronaryOstium"},
    {TAVIButton::ThoracicAorta, "ThoracicAorta"},
    {TAVIButton::AbdominalAorta, "AbdominalAorta"},
    {TAVIButton::LeftIliacArtery, "LeftIliacArtery"},
    {TAVIButton::RightIliacArtery, "RightIliacArtery"},
    {TAVIButton::Tortuosity, "Tortuosity"},
    {TAVIButton::OptimalProjectionAngle, "OptimalProjectionAngle"},
}};
static_assert(followsItsEnum(kButtons));

// The controls' object names.
constexpr std::array<Named<TAVIControl>, kTAVIControlCount> kControls{{
    {TAVIControl::AscendingAortaTextField, "ascendingAortaTextField"},
    {TAVIControl::SinoTubularJunctionTextField, "sinoTubularJunctionTextField"},
    {TAVIControl::SinusOfValsalvaLength1TextField, "sinusOfValsalvaLength1TextField"},
    {TAVIControl::SinusOfValsalvaLength2TextField, "sinusOfValsalvaLength2TextField"},
    {TAVIControl::SinusOfValsalvaLength3TextField, "sinusOfValsalvaLength3TextField"},
    {TAVIControl::AorticValveAnnulusWidthTextField, "aorticValveAnnulusWidthTextField"},
    {TAVIControl::AorticValveAnnulusHeightTextField, "aorticValveAnnulusHeightTextField"},
    {TAVIControl::AorticValveAnnulusAreaTextField, "aorticValveAnnulusAreaTextField"},
    {TAVIControl::AorticValveCalcificationsPopUpButton, "aorticValveCalcificationsPopUpButton"},
    {TAVIControl::AorticValveNumberOfCuspsPopUpButton, "aorticValveNumberOfCuspsPopUpButton"},
    {TAVIControl::LeftMainOstiumTextField, "leftMainOstiumTextField"},
    {TAVIControl::RightCoronaryOstiumTextField, "rightCoronaryOstiumTextField"},
    {TAVIControl::ThoracicAortaTextField, "thoracicAortaTextField"},
    {TAVIControl::ThoracicAortaTextView, "thoracicAortaTextView"},
    {TAVIControl::AbdominalAortaTextField, "abdominalAortaTextField"},
    {TAVIControl::AbdominalAortaTextView, "abdominalAortaTextView"},
    {TAVIControl::LeftIliacArteryMinDiameterTextField, "leftIliacArteryMinDiameterTextField"},
    {TAVIControl::RightIliacArteryMinDiameterTextField, "rightIliacArteryMinDiameterTextField"},
    {TAVIControl::LeftIliacArteryMaxAngleTextField, "leftIliacArteryMaxAngleTextField"},
    {TAVIControl::RightIliacArteryMaxAngleTextField, "rightIliacArteryMaxAngleTextField"},
    {TAVIControl::LeftIliacArteryTortuosityScorePopUpButton,
     "leftIliacArteryTortuosityScorePopUpButton"},
    {TAVIControl::RightIliacArteryTortuosityScorePopUpButton,
     "rightIliacArteryTortuosityScorePopUpButton"},
    {TAVIControl::TortuosityCommentTextView, "tortuosityCommentTextView"},
    {TAVIControl::OptimalProjectionAngleSITextField, "optimalProjectionAngleSITextField"},
    {TAVIControl::OptimalProjectionAngleLRTextField, "optimalProjectionAngleLRTextField"},
    {TAVIControl::OptimalProjectionAngleRollTextField, "optimalProjectionAngleRollTextField"},
}};
// Unlike the other tables, these words already start in lowercase, so objectName(TAVIControl)
// returns them unchanged.
static_assert(followsItsEnum(kControls));

// Lowercases only the first character, e.g. "LeftIliacArtery" becomes "leftIliacArtery"; s[0]
// needs a non-empty word, which the static_asserts guarantee for every table word passed here.
QString lowerFirst(const char* word) {
  QString s = QString::fromLatin1(word);
  s[0] = s[0].toLower();
  return s;
}

}  // namespace

// Built from the finding's word, e.g. AorticValve gives "aorticValveFinding"; the finding must be
// one of the enum's values, since it indexes kFindings unchecked.
QString TAVIFindingTable::propertyName(TAVIFinding finding) {
  return lowerFirst(kFindings[size_t(finding)].word) + QStringLiteral("Finding");
}

// Same word without lowering: AorticValve gives "AorticValveFinding".
QString TAVIFindingTable::entryKey(TAVIFinding finding) {
  return QString::fromLatin1(kFindings[size_t(finding)].word) + QStringLiteral("Finding");
}

// Keeps only the rows that are their own page, in enum order; since Tortuosity's row points at
// IliacArteries, the list holds the other eleven findings.
QList<TAVIFinding> TAVIFindingTable::pages() {
  QList<TAVIFinding> out;
  for (const FindingRow& row : kFindings)
    if (row.page == row.value) out.append(row.value);
  return out;
}

// Maps a finding to the page that shows it, e.g. Tortuosity to IliacArteries; every other finding
// maps to itself.
TAVIFinding TAVIFindingTable::page(TAVIFinding finding) {
  return kFindings[size_t(finding)].page;
}

// For SinusOfValsalva this gives "sinusOfValsalvaFindingView", while pageAction below keeps the
// capital and gives "showSinusOfValsalvaFindingView".
QString TAVIFindingTable::pageName(TAVIFinding page) {
  return lowerFirst(kFindings[size_t(page)].word) + QStringLiteral("FindingView");
}

QString TAVIFindingTable::pageAction(TAVIFinding page) {
  return QStringLiteral("show%1FindingView").arg(QLatin1String(kFindings[size_t(page)].word));
}

// Titles of a pop-up's choices in display order; AsTyped entries are typed rather than picked, so
// they get an empty list, as does any value the switch does not list.
QStringList TAVIFindingTable::choiceTitles(TAVIEntryWords words) {
  switch (words) {
    case TAVIEntryWords::CalcificationsGrade:
      return {QStringLiteral("None"), QStringLiteral("Mild"), QStringLiteral("Moderate"),
              QStringLiteral("Severe")};
    case TAVIEntryWords::NumberOfCusps:
      return {QStringLiteral("Tricuspid"), QStringLiteral("Bicuspid")};
    case TAVIEntryWords::TortuosityGrade:
      return {QStringLiteral("None"), QStringLiteral("Low"), QStringLiteral("Moderate"),
              QStringLiteral("Severe")};
    case TAVIEntryWords::AsTyped:
      break;
  }
  return {};
}

namespace {

// Assembles a section from its parts; flag and letters are not parameters, so makeSections sets
// them on the finished array where needed. entries defaults to empty for sections that only
// measure.
TAVISection makeSection(TAVIButton button, TAVIFinding finding, const char* word,
                        std::optional<TAVIFindingPicture> picture,
                        QList<TAVIValueField> measurements, QList<TAVIEntry> entries = {}) {
  TAVISection s;
  s.button = button;
  s.finding = finding;
  s.word = QString::fromLatin1(word);
  s.picture = std::move(picture);
  s.measurements = std::move(measurements);
  s.entries = std::move(entries);
  return s;
}

std::array<TAVISection, kTAVIButtonCount> makeSections() {
  using B = TAVIButton;
  using F = TAVIFinding;
  using V = TAVIImageView;
  using C = TAVIControl;
  using K = TAVIValueKind;
  using W = TAVIEntryWords;
  using R = TAVIEntryRow;
  // Shared as the field name of the sections that have a single measurement, such as
  // AscendingAorta.
  const QString parameter = QStringLiteral("parameter");
  // Picture names default to "image"; the iliac sections pass "image-left" or "image-right", so
  // their two pictures, which share one finding, stay distinct.
  auto picture = [](V view, const QString& name = QStringLiteral("image")) {
    return std::optional<TAVIFindingPicture>(TAVIFindingPicture{view, name});
  };
  // Every field made here is a Length; the area and angle fields are written out in full because
  // they need K::Area or K::Angle.
  auto length = [](C control, const QString& name, const char* key) {
    return TAVIValueField{control, name, K::Length, QString::fromLatin1(key)};
  };
  // Builds one iliac side. Both sides use F::IliacArteries, so the per-finding lookups return the
  // left side's items before the right's. For "left" the measurement is "min-diameter-left" with
  // key "left_iliac_artery_min_diameter". Its score entry uses the TortuosityGrade choices as a
  // Given row, and its max angle is typed as an Optional row.
  auto side = [&](B button, V view, const char* word, const char* side, C minDiameter, C score,
                  C maxAngle, const char* scoreKey, const char* maxAngleKey) {
    const QString w = QString::fromLatin1(word);
    TAVISection s = makeSection(
        button, F::IliacArteries, word,
        picture(view, QStringLiteral("image-%1").arg(QLatin1String(side))),
        {{minDiameter, QStringLiteral("min-diameter-%1").arg(QLatin1String(side)), K::Length,
          w + QStringLiteral("_min_diameter")}},
        {{score, QStringLiteral("score-%1").arg(QLatin1String(side)), QString::fromLatin1(scoreKey),
          w + QStringLiteral("_tortuosity_score"), W::TortuosityGrade, R::Given},
         {maxAngle, QStringLiteral("angle-%1").arg(QLatin1String(side)),
          QString::fromLatin1(maxAngleKey), w + QStringLiteral("_max_angle"), W::AsTyped,
          R::Optional}});
    // makeSection leaves the flag to its caller, so both iliac sections are marked as sides here.
    s.flag = TAVISectionFlag::Side;
    return s;
  };

  // Listed in TAVIButton order; sections[size_t(B::Tortuosity)] below and every by-button index
  // rely on that order.
  std::array<TAVISection, kTAVIButtonCount> sections{
      makeSection(B::AscendingAorta, F::AscendingAorta, "ascending_aorta",
                  picture(V::AscendingAorta),
                  {length(C::AscendingAortaTextField, parameter, "ascending_aorta_diameter")}),
      makeSection(
          B::SinoTubularJunction, F::SinoTubularJunction, "sino_tubular_junction",
          picture(V::SinoTubularJunction),
          {length(C::SinoTubularJunctionTextField, parameter, "sino_tubular_junction_diameter")}),
      makeSection(B::SinusOfValsalva, F::SinusOfValsalva, "sinus_of_valsalva",
                  picture(V::SinusOfValsalva),
                  {length(C::SinusOfValsalvaLength1TextField, QStringLiteral("diameter1"),
                          "sinus_of_valsalva_diameter1"),
                   length(C::SinusOfValsalvaLength2TextField, QStringLiteral("diameter2"),
                          "sinus_of_valsalva_diameter2"),
                   length(C::SinusOfValsalvaLength3TextField, QStringLiteral("diameter3"),
                          "sinus_of_valsalva_diameter3")}),
      makeSection(B::AorticValveAnnulus, F::AorticValveAnnulus, "aortic_valve_annulus",
                  picture(V::AorticValveAnnulus),
                  {length(C::AorticValveAnnulusWidthTextField, QStringLiteral("width"),
                          "aortic_valve_annulus_width"),
                   length(C::AorticValveAnnulusHeightTextField, QStringLiteral("height"),
                          "aortic_valve_annulus_height"),
                   {C::AorticValveAnnulusAreaTextField, QStringLiteral("area"), K::Area,
                    QStringLiteral("aortic_valve_annulus_area")}}),
      makeSection(B::AorticValve, F::AorticValve, "aortic_valve", picture(V::AorticValve), {},
                  {{C::AorticValveCalcificationsPopUpButton, QStringLiteral("calcifications-score"),
                    QStringLiteral("AorticValveFindingCalcificationsScore"),
                    QStringLiteral("aortic_valve_score"), W::CalcificationsGrade, R::Optional},
                   {C::AorticValveNumberOfCuspsPopUpButton, QStringLiteral("number-of-cusps"),
                    QStringLiteral("AorticValveFindingNumberOfCusps"),
                    QStringLiteral("aortic_valve_number_of_cups"), W::NumberOfCusps, R::Optional}}),
      makeSection(B::LeftMainOstium, F::LeftMainOstium, "left_main_ostium",
                  picture(V::LeftMainOstium),
                  {length(C::LeftMainOstiumTextField, parameter, "left_main_ostium_distance")}),
      makeSection(
          B::RightCoronaryOstium, F::RightCoronaryOstium, "right_coronary_ostium",
          picture(V::RightCoronaryOstium),
          {length(C::RightCoronaryOstiumTextField, parameter, "right_coronary_ostium_distance")}),
      makeSection(
          B::ThoracicAorta, F::ThoracicAorta, "thoracic_aorta", picture(V::ThoracicAorta),
          {length(C::ThoracicAortaTextField, QStringLiteral("min-diameter"),
                  "thoracic_aorta_min_diameter")},
          {{C::ThoracicAortaTextView, QString(), QStringLiteral("ThoracicAortaFindingComment"),
            QStringLiteral("thoracic_aorta_comment"), W::AsTyped, R::Comment}}),
      makeSection(
          B::AbdominalAorta, F::AbdominalAorta, "abdominal_aorta", picture(V::AbdominalAorta),
          {length(C::AbdominalAortaTextField, QStringLiteral("min-diameter"),
                  "abdominal_aorta_min_diameter")},
          {{C::AbdominalAortaTextView, QString(), QStringLiteral("AbdominalAortaFindingComment"),
            QStringLiteral("abdominal_aorta_comment"), W::AsTyped, R::Comment}}),
      side(B::LeftIliacArtery, V::LeftIliacArtery, "left_iliac_artery", "left",
           C::LeftIliacArteryMinDiameterTextField, C::LeftIliacArteryTortuosityScorePopUpButton,
           C::LeftIliacArteryMaxAngleTextField, "LeftIliacArteryTortuosityScore",
           "LeftIliacArteryMaxAngle"),
      side(B::RightIliacArtery, V::RightIliacArtery, "right_iliac_artery", "right",
           C::RightIliacArteryMinDiameterTextField, C::RightIliacArteryTortuosityScorePopUpButton,
           C::RightIliacArteryMaxAngleTextField, "RightIliacArteryTortuosityScore",
           "RightIliacArteryMaxAngle"),
      makeSection(B::Tortuosity, F::Tortuosity, "tortuosity", picture(V::Tortuosity), {},
                  {{C::TortuosityCommentTextView, QStringLiteral("comment"), QString(),
                    QStringLiteral("tortuosity_comment"), W::AsTyped, R::Optional}}),
      makeSection(B::OptimalProjectionAngle, F::OptimalProjectionAngle, "optimal_projection_angle",
                  std::nullopt,
                  {{C::OptimalProjectionAngleSITextField, QStringLiteral("angle-si"), K::Angle,
                    QStringLiteral("optimal_projection_angle_si")},
                   {C::OptimalProjectionAngleLRTextField, QStringLiteral("angle-lr"), K::Angle,
                    QStringLiteral("optimal_projection_angle_lr")},
                   {C::OptimalProjectionAngleRollTextField, QStringLiteral("angle-roll"), K::Angle,
                    QStringLiteral("optimal_projection_angle_roll")}}),
  };
  // Found through its button's integer value, which selects the right element only because the
  // list above follows TAVIButton order.
  TAVISection& tortuosity = sections[size_t(B::Tortuosity)];
  tortuosity.letters = false;
  // Tortuosity is shown on the iliac page but is not marked as a side; its letters are also turned
  // off, and makeSection takes neither setting.
  tortuosity.flag = TAVISectionFlag::None;
  return sections;
}

}  // namespace

// Built on the first call only; C++ initializes a function-local static once, even with concurrent
// callers, and the returned reference stays valid for the rest of the program.
const std::array<TAVISection, kTAVIButtonCount>& TAVIFindingTable::sections() {
  static const std::array<TAVISection, kTAVIButtonCount> table = makeSections();
  return table;
}

// Checks each section's measurements and then its entries, in button order, and returns the first
// section that holds the control. Every control in kControls appears in exactly one section above,
// so nullptr comes back only for a value outside the enum.
const TAVISection* TAVIFindingTable::sectionOf(TAVIControl control) {
  for (const TAVISection& s : sections()) {
    for (const TAVIValueField& field : s.measurements)
      if (field.control == control) return &s;
    for (const TAVIEntry& e : s.entries)
      if (e.control == control) return &s;
  }
  return nullptr;
}

// Returns a copy of the control's entry; measurement controls, such as the length text fields, are
// not entries and give std::nullopt.
std::optional<TAVIEntry> TAVIFindingTable::entry(TAVIControl control) {
  for (const TAVISection& s : sections())
    for (const TAVIEntry& e : s.entries)
      if (e.control == control) return e;
  return std::nullopt;
}

// Concatenated in button order: IliacArteries yields its left picture then its right, while
// OptimalProjectionAngle yields none because its section has no picture.
QList<TAVIFindingPicture> TAVIFindingTable::pictures(TAVIFinding finding) {
  QList<TAVIFindingPicture> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding && s.picture) out.append(*s.picture);
  return out;
}

// Usually a single button; IliacArteries gives LeftIliacArtery then RightIliacArtery.
QList<TAVIButton> TAVIFindingTable::buttons(TAVIFinding finding) {
  QList<TAVIButton> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding) out.append(s.button);
  return out;
}

// Appends the whole measurement list of each matching section, so IliacArteries gets both sides'
// minimum diameters, left first.
QList<TAVIValueField> TAVIFindingTable::valueFields(TAVIFinding finding) {
  QList<TAVIValueField> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding) out.append(s.measurements);
  return out;
}

// Same order as valueFields; AorticValve yields its calcifications entry before its
// number-of-cusps entry.
QList<TAVIEntry> TAVIFindingTable::entries(TAVIFinding finding) {
  QList<TAVIEntry> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding) out.append(s.entries);
  return out;
}

// E.g. LeftIliacArtery gives "leftIliacArteryImageView".
QString TAVIFindingTable::objectName(TAVIImageView view) {
  return lowerFirst(kViews[size_t(view)].word) + QStringLiteral("ImageView");
}

// E.g. Tortuosity gives "tortuosityButton".
QString TAVIFindingTable::objectName(TAVIButton button) {
  return lowerFirst(kButtons[size_t(button)].word) + QStringLiteral("Button");
}

QString TAVIFindingTable::objectName(TAVIControl control) {
  return QString::fromLatin1(kControls[size_t(control)].word);
}

// Keeps the capital: AorticValve gives "AorticValveImageViewTransform"; orientationKey below
// differs only in its suffix.
QString TAVIFindingTable::transformKey(TAVIImageView view) {
  return QString::fromLatin1(kViews[size_t(view)].word) + QStringLiteral("ImageViewTransform");
}

QString TAVIFindingTable::orientationKey(TAVIImageView view) {
  return QString::fromLatin1(kViews[size_t(view)].word) + QStringLiteral("ImageViewOrientation");
}

// Decided by the object name's suffix, so it is true for the four kControls words ending in
// "PopUpButton", and renaming a control in that table changes the answer.
bool TAVIFindingTable::isPopUp(TAVIControl control) {
  return objectName(control).endsWith(QLatin1String("PopUpButton"));
}

// Checks each section's measurement fields before its entries, in button order, and the first
// match wins: a field gives its own kind, and an entry always gives Text. Entries with an empty
// parameter are skipped, so an empty name never matches one as Text.
std::optional<TAVIValueKind> TAVIFindingTable::parameterKind(const QString& name) {
  for (const TAVISection& s : sections()) {
    for (const TAVIValueField& field : s.measurements)
      if (field.parameter == name) return field.kind;
    for (const TAVIEntry& e : s.entries)
      if (!e.parameter.isEmpty() && e.parameter == name) return TAVIValueKind::Text;
  }
  return std::nullopt;
}

}  // namespace tavi
