#pragma once
// The TAVI report's twelve findings and the window's parts that show them, as one table of
// sections (one per capture toggle): each section's finding, picture and view, measurements and
// user's entries, with their fields, the finding's value names, the saved state's keys and the
// report's keys. The window, the saved state and the report read nothing of a finding elsewhere.
//
// The window's controls are named by their object names (the names of the report window's
// outlets), so the window can find them in its interface file; the model never touches a widget.
//
// Value names inside a finding are lower-case words joined by hyphens ("image-left",
// "min-diameter-right", "angle-si"); TAVISRFinding keeps them so.
//
// The names of the enums' values (object names, saved-state keys) are tables checked against
// their enums when compiled: a row missing, added or out of order fails the build. Each count
// follows its enum's last value.
//
// Pure tables; any thread.

#include <QList>
#include <QString>
#include <QStringList>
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
inline constexpr int kTAVIFindingCount = int(TAVIFinding::OptimalProjectionAngle) + 1;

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
inline constexpr int kTAVIImageViewCount = int(TAVIImageView::Tortuosity) + 1;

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
inline constexpr int kTAVIButtonCount = int(TAVIButton::OptimalProjectionAngle) + 1;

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
inline constexpr int kTAVIControlCount = int(TAVIControl::OptimalProjectionAngleRollTextField) + 1;

// How a value is shown: a length in cm, an area in cm², an angle in degrees (TAVIFormat), or a
// text as it stands.
enum class TAVIValueKind { Length, Area, Angle, Text };

// A measurement of a finding: the field that shows it, the finding's value that holds it, and the
// report's key that prints it.
struct TAVIValueField {
  TAVIControl control;
  QString parameter;
  TAVIValueKind kind;
  QString reportKey;
};

// How the report words a user's entry: as typed, or a choice's English title in the report
// language.
enum class TAVIEntryWords { AsTyped, CalcificationsGrade, NumberOfCusps, TortuosityGrade };

// How the report prints a user's entry.
enum class TAVIEntryRow {
  Optional,  // its row ("<key>_class") shows only a text that is not empty
  Given,     // its row shows any text, an empty one too; hidden only without one
  Comment,   // a text under the values, which the page leaves out when empty
};

// A user's entry (a typed text or a choice) of a finding. The window's control shows it; the
// finding keeps it under `parameter` (once entered: a choice counts as made only then); the
// saved state also keeps the control's text under `stateKey`, which loading reads first.
struct TAVIEntry {
  TAVIControl control;
  QString parameter;  // "" for none: the saved state's key alone keeps it
  QString stateKey;   // "" for none: the finding alone keeps it
  QString reportKey;
  TAVIEntryWords words;
  TAVIEntryRow row;
};

// A picture of a finding and the view that shows it.
struct TAVIFindingPicture {
  TAVIImageView view;
  QString imageName;
};

// What hides a section of the report.
enum class TAVISectionFlag {
  Section,  // "<word>_class" hides the section; its values and entries are put only when shown
  Side,     // an iliac side: each row has its class; hidden, every row's and "<word>_class" hide
  None,     // never hidden whole (the tortuosity: its picture and comment hide themselves)
};

// One section of the report, captured by one toggle: the finding it belongs to (the iliac
// finding has a section per side), its picture and the view showing it, its measurements and the
// user's entries. Everything of a section (window, finding, saved state, report) comes from here.
struct TAVISection {
  TAVIButton button;
  TAVIFinding finding;
  QString word;  // the stem of the report's keys ("ascending_aorta")
  std::optional<TAVIFindingPicture> picture;
  bool letters = true;  // the report prints the picture's orientation letters
  TAVISectionFlag flag = TAVISectionFlag::Section;
  QList<TAVIValueField> measurements;
  QList<TAVIEntry> entries;
};

class TAVIFindingTable {
 public:
  // The sections, in TAVIButton order.
  static const std::array<TAVISection, kTAVIButtonCount>& sections();
  static const TAVISection& section(TAVIButton button) { return sections()[size_t(button)]; }
  // The section that shows `control`, and its entry when the control is one.
  static const TAVISection* sectionOf(TAVIControl control);
  static std::optional<TAVIEntry> entry(TAVIControl control);

  // The window's finding pages, in the order its pop-up lists them: one per finding, but the
  // tortuosity is on the iliac arteries' page. A page is known by the first finding it shows.
  static QList<TAVIFinding> pages();
  // The page that shows `finding`.
  static TAVIFinding page(TAVIFinding finding);
  // A page's object name ("ascendingAortaFindingView") and the action that shows it
  // ("showAscendingAortaFindingView").
  static QString pageName(TAVIFinding page);
  static QString pageAction(TAVIFinding page);

  // The English titles of a choice's items, in the order its pop-up lists them; the first is
  // what a pop-up shows before the user chooses. None for a typed entry.
  static QStringList choiceTitles(TAVIEntryWords words);

  // The finding's property name ("ascendingAortaFinding").
  static QString propertyName(TAVIFinding finding);
  // The saved-state key of the finding's entry ("AscendingAortaFinding").
  static QString entryKey(TAVIFinding finding);
  // Of the finding's sections, in section order: their pictures (none for the projection
  // angle), toggles, measurements and the user's entries.
  static QList<TAVIFindingPicture> pictures(TAVIFinding finding);
  static QList<TAVIButton> buttons(TAVIFinding finding);
  static QList<TAVIValueField> valueFields(TAVIFinding finding);
  static QList<TAVIEntry> entries(TAVIFinding finding);

  // Object names ("ascendingAortaImageView", "leftIliacArteryButton",
  // "aorticValveAnnulusAreaTextField").
  static QString objectName(TAVIImageView view);
  static QString objectName(TAVIButton button);
  static QString objectName(TAVIControl control);
  // The saved-state keys of a view's transform and orientation texts.
  static QString transformKey(TAVIImageView view);
  static QString orientationKey(TAVIImageView view);
  static bool isPopUp(TAVIControl control);

  // The kind a stored value of this name must have: numbers for measurements, texts for the
  // user's entries; nullopt for a name the window never writes.
  static std::optional<TAVIValueKind> parameterKind(const QString& name);
};

}  // namespace tavi
