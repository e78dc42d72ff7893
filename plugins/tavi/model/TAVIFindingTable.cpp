#include "TAVIFindingTable.h"

namespace tavi {

namespace {

// The words every name of a finding's parts is made of, in TAVIFinding order.
constexpr std::array<const char*, kTAVIFindingCount> kFindingWords = {
    "AscendingAorta", "SinoTubularJunction", "SinusOfValsalva",     "AorticValveAnnulus",
    "AorticValve",    "LeftMainOstium",      "RightCoronaryOstium", "ThoracicAorta",
    "AbdominalAorta", "IliacArteries",       "Tortuosity",          "OptimalProjectionAngle"};

// In TAVIImageView order.
constexpr std::array<const char*, kTAVIImageViewCount> kViewWords = {
    "AscendingAorta", "SinoTubularJunction", "SinusOfValsalva",     "AorticValveAnnulus",
    "AorticValve",    "LeftMainOstium",      "RightCoronaryOstium", "ThoracicAorta",
    "AbdominalAorta", "LeftIliacArtery",     "RightIliacArtery",    "Tortuosity"};

// In TAVIButton order.
constexpr std::array<const char*, kTAVIButtonCount> kButtonWords = {
    "AscendingAorta",        "SinoTubularJunction", "SinusOfValsalva",     "AorticValveAnnulus",
    "AorticValve",           "LeftMainOstium",      "RightCoronaryOstium", "ThoracicAorta",
    "AbdominalAorta",        "LeftIliacArtery",     "RightIliacArtery",    "Tortuosity",
    "OptimalProjectionAngle"};

// In TAVIControl order.
constexpr std::array<const char*, kTAVIControlCount> kControlNames = {
    "ascendingAortaTextField",
    "sinoTubularJunctionTextField",
    "sinusOfValsalvaLength1TextField",
    "sinusOfValsalvaLength2TextField",
    "sinusOfValsalvaLength3TextField",
    "aorticValveAnnulusWidthTextField",
    "aorticValveAnnulusHeightTextField",
    "aorticValveAnnulusAreaTextField",
    "aorticValveCalcificationsPopUpButton",
    "aorticValveNumberOfCuspsPopUpButton",
    "leftMainOstiumTextField",
    "rightCoronaryOstiumTextField",
    "thoracicAortaTextField",
    "thoracicAortaTextView",
    "abdominalAortaTextField",
    "abdominalAortaTextView",
    "leftIliacArteryMinDiameterTextField",
    "rightIliacArteryMinDiameterTextField",
    "leftIliacArteryMaxAngleTextField",
    "rightIliacArteryMaxAngleTextField",
    "leftIliacArteryTortuosityScorePopUpButton",
    "rightIliacArteryTortuosityScorePopUpButton",
    "tortuosityCommentTextView",
    "optimalProjectionAngleSITextField",
    "optimalProjectionAngleLRTextField",
    "optimalProjectionAngleRollTextField"};

QString lowerFirst(const char* word) {
  QString s = QString::fromLatin1(word);
  s[0] = s[0].toLower();
  return s;
}

}  // namespace

QString TAVIFindingTable::propertyName(TAVIFinding finding) {
  return lowerFirst(kFindingWords[size_t(finding)]) + QStringLiteral("Finding");
}

QString TAVIFindingTable::entryKey(TAVIFinding finding) {
  return QString::fromLatin1(kFindingWords[size_t(finding)]) + QStringLiteral("Finding");
}

namespace {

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
  const QString parameter = QStringLiteral("parameter");
  auto picture = [](V view, const QString& name = QStringLiteral("image")) {
    return std::optional<TAVIFindingPicture>(TAVIFindingPicture{view, name});
  };
  auto length = [](C control, const QString& name, const char* key) {
    return TAVIValueField{control, name, K::Length, QString::fromLatin1(key)};
  };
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
    s.flag = TAVISectionFlag::Side;
    return s;
  };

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
  TAVISection& tortuosity = sections[size_t(B::Tortuosity)];
  tortuosity.letters = false;
  tortuosity.flag = TAVISectionFlag::None;
  return sections;
}

}  // namespace

const std::array<TAVISection, kTAVIButtonCount>& TAVIFindingTable::sections() {
  static const std::array<TAVISection, kTAVIButtonCount> table = makeSections();
  return table;
}

const TAVISection* TAVIFindingTable::sectionOf(TAVIControl control) {
  for (const TAVISection& s : sections()) {
    for (const TAVIValueField& field : s.measurements)
      if (field.control == control) return &s;
    for (const TAVIEntry& e : s.entries)
      if (e.control == control) return &s;
  }
  return nullptr;
}

std::optional<TAVIEntry> TAVIFindingTable::entry(TAVIControl control) {
  for (const TAVISection& s : sections())
    for (const TAVIEntry& e : s.entries)
      if (e.control == control) return e;
  return std::nullopt;
}

QList<TAVIFindingPicture> TAVIFindingTable::pictures(TAVIFinding finding) {
  QList<TAVIFindingPicture> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding && s.picture) out.append(*s.picture);
  return out;
}

QList<TAVIButton> TAVIFindingTable::buttons(TAVIFinding finding) {
  QList<TAVIButton> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding) out.append(s.button);
  return out;
}

QList<TAVIValueField> TAVIFindingTable::valueFields(TAVIFinding finding) {
  QList<TAVIValueField> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding) out.append(s.measurements);
  return out;
}

QList<TAVIEntry> TAVIFindingTable::entries(TAVIFinding finding) {
  QList<TAVIEntry> out;
  for (const TAVISection& s : sections())
    if (s.finding == finding) out.append(s.entries);
  return out;
}

QString TAVIFindingTable::objectName(TAVIImageView view) {
  return lowerFirst(kViewWords[size_t(view)]) + QStringLiteral("ImageView");
}

QString TAVIFindingTable::objectName(TAVIButton button) {
  return lowerFirst(kButtonWords[size_t(button)]) + QStringLiteral("Button");
}

QString TAVIFindingTable::objectName(TAVIControl control) {
  return QString::fromLatin1(kControlNames[size_t(control)]);
}

QString TAVIFindingTable::transformKey(TAVIImageView view) {
  return QString::fromLatin1(kViewWords[size_t(view)]) + QStringLiteral("ImageViewTransform");
}

QString TAVIFindingTable::orientationKey(TAVIImageView view) {
  return QString::fromLatin1(kViewWords[size_t(view)]) + QStringLiteral("ImageViewOrientation");
}

bool TAVIFindingTable::isPopUp(TAVIControl control) {
  return objectName(control).endsWith(QLatin1String("PopUpButton"));
}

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
