// The coronary report window on a study of a private database: the saved state through the SR,
// the CAD-RADS value, tables and their choices, CSV, the delete key, the links, the exports and
// the report with its PDF.

#include "CASRWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

#include "CASRArtwork.h"
#include "CASRDiagramController.h"
#include "CASRDiagramRenderer.h"
#include "CASRDiagramView.h"
#include "CASRIndicatorButton.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRIndicatorsTableModel.h"
#include "CASRLesion.h"
#include "CASRReport.h"
#include "CASRSavedState.h"
#include "CASRSegment.h"
#include "CASRStenosisButton.h"
#include "CASRStent.h"
#include "CASRTexts.h"
#include "ColorDotChoiceDelegate.h"
#include "ReportStateStore.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/PropertyList.h"
#include "framework/testing/ReportWindowTest.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/ViewerController.h"
#include "kit/FindingsTableModel.h"
#include "kit/SavedState.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace casr;

namespace {

// The shared report-window fixture, over a study made from casrtest::StudySpec. It gives each test
// open(), closeWindow(), `controller`, `study`, `db`, `viewer`, the log checks and the
// stored-state helpers used below.
class CASRWindowControllerTest
    : public reporttesting::ReportWindowTest<casrtest::WindowTest, CASRWindowController,
                                             casrtest::StudySpec> {
 protected:
  // n is one-based: position n - 1 in the diagram's own segments list.
  CASRSegment* segment(int n) const { return controller->diagram()->segments().at(n - 1); }
  // Adds through the list controller, as the add button would. `refused` is the out-parameter add
  // fills with what it could not take; the helper drops it and sets type, grade and segment on the
  // returned lesion.
  CASRLesion* addLesion(int n, qint64 type, qint64 stenosis) {
    std::unique_ptr<CASRIndicator> refused;
    auto* lesion = qobject_cast<CASRLesion*>(controller->lesionsArrayController()->add(refused));
    lesion->setType(type);
    lesion->setStenosis(stenosis);
    lesion->setSegment(segment(n));
    return lesion;
  }
  CASRStent* addStent(int n) {
    std::unique_ptr<CASRIndicator> refused;
    auto* stent = qobject_cast<CASRStent*>(controller->stentsArrayController()->add(refused));
    stent->setSegment(segment(n));
    return stent;
  }
  // The controller writes its SR and its diagram image under an id and description pair, so a
  // series is matched on both.
  QList<DicomSeries*> seriesOf(int number, const QString& description) const {
    QList<DicomSeries*> out;
    for (DicomSeries* s : study->series())
      if (s->id() == number && s->name() == description) out << s;
    return out;
  }
};

// Round trip: the edits made here are saved into the SR when the window closes, then read back
// when it opens again.
TEST_F(CASRWindowControllerTest, ClosingSavesTheSRAndReopeningRestoresEverything) {
  open();
  CASRLesion* a = addLesion(6, 2, 3);
  a->setLength(7);
  // The marker frame is set explicitly so that its restore can be compared exactly after
  // reopening.
  a->representation()->setFrame(QRectF(700, 360, 35, 35));
  addLesion(13, 3, 2);
  addStent(7);
  controller->conclusionTextView()->setPlainText("Severe stenosis of the mid LAD.");
  QTest::keyClicks(controller->CADRADSField(), "4A");
  // Keys come out alphabetical (QVariantMap). "score" carries the typed CAD-RADS, and
  // "stenosisBands" is written even when no grade uses the earlier bands.
  EXPECT_EQ(controller->dictionaryRepresentation()->keys(),
            (QStringList{"conclusion", "lesions", "score", "stenosisBands", "stents"}));
  closeWindow();

  const QList<DicomSeries*> srs = seriesOf(297933992, "Corvia Coronary Angiography SR");
  ASSERT_EQ(srs.size(), 1);
  EXPECT_TRUE(DCMAbstractSyntaxUID::isStructuredReport(srs.first()->seriesSOPClassUID()));

  open();
  const QList<CASRIndicator*> lesions = controller->lesionsArrayController()->arrangedObjects();
  const QList<CASRIndicator*> stents = controller->stentsArrayController()->arrangedObjects();
  ASSERT_EQ(lesions.size(), 2);
  ASSERT_EQ(stents.size(), 1);
  // Each list numbers its own items from 1, so the stent is 1 as well.
  EXPECT_EQ(lesions[0]->index(), 1);
  EXPECT_EQ(lesions[1]->index(), 2);
  EXPECT_EQ(stents[0]->index(), 1);
  const auto* first = qobject_cast<CASRLesion*>(lesions[0]);
  EXPECT_EQ(first->segment(), segment(6));
  EXPECT_EQ(first->type(), 2);
  EXPECT_EQ(first->stenosis(), 3);
  EXPECT_FLOAT_EQ(first->length(), 7);
  EXPECT_EQ(first->representation()->frame(), QRectF(700, 360, 35, 35));
  EXPECT_EQ(stents[0]->segment(), segment(7));
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "Severe stenosis of the mid LAD.");
  EXPECT_EQ(controller->CADRADS(), "4A");
  EXPECT_EQ(controller->CADRADSField()->text(), "4A");
  EXPECT_EQ(controller->diagram()->controller()->cadrads(), "4A");
  // Nothing comes back selected after a reopen.
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  EXPECT_TRUE(controller->stentsArrayController()->selectedObjects().isEmpty());
  // No "renumber" line means the saved indices were used as they stood; no "not restored" line
  // means nothing was dropped.
  EXPECT_FALSE(logged("renumber")) << logLines.join('\n').toStdString();
  EXPECT_FALSE(logged("not restored"));
}

// A state read in part: told once, never saved over without an edit, and on an edit what was
// not read goes back as it was stored. One that cannot be true is refused for the older one.
TEST_F(CASRWindowControllerTest, FitsASmallScreenInEveryLanguage) {
  // Runs the fixture's small-screen layout check.
  ASSERT_NO_FATAL_FAILURE(fitsSmallScreen());
}

