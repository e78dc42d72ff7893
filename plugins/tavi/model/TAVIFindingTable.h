#pragma once
// The TAVI report's twelve findings and the window's parts that show them, as one table: each
// finding's saved-state key, its image views (with the name of the picture each shows), its
// toggle buttons, the fields filled from its values and the window texts stored beside it.
//
// The window's controls are named by their object names (the names of the report window's
// outlets), so the window can find them in its interface file; the model never touches a widget.
//
// Value names inside a finding are lower-case words joined by hyphens ("image-left",
// "min-diameter-right", "angle-si"); TAVISRFinding keeps them so.
//
// Pure tables; any thread.

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace tavi {

enum class TAVIFinding : int {
  AscendingAorta,
  SinoTubularJunction,
  SinusOfValsalva,
  AorticValveAnnulus,
  AorticValve,
  LeftMainOstium,
  RightCoronaryOstium,
  ThoracicAorta,
  AbdominalAorta,
  IliacArteries,
  Tortuosity,
  OptimalProjectionAngle,
};
inline constexpr int kTAVIFindingCount = 12;

// The window's finding image views.
enum class TAVIImageView : int {
  AscendingAorta,
  SinoTubularJunction,
  SinusOfValsalva,
  AorticValveAnnulus,
  AorticValve,
  LeftMainOstium,
  RightCoronaryOstium,
  ThoracicAorta,
  AbdominalAorta,
  LeftIliacArtery,
  RightIliacArtery,
  Tortuosity,
};
inline constexpr int kTAVIImageViewCount = 12;

// The capture toggles.
enum class TAVIButton : int {
  AscendingAorta,
  SinoTubularJunction,
  SinusOfValsalva,
  AorticValveAnnulus,
  AorticValve,
  LeftMainOstium,
  RightCoronaryOstium,
  ThoracicAorta,
  AbdominalAorta,
  LeftIliacArtery,
  RightIliacArtery,
  Tortuosity,
  OptimalProjectionAngle,
};
inline constexpr int kTAVIButtonCount = 13;

// Every control of the pages that holds a text: value fields, comment views and the choice
// pop-ups (whose text is the English title of the chosen item).
enum class TAVIControl : int {
  AscendingAortaTextField,
  SinoTubularJunctionTextField,
  SinusOfValsalvaLength1TextField,
  SinusOfValsalvaLength2TextField,
  SinusOfValsalvaLength3TextField,
  AorticValveAnnulusWidthTextField,
  AorticValveAnnulusHeightTextField,
  AorticValveAnnulusAreaTextField,
  AorticValveCalcificationsPopUpButton,
  AorticValveNumberOfCuspsPopUpButton,
  LeftMainOstiumTextField,
  RightCoronaryOstiumTextField,
  ThoracicAortaTextField,
  ThoracicAortaTextView,
  AbdominalAortaTextField,
  AbdominalAortaTextView,
  LeftIliacArteryMinDiameterTextField,
  RightIliacArteryMinDiameterTextField,
  LeftIliacArteryMaxAngleTextField,
  RightIliacArteryMaxAngleTextField,
  LeftIliacArteryTortuosityScorePopUpButton,
  RightIliacArteryTortuosityScorePopUpButton,
  TortuosityCommentTextView,
  OptimalProjectionAngleSITextField,
  OptimalProjectionAngleLRTextField,
  OptimalProjectionAngleRollTextField,
};
inline constexpr int kTAVIControlCount = 26;

// How a value is shown: a length in cm, an area in cm², an angle in degrees (TAVIFormat), or a
// text as it stands.
enum class TAVIValueKind { Length, Area, Angle, Text };

// A field filled from one value of a finding.
struct TAVIValueField {
  TAVIControl control;
  QString parameter;
  TAVIValueKind kind;
};

// A picture of a finding and the view that shows it.
struct TAVIFindingPicture {
  TAVIImageView view;
  QString imageName;
};

// A window text stored beside a finding under its own key.
struct TAVIWindowText {
  QString key;
  TAVIControl control;
};

class TAVIFindingTable {
 public:
  // The finding's property name ("ascendingAortaFinding").
  static QString propertyName(TAVIFinding finding);
  // The saved-state key of the finding's entry ("AscendingAortaFinding").
  static QString entryKey(TAVIFinding finding);
  // The pictures of the finding, in view order (none for the projection angle).
  static QList<TAVIFindingPicture> pictures(TAVIFinding finding);
  // The finding's toggles, in window order.
  static QList<TAVIButton> buttons(TAVIFinding finding);
  // The fields filled from the finding's values, in window order.
  static QList<TAVIValueField> valueFields(TAVIFinding finding);
  // The window texts stored under keys of their own with the finding's entry.
  static QList<TAVIWindowText> windowTexts(TAVIFinding finding);

  // Object names ("ascendingAortaImageView", "leftIliacArteryButton",
  // "aorticValveAnnulusAreaTextField").
  static QString objectName(TAVIImageView view);
  static QString objectName(TAVIButton button);
  static QString objectName(TAVIControl control);
  // The saved-state keys of a view's transform and orientation texts.
  static QString transformKey(TAVIImageView view);
  static QString orientationKey(TAVIImageView view);
  static bool isPopUp(TAVIControl control);

  // The kind a stored value of this name must have: numbers for measurements and angles, texts
  // for scores, typed angles and the comment; nullopt for a name the window never writes.
  static std::optional<TAVIValueKind> parameterKind(const QString& name);
};

}  // namespace tavi
