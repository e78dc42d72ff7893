// The TAVI window's saved state: what is written for which finding, what loading gives back to
// the window, and what a damaged state costs.
#include "TAVISavedState.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <limits>

#include "TAVITestSupport.h"
#include "foundation/PropertyList.h"

using namespace tavi;

namespace {

using F = TAVIFinding;
using V = TAVIImageView;
using B = TAVIButton;
using C = TAVIControl;

// Builds a map with the same three keys that TAVIImageTransform::dictionary writes, so the maps
// built here can be compared with stored view transforms.
QVariantMap transform(double x, double y, double s) {
  return {{"transformTranslateX", x}, {"transformTranslateY", y}, {"transformScale", s}};
}

// With no letters given, the view keeps no orientation, and its state then writes no orientation
// entry.
TAVIViewState viewState(const QVariantMap& t, std::optional<QStringList> orientation = {}) {
  TAVIViewState v;
  v.transform = t;
  v.orientation = orientation;
  return v;
}

// A window with every finding captured: pictures, values, texts, framing and letters.
TAVIWindowState fullWindow() {
  // Each view gets its own transform from its index, so a reloaded view can be matched to it; for
  // example, i = 2 gives (-12.5, 0.5, 1.5).
  TAVIWindowState state;
  const QStringList letters{"R", "L", "A", "P"};
  for (int i = 0; i < kTAVIImageViewCount; ++i)
    state.views[size_t(i)] = viewState(transform(-10.5 - i, 0.25 * i, 1.5), letters);
  // Removing the tortuosity view's letters lets the test check that a missing orientation stays
  // missing after loading, and that only 11 orientations are written.
  state.view(V::Tortuosity)->orientation.reset();
  // Each seed widens the picture (40 + seed wide), so no two findings share the same picture.
  auto picture = [](int seed) { return tavitest::testPicture(40 + seed, 30); };

  // A null name captures a picture with no value, as the aortic valve finding does below.
  auto single = [&](F f, const char* name, float value) {
    TAVISRFinding finding;
    finding.setImage(picture(int(f)));
    if (name) finding.setParameterNumber(value, name);
    state.finding(f) = finding;
  };
  single(F::AscendingAorta, "parameter", 3.1f);
  single(F::SinoTubularJunction, "parameter", 2.8f);
  single(F::LeftMainOstium, "parameter", 1.4f);
  single(F::RightCoronaryOstium, "parameter", 1.6f);
  single(F::ThoracicAorta, "min-diameter", 2.2f);
  single(F::AbdominalAorta, "min-diameter", 1.9f);
  single(F::AorticValve, nullptr, 0);
  TAVISRFinding sinus;
  sinus.setImage(picture(30));
  // All three diameters hold 3.3, so the third length field is expected to show 33.00 mm.
  for (const char* d : {"diameter1", "diameter2", "diameter3"}) sinus.setParameterNumber(3.3f, d);
  state.finding(F::SinusOfValsalva) = sinus;
  TAVISRFinding annulus;
  annulus.setImage(picture(31));
  annulus.setParameterNumber(2.6f, "width");
  annulus.setParameterNumber(2.1f, "height");
  // The area is 4.4; with millimetres preferred it is expected as 440.00 mm², which is 4.4 × 100.
  annulus.setParameterNumber(4.4f, "area");
  state.finding(F::AorticValveAnnulus) = annulus;
  TAVISRFinding iliac;
  // The iliac finding keeps a picture for each side under its own key, but a score only for the
  // left side.
  iliac.setImage(picture(32), "image-left");
  iliac.setImage(picture(33), "image-right");
  iliac.setParameterNumber(0.81f, "min-diameter-left");
  iliac.setParameterNumber(0.79f, "min-diameter-right");
  iliac.setParameterObject("Low", "score-left");
  state.finding(F::IliacArteries) = iliac;
  TAVISRFinding tortuosity;
  tortuosity.setImage(picture(34));
  tortuosity.setParameterObject("kinked", "comment");
  state.finding(F::Tortuosity) = tortuosity;
  TAVISRFinding angles;
  angles.setParameterNumber(30.04f, "angle-lr");
  // This value is expected to come back shown to one decimal, as -15.5°.
  angles.setParameterNumber(-15.46f, "angle-si");
  // A zero angle is still stored, so its field shows 0.0° instead of staying empty.
  angles.setParameterNumber(0.0f, "angle-roll");
  state.finding(F::OptimalProjectionAngle) = angles;

  state.text(C::AorticValveCalcificationsPopUpButton) = "Moderate";
  state.text(C::AorticValveNumberOfCuspsPopUpButton) = "Tricuspid";
  state.text(C::ThoracicAortaTextView) = "calcified\narch";
  // Empty texts are set on purpose: a text set to empty is written, while a text never set is left
  // out.
  state.text(C::AbdominalAortaTextView) = "";
  state.text(C::LeftIliacArteryTortuosityScorePopUpButton) = "Low";
  state.text(C::RightIliacArteryTortuosityScorePopUpButton) = "None";
  state.text(C::LeftIliacArteryMaxAngleTextField) = "45";
  state.text(C::RightIliacArteryMaxAngleTextField) = "";
  state.conclusion = "Suitable for transfemoral access.";
  return state;
}

// The fixture is used without changes; each test starts with the TAVI settings removed and the log
// lines captured.
class TAVISavedStateTest : public tavitest::TAVITest {};

// Checks the series identifiers and descriptions against exact values, so any change to them fails
// here.
TEST_F(TAVISavedStateTest, SeriesOfTheSavedStateAndTheWindowPicture) {
  EXPECT_EQ(TAVISavedState::kDICOMSRSeriesID, -173195220);
  EXPECT_EQ(TAVISavedState::DICOMSRSeriesDescription(), "Corvia TAVI Report SR");
  EXPECT_EQ(TAVISavedState::kDiagramSeriesID, -1143417848);
  EXPECT_EQ(TAVISavedState::diagramSeriesDescription(), "Corvia TAVI Report Diagram");
}

// Setting the conclusion to an empty string still writes it, whereas a state whose conclusion was
// never set writes an empty map.
TEST_F(TAVISavedStateTest, EmptyWindowWritesTheConclusionOnly) {
  TAVIWindowState state;
  state.conclusion = "";
  EXPECT_EQ(TAVISavedState::dictionaryRepresentation(state), (QVariantMap{{"Conclusion", ""}}));
  // Views and texts of findings the window does not hold are not written.
  state.view(V::AscendingAorta) = viewState(transform(0, 0, 1), QStringList{"R", "L", "A", "P"});
  // A typed text belonging to a finding the window does not hold is dropped along with that
  // finding's view.
  state.text(C::ThoracicAortaTextView) = "typed before any capture";
  EXPECT_EQ(TAVISavedState::dictionaryRepresentation(state), (QVariantMap{{"Conclusion", ""}}));
  // A window without conclusion view writes nothing at all.
  EXPECT_TRUE(TAVISavedState::dictionaryRepresentation(TAVIWindowState()).isEmpty());
}

// The finding has no picture, so it is written with an empty "images" map. All four window keys of
// the iliac findings are written, with "" for those never set.
TEST_F(TAVISavedStateTest, ScoreOnlyIliacFindingIsWrittenWithItsWindowKeys) {
  TAVIWindowState state;
  TAVISRFinding iliac;
  iliac.setParameterObject("Moderate", "score-left");
  state.finding(F::IliacArteries) = iliac;
  state.view(V::LeftIliacArtery) = viewState(transform(0, 0, 1));
  state.view(V::RightIliacArtery) = viewState(transform(0, 0, 1));
  state.text(C::LeftIliacArteryTortuosityScorePopUpButton) = "Moderate";
  state.conclusion = "";

  const QVariantMap expected{{"IliacArteriesFinding",
                              QVariantMap{{"images", QVariantMap()},
                                          {"parameters", QVariantMap{{"score-left", "Moderate"}}}}},
                             {"LeftIliacArteryImageViewTransform", transform(0, 0, 1)},
                             {"RightIliacArteryImageViewTransform", transform(0, 0, 1)},
                             {"LeftIliacArteryTortuosityScore", "Moderate"},
                             {"RightIliacArteryTortuosityScore", ""},  // a pop-up without selection
                             {"LeftIliacArteryMaxAngle", ""},
                             {"RightIliacArteryMaxAngle", ""},
                             {"Conclusion", ""}};
  // The dictionaries are compared with PropertyList::equal, and on failure the written state is
  // printed as XML so the difference can be read.
  EXPECT_TRUE(n2::PropertyList::equal(TAVISavedState::dictionaryRepresentation(state), expected))
      << n2::PropertyList::toXml(TAVISavedState::dictionaryRepresentation(state))->toStdString();
}

// A tortuosity finding with a comment but no picture comes back with its button off and its view
// present but without a picture. The comment is restored into the comment text view.
TEST_F(TAVISavedStateTest, CommentOnlyTortuosityReloadsWithItsButtonOff) {
  TAVIWindowState state;
  TAVISRFinding tortuosity;
  tortuosity.setParameterObject("elongated iliacs", "comment");
  state.finding(F::Tortuosity) = tortuosity;
  state.view(V::Tortuosity) = viewState(transform(0, 0, 1));

  // A round trip: the state is written to a dictionary and restored from it.
  const TAVIWindowState loaded =
      TAVISavedState::restore(TAVISavedState::dictionaryRepresentation(state)).state;
  EXPECT_EQ(loaded.button(B::Tortuosity), false);
  ASSERT_TRUE(loaded.view(V::Tortuosity));
  EXPECT_TRUE(loaded.view(V::Tortuosity)->image.isNull());
  EXPECT_EQ(loaded.text(C::TortuosityCommentTextView), QString("elongated iliacs"));
  ASSERT_TRUE(loaded.finding(F::Tortuosity));
  EXPECT_FALSE(loaded.finding(F::Tortuosity)->hasImage("image"));
}

TEST_F(TAVISavedStateTest, LoadingGivesTheWindowItsFindingsButtonsFieldsAndTexts) {
  // With millimetres preferred, a stored 3.1 is shown as "31.00 mm" and 0.81 as "8.10 mm", that
  // is, times ten with two decimals.
  tavitest::setPrefersMillimetres(true);
  const QVariantMap saved = TAVISavedState::dictionaryRepresentation(fullWindow());
  TAVISavedState::Restored restored = TAVISavedState::restore(saved);
  // dropped counts the entries skipped while loading; a state that was just written loses none.
  EXPECT_EQ(restored.dropped, 0);
  const TAVIWindowState& s = restored.state;

  for (int i = 0; i < kTAVIFindingCount; ++i) EXPECT_TRUE(s.findings[size_t(i)]) << i;
  for (int i = 0; i < kTAVIButtonCount; ++i) EXPECT_EQ(s.buttons[size_t(i)], true) << i;
  for (int i = 0; i < kTAVIImageViewCount; ++i) {
    ASSERT_TRUE(s.views[size_t(i)]) << i;
    EXPECT_FALSE(s.views[size_t(i)]->image.isNull()) << i;
    // Each restored transform must match the one fullWindow set for the same index.
    EXPECT_TRUE(n2::PropertyList::equal(*s.views[size_t(i)]->transform,
                                        transform(-10.5 - i, 0.25 * i, 1.5)));
  }
  EXPECT_EQ(s.view(V::AscendingAorta)->orientation, QStringList({"R", "L", "A", "P"}));
  EXPECT_FALSE(s.view(V::Tortuosity)->orientation);

  // Each row pairs a window control with the text loading should put in it. The rows cover the
  // formatted values (mm, mm², degrees to one decimal) and the texts and choices that were stored
  // as typed.
  const struct {
    C control;
    const char* text;
  } fields[] = {
      {C::AscendingAortaTextField, "31.00 mm"},
      {C::SinusOfValsalvaLength3TextField, "33.00 mm"},
      {C::AorticValveAnnulusAreaTextField, "440.00 mm\u00b2"},
      {C::ThoracicAortaTextField, "22.00 mm"},
      {C::ThoracicAortaTextView, "calcified\narch"},
      {C::AbdominalAortaTextView, ""},
      {C::AorticValveCalcificationsPopUpButton, "Moderate"},
      {C::AorticValveNumberOfCuspsPopUpButton, "Tricuspid"},
      {C::LeftIliacArteryMinDiameterTextField, "8.10 mm"},
      {C::LeftIliacArteryMaxAngleTextField, "45"},
      {C::RightIliacArteryTortuosityScorePopUpButton, "None"},
      {C::TortuosityCommentTextView, "kinked"},
      {C::OptimalProjectionAngleLRTextField, "30.0\u00b0"},
      {C::OptimalProjectionAngleSITextField, "-15.5\u00b0"},
      {C::OptimalProjectionAngleRollTextField, "0.0\u00b0"},
  };
  // The control's object name is printed so that a failing row can be identified.
  for (const auto& f : fields)
    EXPECT_EQ(s.text(f.control), QString::fromUtf8(f.text))
        << TAVIFindingTable::objectName(f.control).toStdString();
  EXPECT_EQ(s.conclusion, QString("Suitable for transfemoral access."));
}

// The earlier layout kept the valve's choices under their own keys alone (the iliac scores too,
// once a side was cleared). A title stored there other than the first of its list (which a
// pop-up shows before any choice) is a choice made: its finding holds it as well, so clearing the
// capture keeps it. The state is written back in its own layout, so a window opened and closed
// unchanged stores nothing new.
TEST_F(TAVISavedStateTest, ChoicesOfTheEarlierLayoutAreHeldByTheirFindings) {
  // The stored picture is written as JPEG bytes, which is how the stored layout holds pictures.
  const QByteArray jpeg = tavitest::jpegBytes(tavitest::testPicture(40, 30));
  // The held* fields give what the restored finding itself reports for each choice. nullopt means
  // the window's title is not taken as a choice.
  struct Case {
    const char* what;
    QVariantMap valveParameters;
    QString calcifications, cusps, leftScore;
    std::optional<QString> heldCalcifications, heldCusps, heldLeftScore;
  };
  // The cases are: choices made, which are all held; first titles, which are not held; titles that
  // match no list (even only by case, as "severe"), which are not held. In the last case the
  // finding's own "Mild" overrides the window's "Severe", while cusps and the left score still
  // come from the window keys.
  const Case cases[] = {
      {"choices made", {}, "Severe", "Bicuspid", "Moderate", "Severe", "Bicuspid", "Moderate"},
      {"the first titles, shown before any choice",
       {},
       "None",
       "Tricuspid",
       "None",
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"titles no list has",
       {},
       "severe",
       "Quadricuspid",
       "",
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a choice the finding holds itself",
       {{"calcifications-score", "Mild"}},
       "Severe",
       "Bicuspid",
       "Low",
       "Mild",
       "Bicuspid",
       "Low"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QVariantMap stored{
        {"AorticValveFinding",
         QVariantMap{{"images", QVariantMap{{"image", jpeg}}}, {"parameters", c.valveParameters}}},
        {"AorticValveFindingCalcificationsScore", c.calcifications},
        {"AorticValveFindingNumberOfCusps", c.cusps},
        {"AorticValveImageViewTransform", transform(-3, 2, 1.25)},
        {"IliacArteriesFinding", QVariantMap{{"images", QVariantMap{{"image-right", jpeg}}},
                                             {"parameters", QVariantMap()}}},
        {"LeftIliacArteryTortuosityScore", c.leftScore},
        {"RightIliacArteryTortuosityScore", "None"},
        {"LeftIliacArteryMaxAngle", ""},
        {"RightIliacArteryMaxAngle", "35"},
        {"LeftIliacArteryImageViewTransform", transform(0, 0, 1)},
        {"RightIliacArteryImageViewTransform", transform(0, 0, 1)},
        {"Conclusion", "Bicuspid valve."}};
    // No entry may be dropped in any case, because every key is of the earlier layout and well
    // formed.
    const TAVISavedState::Restored restored = TAVISavedState::restore(stored);
    EXPECT_EQ(restored.dropped, 0);
    const TAVIWindowState& s = restored.state;
    EXPECT_EQ(s.text(C::AorticValveCalcificationsPopUpButton), c.calcifications);
    EXPECT_EQ(s.text(C::AorticValveNumberOfCuspsPopUpButton), c.cusps);
    const TAVISRFinding& valve = *s.finding(F::AorticValve);
    EXPECT_EQ(valve.textWithName("calcifications-score"), c.heldCalcifications);
    EXPECT_EQ(valve.textWithName("number-of-cusps"), c.heldCusps);
    EXPECT_EQ(s.finding(F::IliacArteries)->textWithName("score-left"), c.heldLeftScore);
    // Writing back must give exactly the stored map. Choices held by the findings are therefore
    // not written as extra parameters.
    const QVariantMap written = TAVISavedState::dictionaryRepresentation(s);
    EXPECT_TRUE(n2::PropertyList::equal(written, stored))
        << n2::PropertyList::toXml(written)->toStdString();
  }
}

// The window's load sequence: a state with a value that cannot be true is refused whole, with
// the reason; another is restored, the keys its property list repeated told first.
TEST_F(TAVISavedStateTest, LoadRefusesAStateThatCannotBeTrueAndTellsRepeatedKeysFirst) {
  QVariantMap state = TAVISavedState::dictionaryRepresentation(fullWindow());
  // A comment stored as a number is damaged but not impossible, so it is dropped and reported, and
  // loading does not fail.
  state.insert("ThoracicAortaFindingComment", 12);
  // Reading this XML fills reading with its repeated Conclusion key; load then reports that key
  // among its notes.
  n2::PropertyListReading reading;
  ASSERT_TRUE(
      n2::PropertyList::fromXml("<plist version=\"1.0\"><dict><key>Conclusion</key>"
                                "<string>a</string><key>Conclusion</key><string>b</string>"
                                "</dict></plist>",
                                nullptr, &reading));
  const kit::Result<TAVISavedState::Restored> loaded = TAVISavedState::load(state, reading);
  ASSERT_TRUE(loaded);
  // Two notes are expected, in order: the repeated key from the reading first, then the damaged
  // entry.
  ASSERT_EQ(loaded.value().notRead.size(), 2);
  EXPECT_TRUE(loaded.value().notRead[0].contains("Conclusion"))
      << loaded.value().notRead[0].toStdString();
  EXPECT_TRUE(loaded.value().notRead[1].contains("ThoracicAortaFindingComment"));
  // Apart from the dropped comment, the findings are restored.
  EXPECT_TRUE(loaded.value().state.finding(F::AscendingAorta));

  QVariantMap annulus = state.value("AorticValveAnnulusFinding").toMap();
  // A negative width cannot be true, so load fails for the whole state, and its reason names the
  // key.
  annulus.insert("parameters", QVariantMap{{"width", -2.6}});
  state.insert("AorticValveAnnulusFinding", annulus);
  const kit::Result<TAVISavedState::Restored> refused = TAVISavedState::load(state, reading);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.why().contains("width")) << refused.why().toStdString();
}

// A value missing inside a present finding leaves its field empty instead of showing a zero.
TEST_F(TAVISavedStateTest, MissingValuesLeaveTheirFieldsEmpty) {
  // Only the right iliac side is captured, and two findings are present without any value.
  TAVIWindowState state;
  TAVISRFinding iliac;
  iliac.setImage(tavitest::testPicture(20, 20), "image-right");
  iliac.setParameterNumber(0.8f, "min-diameter-right");
  state.finding(F::IliacArteries) = iliac;
  state.finding(F::AorticValveAnnulus) = TAVISRFinding();  // captured values lost
  state.finding(F::OptimalProjectionAngle) = TAVISRFinding();

  const TAVIWindowState loaded =
      TAVISavedState::restore(TAVISavedState::dictionaryRepresentation(state)).state;
  // The left side has no picture, so its button is off and its view has no picture.
  EXPECT_EQ(loaded.button(B::LeftIliacArtery), false);
  EXPECT_EQ(loaded.button(B::RightIliacArtery), true);
  EXPECT_TRUE(loaded.view(V::LeftIliacArtery)->image.isNull());
  EXPECT_FALSE(loaded.view(V::RightIliacArtery)->image.isNull());
  EXPECT_EQ(loaded.text(C::LeftIliacArteryMinDiameterTextField), QString(""));
  // The fixture removed the millimetre preference, so 0.8 is shown in centimetres with three
  // decimals.
  EXPECT_EQ(loaded.text(C::RightIliacArteryMinDiameterTextField), QString("0.800 cm"));
  for (C c : {C::AorticValveAnnulusWidthTextField, C::AorticValveAnnulusAreaTextField,
              C::OptimalProjectionAngleSITextField})
    EXPECT_EQ(loaded.text(c), QString("")) << TAVIFindingTable::objectName(c).toStdString();
  // A pop-up without selection was written as "", and comes back so.
  EXPECT_EQ(loaded.text(C::LeftIliacArteryMaxAngleTextField), QString(""));
  EXPECT_EQ(loaded.text(C::LeftIliacArteryTortuosityScorePopUpButton), QString(""));
  // Without its window keys, typed texts are emptied and choices stay as they are.
  QVariantMap bare = TAVISavedState::dictionaryRepresentation(state);
  bare.remove("LeftIliacArteryTortuosityScore");
  bare.remove("LeftIliacArteryMaxAngle");
  const TAVIWindowState keyless = TAVISavedState::restore(bare).state;
  EXPECT_EQ(keyless.text(C::LeftIliacArteryMaxAngleTextField), QString(""));
  EXPECT_FALSE(keyless.text(C::LeftIliacArteryTortuosityScorePopUpButton));
  // Findings that were not stored touch nothing.
  EXPECT_FALSE(loaded.finding(F::AscendingAorta));
  EXPECT_FALSE(loaded.button(B::AscendingAorta));
  EXPECT_FALSE(loaded.view(V::AscendingAorta));
  EXPECT_FALSE(loaded.text(C::AscendingAortaTextField));
  EXPECT_FALSE(loaded.conclusion);
}

TEST_F(TAVISavedStateTest, DamagedEntriesAreLoggedAndSkipped) {
  // Each case damages a single key of a good state. Its check looks only at the part the damage
  // affects.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QVariantMap good = TAVISavedState::dictionaryRepresentation(fullWindow());
  const struct {
    const char* name;
    const char* key;
    QVariant value;
    std::function<void(const TAVIWindowState&)> check;
  } cases[] = {
      {"finding not a dictionary", "AscendingAortaFinding", "x",
       [](const TAVIWindowState& s) {
         EXPECT_FALSE(s.finding(F::AscendingAorta));
         EXPECT_FALSE(s.button(B::AscendingAorta));
         EXPECT_FALSE(s.view(V::AscendingAorta));
       }},
      {"NaN scale", "SinusOfValsalvaImageViewTransform", transform(1, 2, nan),
       [](const TAVIWindowState& s) {
         // A NaN scale drops only the scale key; both translations stay.
         EXPECT_EQ(s.view(V::SinusOfValsalva)->transform->keys(),
                   QStringList({"transformTranslateX", "transformTranslateY"}));
       }},
      {"translation as text", "SinusOfValsalvaImageViewTransform",
       QVariantMap{{"transformTranslateX", "1"}, {"transformScale", 2.0}},
       [](const TAVIWindowState& s) {
         // A translation stored as text is dropped, and the translation that was never stored is
         // not added back.
         EXPECT_EQ(s.view(V::SinusOfValsalva)->transform->keys(), QStringList{"transformScale"});
       }},
      {"transform not a dictionary", "SinusOfValsalvaImageViewTransform", QVariantList{1, 2, 3},
       [](const TAVIWindowState& s) { EXPECT_FALSE(s.view(V::SinusOfValsalva)->transform); }},
      {"letter not a text", "AorticValveImageViewOrientation", QVariantList{"R", 1, "A", "P"},
       [](const TAVIWindowState& s) { EXPECT_FALSE(s.view(V::AorticValve)->orientation); }},
      {"comment not a text", "ThoracicAortaFindingComment", 12,
       [](const TAVIWindowState& s) { EXPECT_EQ(s.text(C::ThoracicAortaTextView), QString("")); }},
      {"title not a text", "AorticValveFindingNumberOfCusps", QVariantMap(),
       [](const TAVIWindowState& s) {
         EXPECT_FALSE(s.text(C::AorticValveNumberOfCuspsPopUpButton));
       }},
      {"conclusion not a text", "Conclusion", QVariantList(),
       [](const TAVIWindowState& s) { EXPECT_FALSE(s.conclusion); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log lines keeps a line from an earlier case from satisfying this case's log
    // check.
    logLines.clear();
    QVariantMap damaged = good;
    damaged.insert(c.key, c.value);
    const TAVISavedState::Restored restored = TAVISavedState::restore(damaged);
    // Each damage must cost exactly one entry and log a message that begins with saved "key".
    EXPECT_EQ(restored.dropped, 1);
    EXPECT_TRUE(logged(QString("saved \"%1").arg(c.key))) << logLines.join("\n").toStdString();
    c.check(restored.state);
    // The rest is restored.
    EXPECT_TRUE(restored.state.finding(F::OptimalProjectionAngle));
    EXPECT_EQ(restored.state.button(B::LeftIliacArtery), true);
  }
}

// What the framework stores is a plain XML property list that other tools read.
TEST_F(TAVISavedStateTest, StoredPropertyListIsReadByPlistlib) {
  // The test is skipped when python3 cannot be found, instead of failing.
  const QString python = QStandardPaths::findExecutable("python3");
  if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
  const std::optional<QByteArray> xml =
      n2::PropertyList::toXml(TAVISavedState::dictionaryRepresentation(fullWindow()));
  ASSERT_TRUE(xml);
  QTemporaryDir dir;
  QFile file(dir.filePath("state.plist"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(*xml);
  file.close();
  QProcess process;
  // The script prints the number of keys, the first three picture bytes in hex, the left iliac
  // score and a list of orientation letters, one per line.
  process.start(python, {"-c",
                         "import plistlib, sys\n"
                         "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                         "print(len(d))\n"
                         "print(d['AscendingAortaFinding']['images']['image'][:3].hex())\n"
                         "print(d['IliacArteriesFinding']['parameters']['score-left'])\n"
                         "print(d['AscendingAortaImageViewOrientation'])\n",
                         file.fileName()});
  // The Python process may take up to 30 seconds.
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
  // The trailing newline makes the split produce a last, empty element, so at least four printed
  // lines are required.
  ASSERT_GE(lines.size(), 4);
  // 12 findings, 12 view transforms, 11 orientations (not the tortuosity), 8 window texts and
  // the conclusion.
  EXPECT_EQ(lines[0], QString::number(12 + 12 + 11 + 8 + 1));
  EXPECT_EQ(lines[1], "ffd8ff");  // a JPEG file
  EXPECT_EQ(lines[2], "Low");
  EXPECT_EQ(lines[3], "['R', 'L', 'A', 'P']");
}

}  // namespace