// Builds valid lesion and stent dictionaries from a live window. Each case then stores a copy with
// one key changed or removed, and checks what the reader is told, what is shown and what a later
// save writes.
TEST_F(CASRWindowControllerTest, AStateReadInPartIsToldAndNeitherOverwrittenNorLost) {
  open();
  CASRLesion* lesion = addLesion(6, 2, 4);  // a 75-99 % stenosis
  lesion->setLength(7);
  addStent(7);
  // A first drawing places the markers, so the stored lesion carries a frame.
  controller->diagram()->grab();  // places the markers
  const QVariantMap storedLesion = lesion->dictionaryRepresentation();
  const QVariantMap storedStent =
      controller->stentsArrayController()->arrangedObjects()[0]->dictionaryRepresentation();
  // The lists are emptied: the dictionaries taken above serve only as templates for the stored
  // states.
  controller->lesionsArrayController()->removeAllObjects();
  controller->stentsArrayController()->removeAllObjects();
  closeWindow();
  // Reads and writes the same SR id and description the controller uses.
  const casr::ReportStateStore store(297933992, QStringLiteral("Corvia Coronary Angiography SR"));
  // Builds a state with one lesion and one stent. `list` selects where the change goes: "lesions",
  // "stents" or the top level. A null key leaves everything as built, an invalid value removes the
  // key, and a valid one replaces it. Example: ("lesions", "stenosis", QVariant()) stores a lesion
  // without "stenosis".
  auto state = [&](const char* list, const char* key, const QVariant& value) {
    QVariantMap l = storedLesion, st = storedStent;
    QVariantMap top{{"conclusion", "Severe stenosis."}, {"score", "4A"}};
    QVariantMap& target = QByteArray(list) == "lesions"  ? l
                          : QByteArray(list) == "stents" ? st
                                                         : top;
    // The void casts give both branches of the conditional the same type, so it can stand as a
    // statement.
    if (key) value.isValid() ? void(target.insert(key, value)) : void(target.remove(key));
    top.insert("lesions", QVariantList{l});
    top.insert("stents", QVariantList{st});
    return top;
  };
  // `told` is a piece of the text the reader must be shown for that case.
  struct Case {
    const char* name;
    const char* list;  // "lesions", "stents" or "" (the top level)
    const char* key;
    QVariant value;
    const char* told;
  } cases[] = {
      {"a grade of the wrong type", "lesions", "stenosis", QStringLiteral("75-99"), "\"stenosis\""},
      {"a grade missing", "lesions", "stenosis", QVariant(), "\"stenosis\" missing"},
      {"a type missing", "lesions", "type", QVariant(), "\"type\" missing"},
      {"an unknown segment", "stents", "segmentName", QStringLiteral("99"), "no segment"},
      {"a score that is no text", "", "score", 4, "\"score\""},
      // Longer than an artery: left out, as the table refuses it.
      {"a length beyond what an artery holds", "lesions", "length", 9007199254740993.0,
       "\"length\" 9.00719925474e+15 mm is longer than the plausible 300 mm"},
  };
  // TearDown and SetUp give each case a fresh study, so states written by earlier cases do not
  // pile up.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    const QVariantMap written = state(test.list, test.key, test.value);
    ASSERT_TRUE(store.write(written, study));
    auto shown = [&] {
      // Only the stenosis cases check what is shown: a grade that could not be read must come up
      // as undetermined.
      if (QByteArray(test.key) == "stenosis") {
        // A lost grade reads as undetermined, never as a milder one.
        EXPECT_EQ(
            qobject_cast<CASRLesion*>(controller->lesionsArrayController()->arrangedObjects()[0])
                ->stenosis(),
            CASRLesion::kUndeterminedStenosis);
      }
    };
    QVariantMap saved;
    ASSERT_NO_FATAL_FAILURE(readInPartThenEdited(
        store, {test.told}, shown,
        [&] { controller->conclusionTextView()->setPlainText("Edited."); }, &saved));
    // `*test.list` is false for the empty string, so the top-level cases compare the whole state.
    auto part = [&](const QVariantMap& st) {
      return *test.list ? st.value(test.list).toList().value(0).toMap() : st;
    };
    // A key that was present comes back after the edit with its stored value, even though it could
    // not be read. A key that was missing stays missing.
    EXPECT_EQ(part(saved).contains(test.key), part(written).contains(test.key));
    if (part(written).contains(test.key)) {
      EXPECT_TRUE(n2::PropertyList::equal(part(saved).value(test.key), test.value));
    }
    EXPECT_EQ(saved.value("conclusion").toString(), "Edited.");
  }

  // A negative length cannot be true: that state is refused and the older one shown.
  TearDown();
  SetUp();
  // Two states are written, a good one and then one with a negative length. The second is refused
  // with a single alert, and the first is shown; its grade 4 proves which one.
  ASSERT_TRUE(store.write(state("", nullptr, {}), study));
  ASSERT_TRUE(store.write(state("lesions", "length", -7.0), study));
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  open();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report could not be read.");
  EXPECT_TRUE(alerts.alerts[0].informativeText.contains("\"length\" is -7"));
  ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(qobject_cast<CASRLesion*>(controller->lesionsArrayController()->arrangedObjects()[0])
                ->stenosis(),
            4);
  closeWindow();
  // Looking without editing wrote nothing, so both stored states are still there.
  EXPECT_EQ(store.candidates(study).size(), 2);

  // A whole state dated later than now: told and offered, shown when taken.
  TearDown();
  SetUp();
  // The callback receives whether the later-dated state was taken, so the expected conclusion
  // depends on the reader's choice. The lesion count is 1 either way.
  ASSERT_NO_FATAL_FAILURE(
      laterDatedStateOffered(store, state("", nullptr, {}),
                             state("", "conclusion", "From a clock ahead."), [&](bool later) {
                               EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
                                         later ? "From a clock ahead." : "Severe stenosis.");
                               EXPECT_EQ(controller->lesionsArrayController()->count(), 1);
                             }));
}

TEST_F(CASRWindowControllerTest, AStoredConclusionIsShownBoundedAndWithoutDirectionControls) {
  // The helper varies the stored "conclusion" payload against the shown-length limit, and uses
  // adding a stent as the edit that allows a save.
  const casr::ReportStateStore store(297933992, QStringLiteral("Corvia Coronary Angiography SR"));
  open();
  controller->conclusionTextView()->setPlainText("Severe stenosis.");
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  ASSERT_NO_FATAL_FAILURE(storedConclusionPayloads(
      store, 297933992, QStringLiteral("Corvia Coronary Angiography SR"), good,
      QStringLiteral("conclusion"), kit::kMaximumShownTextLength, [&] { addStent(7); }));
}

// The "lesions" key is stored twice, the second time as an empty array. The first, with one
// lesion, is the one shown.
TEST_F(CASRWindowControllerTest, ALesionListStoredTwiceShowsTheFirst) {
  const casr::ReportStateStore store(297933992, QStringLiteral("Corvia Coronary Angiography SR"));
  open();
  addLesion(6, 2, 4);
  closeWindow();
  const QVariantMap good = store.read(store.latest(study), study).value().toMap();
  ASSERT_NO_FATAL_FAILURE(
      storedKeyTwice(store, 297933992, QStringLiteral("Corvia Coronary Angiography SR"), good,
                     QStringLiteral("lesions"), "<array/>",
                     [&] { EXPECT_EQ(controller->lesionsArrayController()->count(), 1); }));
}

// However many are stored past a cap, each list tells its cap once.
TEST_F(CASRWindowControllerTest, BeyondTheCapSavedIndicatorsBringOneAlertPerList) {
  // Loaded directly, bypassing the add button: 25 lesions and 22 stents. Each list keeps 20 and
  // raises one alert, lesions first.
  open();
  QVariantList lesions, stents;
  for (int i = 0; i < 25; ++i)
    lesions.append(QVariantMap{{"type", 1}, {"stenosis", 2}, {"segmentName", "5"}});
  for (int i = 0; i < 22; ++i) stents.append(QVariantMap{{"segmentName", "7"}});
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  controller->loadFromDictionary({{"lesions", lesions}, {"stents", stents}});
  EXPECT_EQ(controller->lesionsArrayController()->count(), 20);
  EXPECT_EQ(controller->stentsArrayController()->count(), 20);
  ASSERT_EQ(alerts.alerts.size(), 2u);
  EXPECT_EQ(alerts.alerts[0].messageText, "Limited to 20 lesions");
  EXPECT_EQ(alerts.alerts[1].messageText, "Limited to 20 stents");
  // Those past the cap are written back as stored.
  const QVariantMap saved = *controller->dictionaryRepresentation();
  EXPECT_EQ(saved.value("lesions").toList().size(), 25);
  EXPECT_EQ(saved.value("stents").toList().size(), 22);
}

// Drawing the diagram alone is no edit, so closing leaves the study without an SR.
TEST_F(CASRWindowControllerTest, OpeningAndClosingOnAStudyWithoutAStateWritesNothing) {
  open();
  controller->diagram()->grab();
  closeWindow();
  EXPECT_TRUE(seriesOf(297933992, "Corvia Coronary Angiography SR").isEmpty());
}

