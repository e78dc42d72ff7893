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

const QString kImage = QStringLiteral("image");

}  // namespace

QString TAVIFindingTable::propertyName(TAVIFinding finding) {
  return lowerFirst(kFindingWords[size_t(finding)]) + QStringLiteral("Finding");
}

QString TAVIFindingTable::entryKey(TAVIFinding finding) {
  return QString::fromLatin1(kFindingWords[size_t(finding)]) + QStringLiteral("Finding");
}

QList<TAVIFindingPicture> TAVIFindingTable::pictures(TAVIFinding finding) {
  switch (finding) {
    case TAVIFinding::IliacArteries:
      return {{TAVIImageView::LeftIliacArtery, QStringLiteral("image-left")},
              {TAVIImageView::RightIliacArtery, QStringLiteral("image-right")}};
    case TAVIFinding::Tortuosity:
      return {{TAVIImageView::Tortuosity, kImage}};
    case TAVIFinding::OptimalProjectionAngle:
      return {};
    default:
      // The nine single-image findings come first in both orders.
      return {{TAVIImageView(int(finding)), kImage}};
  }
}

QList<TAVIButton> TAVIFindingTable::buttons(TAVIFinding finding) {
  switch (finding) {
    case TAVIFinding::IliacArteries:
      return {TAVIButton::LeftIliacArtery, TAVIButton::RightIliacArtery};
    case TAVIFinding::Tortuosity:
      return {TAVIButton::Tortuosity};
    case TAVIFinding::OptimalProjectionAngle:
      return {TAVIButton::OptimalProjectionAngle};
    default:
      return {TAVIButton(int(finding))};
  }
}

QList<TAVIValueField> TAVIFindingTable::valueFields(TAVIFinding finding) {
  using C = TAVIControl;
  using K = TAVIValueKind;
  const QString parameter = QStringLiteral("parameter");
  switch (finding) {
    case TAVIFinding::AscendingAorta:
      return {{C::AscendingAortaTextField, parameter, K::Length}};
    case TAVIFinding::SinoTubularJunction:
      return {{C::SinoTubularJunctionTextField, parameter, K::Length}};
    case TAVIFinding::SinusOfValsalva:
      return {{C::SinusOfValsalvaLength1TextField, QStringLiteral("diameter1"), K::Length},
              {C::SinusOfValsalvaLength2TextField, QStringLiteral("diameter2"), K::Length},
              {C::SinusOfValsalvaLength3TextField, QStringLiteral("diameter3"), K::Length}};
    case TAVIFinding::AorticValveAnnulus:
      return {{C::AorticValveAnnulusWidthTextField, QStringLiteral("width"), K::Length},
              {C::AorticValveAnnulusHeightTextField, QStringLiteral("height"), K::Length},
              {C::AorticValveAnnulusAreaTextField, QStringLiteral("area"), K::Area}};
    case TAVIFinding::AorticValve:
      return {};
    case TAVIFinding::LeftMainOstium:
      return {{C::LeftMainOstiumTextField, parameter, K::Length}};
    case TAVIFinding::RightCoronaryOstium:
      return {{C::RightCoronaryOstiumTextField, parameter, K::Length}};
    case TAVIFinding::ThoracicAorta:
      return {{C::ThoracicAortaTextField, QStringLiteral("min-diameter"), K::Length}};
    case TAVIFinding::AbdominalAorta:
      return {{C::AbdominalAortaTextField, QStringLiteral("min-diameter"), K::Length}};
    case TAVIFinding::IliacArteries:
      return {
          {C::LeftIliacArteryMinDiameterTextField, QStringLiteral("min-diameter-left"), K::Length},
          {C::RightIliacArteryMinDiameterTextField, QStringLiteral("min-diameter-right"),
           K::Length}};
    case TAVIFinding::Tortuosity:
      return {{C::TortuosityCommentTextView, QStringLiteral("comment"), K::Text}};
    case TAVIFinding::OptimalProjectionAngle:
      return {{C::OptimalProjectionAngleSITextField, QStringLiteral("angle-si"), K::Angle},
              {C::OptimalProjectionAngleLRTextField, QStringLiteral("angle-lr"), K::Angle},
              {C::OptimalProjectionAngleRollTextField, QStringLiteral("angle-roll"), K::Angle}};
  }
  return {};
}

QList<TAVIWindowText> TAVIFindingTable::windowTexts(TAVIFinding finding) {
  using C = TAVIControl;
  switch (finding) {
    case TAVIFinding::AorticValve:
      return {{QStringLiteral("AorticValveFindingCalcificationsScore"),
               C::AorticValveCalcificationsPopUpButton},
              {QStringLiteral("AorticValveFindingNumberOfCusps"),
               C::AorticValveNumberOfCuspsPopUpButton}};
    case TAVIFinding::ThoracicAorta:
      return {{QStringLiteral("ThoracicAortaFindingComment"), C::ThoracicAortaTextView}};
    case TAVIFinding::AbdominalAorta:
      return {{QStringLiteral("AbdominalAortaFindingComment"), C::AbdominalAortaTextView}};
    case TAVIFinding::IliacArteries:
      return {{QStringLiteral("LeftIliacArteryTortuosityScore"),
               C::LeftIliacArteryTortuosityScorePopUpButton},
              {QStringLiteral("RightIliacArteryTortuosityScore"),
               C::RightIliacArteryTortuosityScorePopUpButton},
              {QStringLiteral("LeftIliacArteryMaxAngle"), C::LeftIliacArteryMaxAngleTextField},
              {QStringLiteral("RightIliacArteryMaxAngle"), C::RightIliacArteryMaxAngleTextField}};
    default:
      return {};
  }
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
  static const QStringList lengths = {QStringLiteral("parameter"),
                                      QStringLiteral("diameter1"),
                                      QStringLiteral("diameter2"),
                                      QStringLiteral("diameter3"),
                                      QStringLiteral("width"),
                                      QStringLiteral("height"),
                                      QStringLiteral("min-diameter"),
                                      QStringLiteral("min-diameter-left"),
                                      QStringLiteral("min-diameter-right")};
  static const QStringList angles = {QStringLiteral("angle-si"), QStringLiteral("angle-lr"),
                                     QStringLiteral("angle-roll")};
  static const QStringList texts = {QStringLiteral("score-left"), QStringLiteral("score-right"),
                                    QStringLiteral("angle-left"), QStringLiteral("angle-right"),
                                    QStringLiteral("comment")};
  if (lengths.contains(name)) return TAVIValueKind::Length;
  if (name == QLatin1String("area")) return TAVIValueKind::Area;
  if (angles.contains(name)) return TAVIValueKind::Angle;
  if (texts.contains(name)) return TAVIValueKind::Text;
  return std::nullopt;
}

}  // namespace tavi