// Typing into the field sets the value at once.
TEST_F(CASRWindowControllerTest, TypedCADRADSShowsAtOnceSurvivesResetAndIsSavedAsScore) {
  open();
  QTest::keyClicks(controller->CADRADSField(), "3");
  EXPECT_EQ(controller->CADRADS(), "3");
  // The diagram's title, as the next drawing writes it (design units, no transform).
  kit::testing::RecordingPaintDevice device(QSizeF(921, 508));
  // The title is found by its "CAD-RADS" prefix. An empty Text is returned when there is none, so
  // the checks fail on a comparison instead of a bad access.
  auto titleOf = [&] {
    device.clear();
    {
      QPainter p(&device);
      CASRDiagramRenderer::drawFixedPasses(p, *controller->diagram()->controller());
    }
    for (const auto& t : device.texts())
      if (t.text.startsWith("CAD-RADS")) return t;
    return kit::testing::RecordingPaintDevice::Text{};
  };
  const auto title = titleOf();
  EXPECT_EQ(title.text, "CAD-RADS 3");
  EXPECT_NEAR(title.origin.x(), 10, 1e-9);
  EXPECT_NEAR(title.rect.bottom(), 36.38, 1e-9);

  addLesion(5, 0, 1);
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  // The scripted interaction takes any alert the reset raises. The reset empties the lesions but
  // leaves the value, so both the title and the saved "score" remain "3".
  controller->resetAction();
  EXPECT_EQ(controller->lesionsArrayController()->count(), 0);
  EXPECT_EQ(titleOf().text, "CAD-RADS 3");
  EXPECT_EQ(controller->dictionaryRepresentation()->value("score"), QVariant("3"));
}

// The title brings the value into the report: the field takes what the title shows whole (in
// smaller type when it must), refuses the rest with a note why, and a longer value from a saved
// state is kept, and may be shortened.
TEST_F(CASRWindowControllerTest, TheCADRADSFieldTakesOnlyWhatTheTitleShowsWhole) {
  // The note starts hidden, and it stays hidden while typed values still fit the title.
  open();
  QLineEdit* field = controller->CADRADSField();
  QLabel* note = controller->CADRADSNote();
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->isVisible());
  const QString full = QStringLiteral("4B/P3/HRP/I+/S/G/E - LM");
  QTest::keyClicks(field, full);
  EXPECT_EQ(controller->CADRADS(), full);
  EXPECT_FALSE(note->isVisible());
  kit::testing::RecordingPaintDevice device(QSizeF(921, 508));
  {
    QPainter p(&device);
    CASRDiagramRenderer::drawFixedPasses(p, *controller->diagram()->controller());
  }
  QList<kit::testing::RecordingPaintDevice::Text> title;
  for (const auto& t : device.texts())
    if (std::abs(t.origin.x() - 10) < 1e-9) title.append(t);
  ASSERT_EQ(title.size(), 1);
  EXPECT_EQ(title[0].text, "CAD-RADS " + full);
  EXPECT_LT(title[0].font.pointSizeF(), 24);
  EXPECT_GE(title[0].font.pointSizeF(), 12);

  // Typing on beyond what the title can show: refused, with the note.
  QTest::keyClicks(field, QString(120, QLatin1Char('X')));
  EXPECT_TRUE(controller->CADRADS().startsWith(full));
  EXPECT_LT(controller->CADRADS().size(), full.size() + 120);
  EXPECT_TRUE(CASRArtwork::titleFits(controller->CADRADS()));
  EXPECT_EQ(field->text(), controller->CADRADS());
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains("cannot show a longer value whole"))
      << note->text().toStdString();
  // The next edit taken puts the note away.
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_FALSE(note->isVisible());

  // A longer value from a saved state: kept as it was, logged, and shortened a key at a time.
  closeWindow();
  open();
  // A stored value too long for the title is kept whole and only logged.
  const QString stored = full + QStringLiteral(" ") + QString(100, QLatin1Char('Y'));
  ASSERT_FALSE(CASRArtwork::titleFits(stored));
  controller->loadFromDictionary({{QStringLiteral("score"), stored}});
  EXPECT_EQ(controller->CADRADS(), stored);
  EXPECT_TRUE(logged("too long")) << logLines.join('\n').toStdString();
  field = controller->CADRADSField();
  field->setFocus();
  field->end(false);
  // Shortening the value by one character is taken and hides the note. Typing "Z" afterwards is
  // refused, because the value is still too long, and the note comes back.
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(controller->CADRADS(), stored.chopped(1));
  EXPECT_FALSE(controller->CADRADSNote()->isVisible());
  QTest::keyClicks(field, QStringLiteral("Z"));
  EXPECT_EQ(controller->CADRADS(), stored.chopped(1));
  EXPECT_TRUE(controller->CADRADSNote()->isVisible());
}

// The stenosis column says what the bands are, and what became of grades saved with the earlier
// ones; the report templates copied before the bands changed name the earlier texts, which show
// the bands of their grades.
TEST_F(CASRWindowControllerTest, TheGradesAreTheCADRADS2BandsAndTheHelpSaysSo) {
  // The Stenosis header's tooltip names the CAD-RADS 2.0 bands and the earlier band they replace.
  // The Type header has no tooltip.
  open();
  CASRIndicatorsTableModel* model = controller->lesionsTableModel();
  const int stenosis = model->columnForIdentifier(QStringLiteral("Stenosis"));
  const QString help = model->headerData(stenosis, Qt::Horizontal, Qt::ToolTipRole).toString();
  EXPECT_TRUE(help.contains("CAD-RADS 2.0")) << help.toStdString();
  EXPECT_TRUE(help.contains("70-99%"));
  EXPECT_TRUE(help.contains("50-75%"));  // the earlier band it replaces
  EXPECT_FALSE(model
                   ->headerData(model->columnForIdentifier(QStringLiteral("Type")), Qt::Horizontal,
                                Qt::ToolTipRole)
                   .isValid());
  struct Band {
    const char* earlier;
    const char* english;
    const char* french;
  };
  const Band bands[] = {{"0-25%", "1-24%", "1-24 %"},
                        {"25-50%", "25-49%", "25-49 %"},
                        {"50-75%", "50-69%", "50-69 %"},
                        {"75-99%", "70-99%", "70-99 %"},
                        {"Occlusion", "100% (occlusion)", "100 % (occlusion)"}};
  // In each language, grade g's text and the translation of its earlier text must match. This way,
  // templates that name the earlier texts print the current bands.
  for (const char* language : {"en", "fr"}) {
    controller->setReportLanguage(QString::fromLatin1(language));
    for (int g = 0; g < 5; ++g) {
      const Band& b = bands[g];
      const QString expected = QString::fromUtf8(language[0] == 'e' ? b.english : b.french);
      SCOPED_TRACE(std::string(language) + " " + b.earlier);
      EXPECT_EQ(CASRLesion::stringForStenosis(g), expected);
      EXPECT_EQ(reportLocalizedString(QString::fromLatin1(b.earlier)), expected);
    }
  }
  // The shipped template names the bands.
  QFile page(casrtest::resourcesPath() + QStringLiteral("/template.html"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(page.readAll());
  // The shipped template asks only for the current English band names.
  for (const Band& b : bands) {
    EXPECT_TRUE(html.contains(QStringLiteral("{{L10N:%1}}").arg(QString::fromLatin1(b.english))))
        << b.english;
    EXPECT_FALSE(html.contains(QStringLiteral("{{L10N:%1}}").arg(QString::fromLatin1(b.earlier))))
        << b.earlier;
  }
}

// Grades saved before the CAD-RADS 2.0 bands keep the band they were recorded under, marked, in
// the table, on the diagram, in the report and in the CSV, until the reader picks a band; a save
// keeps them so ("stenosisBands" and the lesion's mark) while older builds, which read
// "stenosis" alone, read what was written. Grades 4 and 5 mean what their texts say today.
TEST_F(CASRWindowControllerTest, GradesSavedBeforeTheBandsShowAsRecordedUntilABandIsPicked) {
  // `recorded` is what grades 0..3 show while they keep the earlier bands. Grades 4 and 5 read the
  // same in both lists.
  const casr::ReportStateStore store(297933992, QStringLiteral("Corvia Coronary Angiography SR"));
  const QString mark = QStringLiteral("earlierBandsStenosis");
  const char* const recorded[] = {"0-25% (earlier bands)",  "25-50% (earlier bands)",
                                  "50-75% (earlier bands)", "75-99% (earlier bands)",
                                  "100% (occlusion)",       "Undetermined"};
  const char* const current[] = {"1-24%",  "25-49%",           "50-69%",
                                 "70-99%", "100% (occlusion)", "Undetermined"};
  // One lesion of each grade 0..5 on segments 1..6; `markOf` gives a lesion's mark, if any.
  auto lesionsWith = [](const std::function<QVariant(qint64)>& markOf) {
    QVariantList lesions;
    for (qint64 g = 0; g < 6; ++g) {
      QVariantMap l{{"type", qint64(1)},
                    {"stenosis", g},
                    {"segmentName", QString::number(g + 1)},
                    {"representationFrame", QStringLiteral("{{%1, 100}, {35, 35}}").arg(50 * g)}};
      if (const QVariant m = markOf(g); m.isValid()) l.insert("earlierBandsStenosis", m);
      lesions << l;
    }
    return lesions;
  };
  auto none = [](qint64) { return QVariant(); };
  auto own = [](qint64 g) { return QVariant(g); };
  // `other` gives a mark that differs from the grade: for grade 2 it gives 3.
  auto other = [](qint64 g) { return QVariant((g + 1) % 6); };
  struct Case {
    const char* name;
    QVariant bands;  // invalid: no "stenosisBands"
    std::function<QVariant(qint64)> markOf;
    bool asRecorded;  // grades 0..3 shown as recorded
    const char* logged;
  };
  // The bands are shown as recorded when there is no "stenosisBands", when the bands' name is
  // unknown, or when the mark equals the grade. A mark that differs from the grade means a band
  // was picked later, so the current text is shown and the case is logged.
  const Case cases[] = {
      {"saved before the bands", QVariant(), none, true, nullptr},
      {"saved under the bands", QStringLiteral("CAD-RADS 2.0"), none, false, nullptr},
      {"saved under the bands, still as recorded", QStringLiteral("CAD-RADS 2.0"), own, true,
       nullptr},
      {"a mark another build left behind a picked grade", QStringLiteral("CAD-RADS 2.0"), other,
       false, "a band was picked since"},
      {"bands of no known name", QStringLiteral("CAD-RADS 9"), none, true, "not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    QVariantMap written{{"lesions", lesionsWith(c.markOf)},
                        {"stents", QVariantList{}},
                        {"conclusion", "Stenoses."},
                        {"score", "3"}};
    if (c.bands.isValid()) written.insert("stenosisBands", c.bands);
    ASSERT_TRUE(store.write(written, study));
    n2::ScriptedUserInteraction alerts;
    n2::ScopedUserInteraction scope(&alerts);
    open();
    EXPECT_TRUE(alerts.alerts.empty());
    if (c.logged) {
      EXPECT_TRUE(logged(c.logged)) << logLines.join('\n').toStdString();
    }

    CASRIndicatorsTableModel* model = controller->lesionsTableModel();
    const int column = model->columnForIdentifier(QStringLiteral("Stenosis"));
    const QList<CASRIndicator*> lesions = controller->lesionsArrayController()->arrangedObjects();
    ASSERT_EQ(lesions.size(), 6);
    // A save always names the current bands, whatever was read.
    const QVariantMap saved = *controller->dictionaryRepresentation();
    EXPECT_EQ(saved.value("stenosisBands"), QVariant("CAD-RADS 2.0"));
    // Restoring the save with this build must show the same texts as the window does now.
    const CASRSavedState::Restored back =
        CASRSavedState::restore(saved, controller->diagram()->segments());
    ASSERT_EQ(back.lesions.size(), 6u);
    QString csv;
    for (qint64 g = 0; g < 6; ++g) {
      SCOPED_TRACE(g);
      const bool asRecorded = c.asRecorded && g < 4;
      const QString text = QString::fromLatin1(asRecorded ? recorded[g] : current[g]);
      const QModelIndex cell = model->index(int(g), column);
      EXPECT_EQ(cell.data().toString(), text);
      // No band is offered as picked for a grade as recorded; its cell keeps the grade's dot.
      EXPECT_EQ(cell.data(Qt::EditRole).toInt(), asRecorded ? -1 : g);
      EXPECT_EQ(cell.data(Qt::DecorationRole).isValid(), asRecorded);
      EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().contains("earlier bands"), asRecorded);
      EXPECT_EQ(lesions[g]->name(), text);  // the marker's label on the diagram
      EXPECT_EQ(CASRReport::lesionRow(*qobject_cast<CASRLesion*>(lesions[g])).value("stenosis"),
                QVariant(text));
      // The expected CSV row for grade 2 shown as recorded is "3","Mixed","50-75% (earlier
      // bands)".
      csv += QStringLiteral("\"%1\",\"Mixed\",\"%2\"\n").arg(g + 1).arg(text);
      // What a save writes: "stenosis" as written, which is all an older build reads (with
      // the keys it does not know carried back), and the mark while the grade is as recorded.
      const QVariantMap was = written.value("lesions").toList()[g].toMap();
      QVariantMap is = saved.value("lesions").toList()[g].toMap();
      EXPECT_EQ(is.value("stenosis").toLongLong(), g);
      EXPECT_EQ(is.contains(mark), asRecorded);
      if (asRecorded) {
        EXPECT_EQ(is.value(mark).toLongLong(), g);
      }
      QVariantMap wasWithoutMark = was;
      wasWithoutMark.remove(mark);
      is.remove(mark);
      EXPECT_TRUE(n2::PropertyList::equal(is, wasWithoutMark));
      // Read back by this build: as shown now.
      EXPECT_EQ(back.lesions[g]->stenosisString(), text);
    }
    EXPECT_EQ(controller->CSVStringIncludingHeaders(false), csv);
    // Looked at only: nothing is saved over it.
    closeWindow();
    EXPECT_EQ(store.candidates(study).size(), 1);
  }

  // The last state read as recorded (bands of no known name): picking a band in the table, even
  // the grade's own number, makes it a grade of that band; the others stay as recorded, through
  // a close (which saves) and a new opening.
  open();
  CASRIndicatorsTableModel* model = controller->lesionsTableModel();
  const int column = model->columnForIdentifier(QStringLiteral("Stenosis"));
  EXPECT_TRUE(model->setData(model->index(2, column), 2));
  EXPECT_TRUE(model->setData(model->index(1, column), 3));
  EXPECT_EQ(model->index(2, column).data().toString(), "50-69%");
  EXPECT_EQ(model->index(2, column).data(Qt::EditRole).toInt(), 2);
  EXPECT_EQ(model->index(1, column).data().toString(), "70-99%");
  closeWindow();
  const QVariantMap saved = store.read(store.latest(study), study).value().toMap();
  const QVariantList lesions = saved.value("lesions").toList();
  EXPECT_FALSE(lesions[2].toMap().contains(mark));
  EXPECT_FALSE(lesions[1].toMap().contains(mark));
  EXPECT_EQ(lesions[0].toMap().value(mark), QVariant(qint64(0)));
  open();
  model = controller->lesionsTableModel();
  EXPECT_EQ(model->index(2, column).data().toString(), "50-69%");
  EXPECT_EQ(model->index(0, column).data().toString(), "0-25% (earlier bands)");
  EXPECT_EQ(model->index(3, column).data().toString(), "75-99% (earlier bands)");

  // In the report language.
  controller->setReportLanguage(QStringLiteral("fr"));
  EXPECT_EQ(controller->CSVStringIncludingHeaders(false).section('\n', 0, 0),
            QString::fromUtf8("\"1\",\"Mixte\",\"0-25 % (anciennes classes)\""));
}

// Numeric order puts "10" right after "9", among the 16 segments.
TEST_F(CASRWindowControllerTest, OrdersOfSegmentsAndIndicators) {
  open();
  QStringList names;
  for (CASRSegment* s : controller->segmentsArray()) names << s->name();
  EXPECT_EQ(names.indexOf("10"), names.indexOf("9") + 1);
  EXPECT_EQ(names.size(), 16);
  CASRLesion* l1 = addLesion(1, 0, 0);
  CASRLesion* l2 = addLesion(2, 0, 0);
  CASRStent* s1 = addStent(3);
  // Stents come first, then lesions, each in list order.
  EXPECT_EQ(controller->indicatorsArray(), (QList<CASRIndicator*>{s1, l1, l2}));
}

// Only lesions are exported. The columns are Index, Type and Stenosis, and every field is quoted.
TEST_F(CASRWindowControllerTest, CSVQuotesEveryFieldAndDoublesQuotationMarks) {
  open();
  addLesion(4, 3, 2);
  addStent(5);  // stents are not exported
  EXPECT_EQ(controller->CSVStringIncludingHeaders(true),
            "\"Index\",\"Type\",\"Stenosis\"\n\"1\",\"Calcified\",\"50-69%\"\n");
  EXPECT_EQ(controller->CSVStringIncludingHeaders(false), "\"1\",\"Calcified\",\"50-69%\"\n");

  // A translation with quotation marks (the tables are edited by translators).
  const QString folder = casrtest::processFolder() + "/quoted";
  QDir().mkpath(folder + "/en.lproj");
  QFile strings(folder + "/en.lproj/Localizable.strings");
  ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
  strings.write("\"Calcified\" = \"Calcified \\\"dense\\\", old\";\n");
  strings.close();
  setPluginBundle(n2::Bundle(folder));
  EXPECT_EQ(controller->CSVStringIncludingHeaders(false),
            "\"1\",\"Calcified \"\"dense\"\", old\",\"50-69%\"\n");
}

// Symbolic links at the fixed temporary names point to a file holding "untouched". The conversion
// must still produce SVG while that file's content stays the same.
TEST_F(CASRWindowControllerTest, ThePDFToSVGConversionUsesAPrivateFolder) {
  open();
  // A link planted at the old fixed name must not be written through.
  const QString bait = casrtest::processFolder() + "/bait.txt";
  QFile b(bait);
  ASSERT_TRUE(b.open(QIODevice::WriteOnly));
  b.write("untouched");
  b.close();
  const QString fixed = QDir::tempPath() + "/TDYStructuredReportPluginData";
  QFile::remove(fixed + ".pdf");
  QFile::remove(fixed + ".svg");
  QFile::link(bait, fixed + ".pdf");
  QFile::link(bait, fixed + ".svg");
  const QByteArray svg = controller->SVGDataFromPDFData(
      controller->diagram()->dataWithPDFInsideRect(controller->diagram()->bounds()));
  EXPECT_TRUE(svg.contains("<svg"));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(b.readAll(), "untouched");
  // The links are removed so they do not remain in the shared temporary folder after the test.
  QFile::remove(fixed + ".pdf");
  QFile::remove(fixed + ".svg");
}

TEST_F(CASRWindowControllerTest, TablesEditThroughTheirChoices) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 5);
  CASRIndicatorsTableModel* model = controller->lesionsTableModel();
  auto column = [&](const char* id) { return model->columnForIdentifier(QString::fromLatin1(id)); };
  ASSERT_GE(column("Length"), 0);
  // The lesion table has five columns and the stent table two.
  EXPECT_EQ(model->columnCount(), 5);
  EXPECT_EQ(controller->stentsTableModel()->columnCount(), 2);

  // The stenosis choices carry the dots, in grade order; the cell's choice is its grade.
  auto* delegate = qobject_cast<kit::ColorDotChoiceDelegate*>(
      controller->tableView()->itemDelegateForColumn(column("Stenosis")));
  ASSERT_NE(delegate, nullptr);
  const QList<kit::ColorDotChoiceDelegate::Choice> grades = delegate->choices();
  // There are six grade choices in grade order. Grade 3's dot has the red centre (191, 0, 0), and
  // a grade 5 cell gives 5 as its edit value.
  ASSERT_EQ(grades.size(), 6);
  EXPECT_EQ(grades[2].text, "50-69%");
  ASSERT_TRUE(grades[3].color.has_value());
  const QImage dot = kit::ColorDotChoiceDelegate::dotImage(*grades[3].color);
  EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2), QColor(191, 0, 0));
  EXPECT_EQ(model->index(0, column("Stenosis")).data(Qt::EditRole).toInt(), 5);

  // Segment choices in numeric order; the cell's choice is its segment's position there, and
  // a picked position is written back as that segment.
  auto* segments = qobject_cast<kit::ColorDotChoiceDelegate*>(
      controller->tableView()->itemDelegateForColumn(column("Segment")));
  ASSERT_NE(segments, nullptr);
  // The choices are in numeric order, so position 9 is "10". Segment 6 is at position 5, and
  // writing 12 picks segment 13.
  EXPECT_EQ(segments->choices()[9].text, "10");
  const QModelIndex cell = model->index(0, column("Segment"));
  EXPECT_EQ(cell.data(Qt::EditRole).toInt(), 5);
  EXPECT_TRUE(model->setData(cell, 12));
  EXPECT_EQ(lesion->segment(), segment(13));
  EXPECT_EQ(cell.data(Qt::EditRole).toInt(), 12);
  // Refused: a position below 0, a position one past the last, and text that is not a number. The
  // segment stays 13.
  for (const QVariant& bad :
       {QVariant(-1), QVariant(int(segments->choices().size())), QVariant(QStringLiteral("x"))})
    EXPECT_FALSE(model->setData(cell, bad)) << bad.toString().toStdString();
  EXPECT_EQ(lesion->segment(), segment(13));

  struct Edit {
    const char* column;
    QVariant value;
    bool taken;
  };
  // Type 4 is refused because there are four types, 0 to 3. 300 mm is taken, while 300.5 mm,
  // negatives, NaN and 1000000 are refused. An emptied cell is taken and sets the length to 0.
  const Edit edits[] = {{"Type", qint64(3), true},
                        {"Type", qint64(4), false},
                        {"Stenosis", qint64(1), true},
                        {"Stenosis", qint64(-1), false},
                        {"Length", "12.5 mm", true},
                        {"Length", "-3", false},
                        {"Length", "nan", false},
                        {"Length", "300 mm", true},
                        // longer than any coronary artery
                        {"Length", "300.5 mm", false},
                        {"Length", "1000000", false},
                        {"Length", "", true}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.column + (" " + e.value.toString().toStdString()));
    EXPECT_EQ(model->setData(model->index(0, column(e.column)), e.value), e.taken);
  }
  EXPECT_EQ(lesion->type(), 3);
  EXPECT_EQ(lesion->stenosis(), 1);
  EXPECT_EQ(lesion->length(), 0);  // the emptied cell
  EXPECT_EQ(model->index(0, column("Stenosis")).data().toString(), "25-49%");
}

TEST_F(CASRWindowControllerTest, TheDeleteKeyActsOnlyWhileATableOrTheDiagramHasTheFocus) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 2);
  CASRStent* stent = addStent(7);
  controller->lesionsArrayController()->setSelectedObjects({lesion});
  controller->stentsArrayController()->setSelectedObjects({stent});
  controller->window()->activateWindow();

  // Backspace while the conclusion has focus edits only the text. Both lists keep their selected
  // item.
  controller->conclusionTextView()->setFocus();
  controller->conclusionTextView()->setPlainText("ab");
  QTest::keyClick(controller->conclusionTextView(), Qt::Key_Backspace);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(controller->stentsArrayController()->count(), 1);

  // The stents table: its own selection only.
  controller->stentsTableView()->setFocus();
  QTest::keyClick(controller->stentsTableView(), Qt::Key_Delete);
  EXPECT_EQ(controller->stentsArrayController()->count(), 0);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 1);

  // With the focus on the diagram, Delete removes the lesion that is selected there.
  controller->diagram()->setFocus();
  QTest::keyClick(controller->diagram(), Qt::Key_Delete);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 0);
}

TEST_F(CASRWindowControllerTest, DeleteOnTheDiagramRemovesOnlyWhatItShowsSelected) {
  open();
  CASRLesion* picked = addLesion(6, 0, 2);
  CASRLesion* other = addLesion(13, 0, 2);
  CASRStent* stent = addStent(7);
  // The click below needs a marker frame, which the first drawing sets.
  controller->diagram()->grab();  // markers get their frames at their first drawing
  CASRDiagramController* c = controller->diagram()->controller();
  // Frames are in diagram units, and the controller's transform maps them to the points its mouse
  // handlers take.
  auto centreOf = [c](CASRIndicator* i) {
    return c->transform().map(i->representation()->frame().center());
  };
  // The stent selected in its table, then a lesion picked on the diagram: only the lesion is
  // ringed there, the stent's row stays selected in its table.
  controller->stentsArrayController()->setSelectedObjects({stent});
  c->mouseDown(centreOf(picked));
  c->mouseUp(centreOf(picked));
  ASSERT_TRUE(picked->representation()->selected());
  ASSERT_FALSE(stent->representation()->selected());
  ASSERT_EQ(controller->stentsArrayController()->selectedObjects(), QList<CASRIndicator*>{stent});

  controller->window()->activateWindow();
  controller->diagram()->setFocus();
  QTest::keyClick(controller->diagram(), Qt::Key_Delete);
  // Delete removes only the ringed lesion. Afterwards nothing is ringed, so a second Delete
  // removes nothing.
  EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects(), QList<CASRIndicator*>{other});
  EXPECT_EQ(controller->stentsArrayController()->count(), 1);
  // Nothing ringed is left: the next Delete takes nothing, not the neighbour.
  EXPECT_FALSE(other->representation()->selected());
  QTest::keyClick(controller->diagram(), Qt::Key_Delete);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(controller->stentsArrayController()->count(), 1);
  // The stent table still deletes its own selected row.
  controller->stentsTableView()->setFocus();
  QTest::keyClick(controller->stentsTableView(), Qt::Key_Delete);
  EXPECT_EQ(controller->stentsArrayController()->count(), 0);
  EXPECT_EQ(controller->lesionsArrayController()->count(), 1);
}

// Changing the report language renames the "Performing Physician" label in the conclusion and
// leaves the rest of the text.
TEST_F(CASRWindowControllerTest, LanguageSwitchRenamesThePerformingPhysicianLineAndTheTexts) {
  open();
  addLesion(6, 3, 2);
  controller->conclusionTextView()->setPlainText("Findings.\nPerforming Physician: Curie Marie");
  const QModelIndex type = controller->lesionsTableModel()->index(
      0, controller->lesionsTableModel()->columnForIdentifier("Type"));
  controller->setReportLanguage("fr");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "Findings.\nMédecin réalisateur : Curie Marie");
  // The same table index gives the French type text, then "Calcified" once English is back.
  const QString french = type.data().toString();
  controller->setReportLanguage("en");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "Findings.\nPerforming Physician: Curie Marie");
  EXPECT_EQ(type.data().toString(), "Calcified");
  EXPECT_NE(french, "Calcified");
}

TEST_F(CASRWindowControllerTest, LinksAndNames) {
  open();
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scope(&ui);
  // URLs are recorded in call order: the reference guide, the official reference (on PubMed), then
  // the manual.
  controller->radiologyAssistantButton();
  controller->officialReferenceButton();
  controller->openUserManual();
  ASSERT_EQ(ui.openedUrls.size(), 3);
  for (const QString& url : ui.openedUrls)
    EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
  EXPECT_TRUE(ui.openedUrls[1].contains("pubmed.ncbi.nlm.nih.gov"));
  EXPECT_EQ(ui.openedUrls[2], CASRStructuredReport::makerWebPage("manuals/cad-rads/v1/index.html"));
  EXPECT_FALSE(ui.openedUrls[2].mid(8).contains("//")) << ui.openedUrls[2].toStdString();
  EXPECT_EQ(controller->diagramExportName(), "Doe Jane Coronary Angiography Report Diagram");
  // The plug-in's title, then the patient and the study date.
  EXPECT_TRUE(controller->window()->windowTitle().startsWith(
      "Coronary Angiography Report \u2013 \u2068Doe Jane\u2069"))
      << controller->window()->windowTitle().toStdString();
}

TEST_F(CASRWindowControllerTest, DiagramGoesToTheDatabaseWithoutTheButtonRows) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 2);
  controller->lesionsArrayController()->setSelectedObjects({lesion});
  // The stenosis buttons are shown first, so the test proves the database image hides them. The
  // indicator buttons must be visible again afterwards.
  controller->diagram()->showAllStenosisButtons();
  controller->addDiagramToDatabase();
  EXPECT_EQ(seriesOf(-271371789, "Corvia Coronary Angiography SR Diagram").size(), 1);
  CASRDiagramController* c = controller->diagram()->controller();
  for (CASRStenosisButton* b : c->stenosisButtons()) EXPECT_TRUE(b->hidden());
  for (CASRIndicatorButton* b : c->indicatorButtons()) EXPECT_FALSE(b->hidden());
}

TEST_F(CASRWindowControllerTest, PicturesOfTheDiagramShowNoSelectionRing) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 2);
  CASRStent* stent = addStent(7);
  controller->lesionsArrayController()->setSelectedObjects({});
  const QImage unselected = controller->diagram()->image();
  controller->lesionsArrayController()->setSelectedObjects({lesion});
  controller->stentsArrayController()->setSelectedObjects({stent});
  ASSERT_TRUE(lesion->representation()->selected());
  // The bitmap (exports, clipboard, the study's image) is the one of the diagram without
  // selection; the markers stay selected in the window.
  EXPECT_EQ(controller->diagram()->image(), unselected);
  EXPECT_TRUE(lesion->representation()->selected());
  EXPECT_TRUE(stent->representation()->selected());
  controller->addDiagramToDatabase();
  EXPECT_TRUE(lesion->representation()->selected());
}

TEST_F(CASRWindowControllerTest, CreateReportFillsTheDocumentAndRestoresTheDiagram) {
  open();
  CASRLesion* lesion = addLesion(6, 2, 3);
  addStent(7);
  controller->lesionsArrayController()->setSelectedObjects({lesion});
  const QRect frame = controller->diagram()->geometry();
  controller->conclusionTextView()->setPlainText("Conclusion.");
  // Output type 0 is the type this test builds the report with.
  controller->casrReport()->setOutputType(0);
  controller->createReport();
  CASRReport* report = controller->casrReport();
  EXPECT_TRUE(report->svgData().contains("<svg"));
  EXPECT_TRUE(report->stentIconSVGData().contains("<svg"));
  EXPECT_EQ(report->lesions(), QList<CASRLesion*>{lesion});
  // Making the report clears the selection and leaves the diagram's geometry as it was.
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  EXPECT_FALSE(lesion->representation()->selected());
  EXPECT_EQ(controller->diagram()->geometry(), frame);
  EXPECT_EQ(report->infoDictionary().value("PATIENT_NAME"), "Doe Jane");
  EXPECT_EQ(report->infoDictionary().value("PERFORMING_PHYSICIAN"), "Curie Marie");
  EXPECT_EQ(report->infoDictionary().value("CONCLUSION"), "Conclusion.");
  EXPECT_FALSE(report->infoDictionary().contains("BIRADS"));
  const QVariantMap content = report->contentDictionnary();
  EXPECT_EQ(content.value("BIRADS_class"), QVariant("corvia_hidden"));
  EXPECT_EQ(content.value("stent_class"), QVariant(""));
  // Two data URIs in the page: the diagram and the stent icon.
  EXPECT_EQ(report->htmlString().count("data:image/svg+xml;base64,"), 2);
}

TEST_F(CASRWindowControllerTest, PDFReportPrintsStudyTextsLiterally) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  // The fixture's viewer is closed so the window can open on a study whose patient name holds
  // markup characters.
  delete viewer.data();
  casrtest::StudySpec spec;
  spec.patientName = QStringLiteral("O'Brien <b>&");
  study = casrtest::addStudy(db.get(), spec);
  ASSERT_NE(study, nullptr);
  viewer = hosttesting::openViewer(study);
  open();
  addLesion(6, 2, 3);
  addLesion(13, 3, 2)->setLength(12.5f);
  controller->conclusionTextView()->setPlainText("Stenosis <75%> & \"more\".");

  const QString path = casrtest::processFolder() + "/coronary-report.pdf";
  // For a look at the page: CASR_TEST_REPORT_COPY names where to keep a copy.
  ASSERT_TRUE(writePDFReport(controller->casrReport(), path, "CASR_TEST_REPORT_COPY"));
  QString text;
  ASSERT_TRUE(reporttesting::pdfText(path, &text));
  // pdftotext must return the study texts exactly as typed, with no entities.
  EXPECT_TRUE(text.contains("O'Brien <b>&")) << text.toStdString();
  EXPECT_TRUE(text.contains("Stenosis <75%> & \"more\"."));
  EXPECT_TRUE(text.contains("Non-Calcified"));
  EXPECT_TRUE(text.contains("12.5 mm"));
  EXPECT_TRUE(text.contains("70-99%"));
}

TEST_F(CASRWindowControllerTest, TheCADRADSValueIsOneLineAndPrintedWithItsPrefixOnce) {
  struct Case {
    const char* name;
    QString pasted;
    QString field;    // what the field keeps (and the state saves)
    QString printed;  // the diagram's title, which brings the value into the report
  };
  // A pasted line break becomes a space. A typed "CAD-RADS" prefix is not doubled in the title,
  // and a bare value gets the prefix.
  const Case cases[] = {
      {"a pasted line break", "CAD-RADS 3\nP2", "CAD-RADS 3 P2", "CAD-RADS 3 P2"},
      {"the prefix typed as the hint invites", "CAD-RADS 4A", "CAD-RADS 4A", "CAD-RADS 4A"},
      {"the value alone", "4A/S", "4A/S", "CAD-RADS 4A/S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    open();
    QLineEdit* field = controller->CADRADSField();
    field->setFocus();
    field->insert(c.pasted);  // as a paste inserts it
    EXPECT_EQ(field->text(), c.field);
    EXPECT_EQ(controller->CADRADS(), c.field);
    // The title as the report's diagram draws it.
    kit::testing::RecordingPaintDevice device(QSizeF(921, 508));
    {
      QPainter p(&device);
      CASRDiagramRenderer::drawFixedPasses(p, *controller->diagram()->controller());
    }
    QStringList titles;
    for (const auto& t : device.texts())
      if (t.text.startsWith("CAD-RADS")) titles << t.text;
    EXPECT_EQ(titles, QStringList{c.printed});
    closeWindow();
    const casr::ReportStateStore store(297933992, QStringLiteral("Corvia Coronary Angiography SR"));
    // The saved "score" is what the field shows, without a prefix added.
    EXPECT_EQ(store.read(store.latest(study), study).value().toMap().value("score").toString(),
              c.field);
  }
}

// Typed into the table's own editor and left with Return, as the radiologist does: "0,125" is
// 0.125 mm in an English report as in a French one, never 125; 301 mm is refused, the length
// stays, and the reason stays in the window once the editor has closed, until an edit is taken.
TEST_F(CASRWindowControllerTest, ATypedLengthReadsAsMeantOrIsRefusedAloudInTheWindow) {
  open();
  CASRLesion* lesion = addLesion(6, 0, 2);
  QTableView* table = controller->tableView();
  const QModelIndex cell =
      table->model()->index(0, controller->lesionsTableModel()->columnForIdentifier("Length"));
  // Types into the table's own editor and closes it with Return.
  const auto type = [&](const char* text) {
    const QString typed = QString::fromLatin1(text);
    return reporttesting::editCell(table, cell, &typed, reporttesting::LeaveEditor::Return);
  };
  for (const char* language : {"en", "fr"}) {
    SCOPED_TRACE(language);
    controller->setReportLanguage(QString::fromLatin1(language));
    // In both languages "0,125" means 0.125 mm, and 301 is refused, keeping 12.5.
    ASSERT_TRUE(type("0,125"));
    EXPECT_EQ(lesion->length(), 0.125f);
    ASSERT_TRUE(type("12.5"));
    EXPECT_EQ(lesion->length(), 12.5f);
    ASSERT_TRUE(type("301"));
    EXPECT_EQ(lesion->length(), 12.5f);
    // The refusal note is checked after the editor has closed and the focus has moved on.
    controller->conclusionTextView()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(reporttesting::refusalNote(controller->window()),
              "Not taken: no coronary artery is longer than 300 mm.");
    // An accepted edit clears the note. The final "30" leaves the same state for the next
    // language.
    ASSERT_TRUE(type("30"));
    EXPECT_EQ(lesion->length(), 30.0f);
    EXPECT_EQ(reporttesting::refusalNote(controller->window()), QString());
    // Grouped digits are no plain number in either language: refused, told, the length kept.
    ASSERT_TRUE(type("1.000,5"));
    EXPECT_EQ(lesion->length(), 30.0f);
    EXPECT_TRUE(reporttesting::refusalNote(controller->window()).contains("1.000,5"));
    ASSERT_TRUE(type("30"));
  }
}

TEST_F(CASRWindowControllerTest, AReportKeepsItsLanguageAndWritesFrenchAsARadiologistDoes) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  // The language is set to French before opening and to English after. The window keeps French, as
  // the type text and reportLanguage show.
  setReportLanguage("fr");
  open();
  setReportLanguage("en");  // another plug-in's window switched
  addLesion(6, 3, 2)->setLength(0.5f);
  const QModelIndex type = controller->lesionsTableModel()->index(
      0, controller->lesionsTableModel()->columnForIdentifier("Type"));
  EXPECT_NE(type.data().toString(), "Calcified");
  EXPECT_EQ(controller->reportLanguage(), "fr");
  const QString path = casrtest::processFolder() + "/coronary-fr.pdf";
  ASSERT_TRUE(writePDFReport(controller->casrReport(), path));
  QString text;
  ASSERT_TRUE(reporttesting::pdfText(path, &text));
  EXPECT_TRUE(text.contains(QString::fromUtf8("Compte rendu d’angiographie coronaire")))
      << text.toStdString();
  // French output uses a decimal comma and the French title. No English words are expected.
  EXPECT_TRUE(text.contains("0,5 mm")) << text.toStdString();
  EXPECT_FALSE(text.contains("Rapport")) << text.toStdString();
  EXPECT_FALSE(text.contains("Calcified")) << text.toStdString();
  // The DICOM document title too: the PDF's name is the report's.
  EXPECT_TRUE(controller->casrReport()->outputFilename().endsWith(
      QString::fromUtf8("Compte rendu d’angiographie coronaire")));
}

// A new user's session, by mouse and keyboard: three markers dragged from the buttons under the
// diagram onto segments 6, 13 and 7, a CAD-RADS value typed, the CSV, the PDF and the DICOM PDF
// made; closed and opened again, everything is back. CASR_TEST_OUTPUT names a folder where the
// screen, the CSV, the PDF, the DICOM PDF and the saved state's SR are kept for a look.
TEST_F(CASRWindowControllerTest, ANewUsersSession) {
  open();
  controller->window()->resize(1440, 860);
  QCoreApplication::processEvents();
  CASRDiagramView* view = controller->diagram();
  view->repaint();
  const QString output = qEnvironmentVariable("CASR_TEST_OUTPUT");
  auto keep = [&](const QString& from, const QString& name) {
    if (!output.isEmpty()) QFile::copy(from, output + "/" + name);
  };
  auto shoot = [&](const QString& name) {
    if (output.isEmpty()) return;
    QCoreApplication::processEvents();
    QMainWindow* w = controller->window();
    w->screen()->grabWindow(w->winId()).save(output + "/" + name);
  };
  // The view's y axis points up, so y is flipped against the widget height.
  auto widgetPoint = [&](const QPointF& viewPoint) {
    return QPoint(qRound(viewPoint.x()), qRound(view->height() - viewPoint.y()));
  };
  // Returns a point well inside segment n. Each of 23 x 23 grid points inside the bounds is grown
  // in steps of 0.5, up to 30, while the four points at distance r up, down, left and right stay
  // in the segment. The largest r wins: a point 4 units from the nearest edge stops at about r =
  // 4.
  auto deepPoint = [&](int n) {
    const CASRSegment* s = segment(n);
    QPointF best;
    double bestRadius = -1;
    for (int i = 1; i < 24; ++i)
      for (int j = 1; j < 24; ++j) {
        const QPointF p = s->bounds().topLeft() +
                          QPointF(s->bounds().width() * i / 24, s->bounds().height() * j / 24);
        double r = 0;
        while (r < 30 && s->containsPoint(p + QPointF(r, 0)) &&
               s->containsPoint(p - QPointF(r, 0)) && s->containsPoint(p + QPointF(0, r)) &&
               s->containsPoint(p - QPointF(0, r)))
          r += 0.5;
        if (r > bestRadius) {
          bestRadius = r;
          best = p;
        }
      }
    return widgetPoint(view->transform().map(best));
  };
  // A drag as a user makes it: press on the button's centre, four moves with the left button held,
  // each repainted, then release on the target.
  auto drag = [&](int button, int onto) {
    const QPoint from =
        widgetPoint(view->controller()->indicatorButtons()[button]->frame().center());
    const QPoint to = deepPoint(onto);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = from + (to - from) * step / 4;
      QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(view, &move);
      view->repaint();
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    view->repaint();
  };
  // Buttons 3 and 2 give grades 3 and 2, and button 6 gives a stent.
  drag(3, 6);   // 70-99%
  drag(2, 13);  // 50-69%
  drag(6, 7);   // stent
  QTest::mouseClick(controller->CADRADSField(), Qt::LeftButton);
  QTest::keyClicks(controller->CADRADSField(), "4A");
  // A click on the first lesion shows its stenosis row; the mouse then rests on a button.
  const QPoint first = widgetPoint(view->transform().map(controller->lesionsArrayController()
                                                             ->arrangedObjects()[0]
                                                             ->representation()
                                                             ->frame()
                                                             .center()));
  // Clicking the first lesion shows its stenosis row. The hover then leaves the mouse over a
  // button for the screenshot.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, first);
  const QPoint over = widgetPoint(view->controller()->indicatorButtons()[6]->frame().center());
  QMouseEvent hover(QEvent::MouseMove, over, view->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view, &hover);
  shoot("window.png");

  const QList<CASRIndicator*> lesions = controller->lesionsArrayController()->arrangedObjects();
  ASSERT_EQ(lesions.size(), 2);
  EXPECT_EQ(lesions[0]->segment(), segment(6));
  EXPECT_EQ(qobject_cast<CASRLesion*>(lesions[0])->stenosis(), 3);
  EXPECT_EQ(lesions[1]->segment(), segment(13));
  EXPECT_EQ(qobject_cast<CASRLesion*>(lesions[1])->stenosis(), 2);
  ASSERT_EQ(controller->stentsArrayController()->count(), 1);
  EXPECT_EQ(controller->stentsArrayController()->arrangedObjects()[0]->segment(), segment(7));
  EXPECT_EQ(controller->CADRADS(), "4A");

  const QString folder = casrtest::processFolder();
  // The lesions were dropped without a type, so their type reads "Undetermined".
  controller->exportPanelDidComplete(folder + "/lesions.csv", 1, 5);
  keep(folder + "/lesions.csv", "lesions.csv");
  QFile csv(folder + "/lesions.csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(csv.readAll()),
            "\"Index\",\"Type\",\"Stenosis\"\n\"1\",\"Undetermined\",\"70-99%\"\n"
            "\"2\",\"Undetermined\",\"50-69%\"\n");

  n2::ScriptedUserInteraction panels;
  // The save panel is scripted to answer with the report's path.
  panels.savePanelAnswers = {folder + "/report.pdf"};
  n2::ScopedUserInteraction scope(&panels);
  QSignalSpy written(controller->casrReport(), &CASRReport::outputWritten);
  controller->createPDFReport();
  // The signal may come before the call returns or later, so the count is checked first and the
  // test waits up to 60 s only otherwise.
  ASSERT_TRUE(written.count() > 0 || written.wait(60000));
  keep(folder + "/report.pdf", "report.pdf");
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    QString text;
    ASSERT_TRUE(reporttesting::pdfText(folder + "/report.pdf", &text));
    EXPECT_TRUE(text.contains("70-99%") && text.contains("50-69%")) << text.toStdString();
  }
  written.clear();
  controller->createDICOMPDFReport();
  ASSERT_TRUE(written.count() > 0 || written.wait(60000));
  // The signal's first argument is the path of the DICOM PDF written.
  const QString dicomPdf = written.last().at(0).toString();
  keep(dicomPdf, "report.dcm");
  // The file is imported, then the study is searched for a series with the SOP class this check
  // treats as the DICOM PDF.
  db->importFilesFromIncomingDir();
  bool found = false;
  for (DicomSeries* s : study->series())
    found = found || s->seriesSOPClassUID() == "1.2.840.10008.5.1.4.1.1.104.1";
  EXPECT_TRUE(found) << "the DICOM PDF is in the study";

  closeWindow();
  // Closing saved exactly one SR.
  const QList<DicomSeries*> srs = seriesOf(297933992, "Corvia Coronary Angiography SR");
  ASSERT_EQ(srs.size(), 1);
  if (!srs.first()->images().isEmpty())
    keep(srs.first()->images().first()->completePath(), "state-sr.dcm");

  // Everything made by mouse and keyboard comes back after a reopen.
  open();
  const QList<CASRIndicator*> back = controller->lesionsArrayController()->arrangedObjects();
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[0]->segment(), segment(6));
  EXPECT_EQ(back[1]->segment(), segment(13));
  EXPECT_EQ(qobject_cast<CASRLesion*>(back[1])->stenosis(), 2);
  ASSERT_EQ(controller->stentsArrayController()->count(), 1);
  EXPECT_EQ(controller->CADRADS(), "4A");
  EXPECT_EQ(controller->CADRADSField()->text(), "4A");
  view = controller->diagram();
  controller->window()->resize(1440, 860);
  view->repaint();
  shoot("window-reopened.png");
}

}  // namespace
