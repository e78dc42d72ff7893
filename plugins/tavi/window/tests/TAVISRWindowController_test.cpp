// The TAVI report window on a study of a private database: the plug-in's one window, the page
// pop-up (stepping, marks), page sizing, choice texts, clearing toggles and the user's entries,
// the saved state through the SR and back, the report's values, reset and the language switch.
#include "TAVISRWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <limits>
#include <memory>

#include "ReportStateStore.h"
#include "TAVISRFindingImageView.h"
#include "TAVISRPlugin.h"
#include "TAVISRReport.h"
#include "TAVISavedState.h"
#include "TAVITestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "framework/testing/ReportWindowTest.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"
#include "host/testing/RunningProgram.h"
#include "host/testing/StudyFixture.h"
#include "kit/SavedState.h"

using namespace tavi;

namespace {

const QStringList kFindingLetters{"R", "L", "H", "F"};
const QString kMark = TAVISRWindowController::pageMark();

class TAVISRWindowControllerTest
    : public reporttesting::ReportWindowTest<tavitest::TAVITest, TAVISRWindowController,
                                             hosttesting::StudySpec> {
 protected:
  void SetUp() override {
    ReportWindowTest::SetUp();
    n2::UserDefaults::standard().removeObjectForKey(TAVISRWindowController::frameAutosaveName());
    n2::UserDefaults::standard().removeObjectForKey("TandryPreferedLanguageForReports");
  }
  int savedStates() const {
    int n = 0;
    for (DicomSeries* s : study->series())
      if (s->id() == TAVISavedState::kDICOMSRSeriesID &&
          s->name() == TAVISavedState::DICOMSRSeriesDescription())
        n += int(s->images().size());
    return n;
  }
  QComboBox& pages() const { return *controller->findingViewsPopUpButton(); }
  QString itemTitle(TAVIFinding page) const {
    return pages().itemText(pages().findData(TAVIFindingTable::pageAction(page)));
  }
  QString text(TAVIControl c) const { return controller->controlText(c); }
  // The text the report was given for the key of a section.
  std::optional<QString> reported(TAVIButton b, const QString& key) const {
    const TAVIReportSection& s = controller->taviReport()->section(b);
    return s.texts.contains(key) ? std::optional<QString>(s.texts.value(key)) : std::nullopt;
  }
  QString shown(TAVIControl c) const {
    if (auto* popUp = qobject_cast<QComboBox*>(controller->control(c))) return popUp->currentText();
    return text(c);
  }
  // A state saved through the window (the thoracic aorta captured and described, a conclusion),
  // as `store` reads it back.
  QVariantMap savedGoodState(const tavi::ReportStateStore& store) {
    open();
    captured(TAVIFinding::ThoracicAorta, {{"min-diameter", 2.2f}});
    controller->setControlText(TAVIControl::ThoracicAortaTextView, "Calcified arch");
    controller->conclusionTextView()->setPlainText("Suitable for TAVI.");
    closeWindow();
    return store.read(store.latest(study), study).value().toMap();
  }
  // A capture as the capture actions leave it: finding, picture, letters, fields, toggle on.
  void captured(TAVIFinding kind, const QList<std::pair<QString, float>>& values = {}) {
    auto& f = controller->finding(kind);
    if (!f) f.emplace();
    for (const TAVIFindingPicture& p : TAVIFindingTable::pictures(kind)) {
      f->setImage(tavitest::testPicture(300, 200), p.imageName);
      controller->imageView(p.view)->setImage(f->imageWithName(p.imageName));
      controller->imageView(p.view)->setOrientationStrings(kFindingLetters);
    }
    for (const auto& [name, value] : values) f->setParameterNumber(value, name);
    for (const auto& [c, t] : TAVISavedState::fieldTexts(kind, *f))
      controller->setControlText(c, t);
    for (TAVIButton b : TAVIFindingTable::buttons(kind)) controller->button(b)->setChecked(true);
    controller->updateFindingViewsPopUpButton();
  }
};

TEST_F(TAVISRWindowControllerTest, ChoosingTheMenuItemAgainBringsTheOneWindowForward) {
  TAVISRPlugin plugin;
  plugin.setViewerController(viewer);
  EXPECT_EQ(plugin.filterImage("TAVI Report"), 0);
  QMainWindow* first = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (TAVIStructuredReportWindowController::controllerOfWindow(w))
      first = qobject_cast<QMainWindow*>(w);
  ASSERT_NE(first, nullptr);
  controller = qobject_cast<TAVISRWindowController*>(
      TAVIStructuredReportWindowController::controllerOfWindow(first));
  ASSERT_NE(controller, nullptr);
  // The plug-in's title, then the patient and the study date.
  EXPECT_TRUE(first->windowTitle().startsWith("TAVI Report")) << first->windowTitle().toStdString();
  // The first page is shown with its item chosen.
  EXPECT_EQ(pages().currentIndex(), 0);
  EXPECT_EQ(controller->shownFindingView(), controller->findingView(TAVIFinding::AscendingAorta));

  EXPECT_EQ(plugin.filterImage("TAVI Report"), 0);
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (TAVIStructuredReportWindowController::controllerOfWindow(w) && !w->isHidden()) ++windows;
  EXPECT_EQ(windows, 1);
}

TEST_F(TAVISRWindowControllerTest, StepsWrapAndSkipSeparatorsAndMarksFollowTheFindings) {
  open();
  const int last = pages().count() - 1;
  struct Step {
    int from;
    int step;
    QString page;
  };
  const QList<Step> steps{
      {last, 1, "ascendingAortaFindingView"},
      {0, -1, "optimalProjectionAngleFindingView"},
      // The separator before the iliac page is passed over both ways.
      {pages().findData(TAVIFindingTable::pageAction(TAVIFinding::AbdominalAorta)), 1,
       "iliacArteriesFindingView"},
      {pages().findData(TAVIFindingTable::pageAction(TAVIFinding::IliacArteries)), -1,
       "abdominalAortaFindingView"},
  };
  for (const Step& s : steps) {
    pages().setCurrentIndex(s.from);
    controller->changeFindingViewInDirection(s.step);
    EXPECT_EQ(controller->shownFindingView()->objectName(), s.page) << s.from << " " << s.step;
  }

  // One mark however often the finding is captured; switching the toggle off removes it.
  captured(TAVIFinding::AscendingAorta, {{"parameter", 2.5f}});
  captured(TAVIFinding::AscendingAorta, {{"parameter", 2.5f}});
  EXPECT_EQ(itemTitle(TAVIFinding::AscendingAorta), "Ascending Aorta" + kMark);
  controller->button(TAVIButton::AscendingAorta)->click();
  EXPECT_EQ(itemTitle(TAVIFinding::AscendingAorta), "Ascending Aorta");
  EXPECT_FALSE(controller->finding(TAVIFinding::AscendingAorta));
  EXPECT_EQ(text(TAVIControl::AscendingAortaTextField), "");
  EXPECT_TRUE(controller->imageView(TAVIImageView::AscendingAorta)->image().isNull());
  EXPECT_FALSE(controller->imageView(TAVIImageView::AscendingAorta)->orientationStrings());

  // The iliac page: both pictures and a tortuosity finding (a comment is enough).
  captured(TAVIFinding::IliacArteries);
  controller->button(TAVIButton::RightIliacArtery)->click();
  EXPECT_EQ(itemTitle(TAVIFinding::IliacArteries), "Iliac Arteries");
  captured(TAVIFinding::IliacArteries);
  EXPECT_EQ(itemTitle(TAVIFinding::IliacArteries), "Iliac Arteries");
  auto* comment =
      qobject_cast<QTextEdit*>(controller->control(TAVIControl::TortuosityCommentTextView));
  comment->setFocus();
  QTest::keyClicks(comment, "kinked");
  EXPECT_EQ(controller->finding(TAVIFinding::Tortuosity)->textWithName("comment"), "kinked");
  EXPECT_EQ(itemTitle(TAVIFinding::IliacArteries), "Iliac Arteries" + kMark);
}

// A page shown from code (the report's finding link, reopening) selects its pop-up item, so the
// steps go on from that page.
TEST_F(TAVISRWindowControllerTest, PopUpFollowsAPageShownFromCode) {
  open();
  struct Case {
    TAVIFinding page;
    TAVIFinding next;
  };
  const Case cases[] = {
      {TAVIFinding::ThoracicAorta, TAVIFinding::AbdominalAorta},
      {TAVIFinding::AbdominalAorta, TAVIFinding::IliacArteries},  // over the separator
      {TAVIFinding::OptimalProjectionAngle, TAVIFinding::AscendingAorta},
      {TAVIFinding::SinusOfValsalva, TAVIFinding::AorticValveAnnulus},
  };
  auto selected = [&] { return pages().currentData().toString(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(TAVIFindingTable::pageName(c.page).toStdString());
    controller->showPage(c.page);
    EXPECT_EQ(selected(), TAVIFindingTable::pageAction(c.page));
    controller->nextFindingView();
    EXPECT_EQ(controller->shownFindingView(), controller->findingView(c.next));
    EXPECT_EQ(selected(), TAVIFindingTable::pageAction(c.next));
  }
  // The page already shown takes its item back.
  pages().setCurrentIndex(0);
  controller->showPage(TAVIFinding::AorticValveAnnulus);
  EXPECT_EQ(selected(), TAVIFindingTable::pageAction(TAVIFinding::AorticValveAnnulus));
}

TEST_F(TAVISRWindowControllerTest, SwitchingOneIliacSideOffKeepsTheOtherAndTheEntries) {
  open();
  captured(TAVIFinding::IliacArteries,
           {{"min-diameter-left", 0.71f}, {"min-diameter-right", 0.65f}});
  auto* score = qobject_cast<QComboBox*>(
      controller->control(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton));
  score->setCurrentIndex(2);
  emit score->activated(2);
  auto* angle =
      qobject_cast<QLineEdit*>(controller->control(TAVIControl::LeftIliacArteryMaxAngleTextField));
  QTest::keyClicks(angle, "45");

  controller->button(TAVIButton::LeftIliacArtery)->click();
  const auto& iliac = controller->finding(TAVIFinding::IliacArteries);
  ASSERT_TRUE(iliac);
  EXPECT_FALSE(iliac->hasImage("image-left"));
  EXPECT_FALSE(iliac->numberWithName("min-diameter-left"));
  EXPECT_EQ(iliac->textWithName("score-left"), "Moderate");
  EXPECT_EQ(iliac->textWithName("angle-left"), "45");
  EXPECT_TRUE(iliac->hasImage("image-right"));
  EXPECT_EQ(iliac->numberWithName("min-diameter-right"), 0.65f);
  // The side's entries stay where the user made them; its measurement goes.
  EXPECT_EQ(text(TAVIControl::LeftIliacArteryMaxAngleTextField), "45");
  EXPECT_EQ(text(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton), "Moderate");
  EXPECT_EQ(text(TAVIControl::LeftIliacArteryMinDiameterTextField), "");
  EXPECT_NE(text(TAVIControl::RightIliacArteryMinDiameterTextField), "");
}

// What a finding's fields show is what the report prints and the saved state keeps. A
// measurement field shows its capture whatever is typed over it, and nothing where nothing was
// captured; its value can still be selected and copied. A maximum angle is the user's own entry:
// shown, kept and printed as typed, its side captured or not.
TEST_F(TAVISRWindowControllerTest, TypedValuesAreShownPrintedAndKeptAlike) {
  open();
  captured(TAVIFinding::SinoTubularJunction, {{"parameter", 1.475f}});
  captured(TAVIFinding::AorticValveAnnulus, {{"width", 2.62f}, {"height", 2.14f}, {"area", 4.4f}});
  captured(TAVIFinding::IliacArteries, {{"min-diameter-left", 0.71f}});
  controller->button(TAVIButton::RightIliacArtery)->click();  // only the left side captured
  struct Case {
    const char* what;
    TAVIControl field;
    QString typed;
    QString shown;        // by the window afterwards
    bool printed;         // whether the report prints what is shown
    QStringList savedAt;  // the saved state's entry (and the finding's parameter)
    QVariant saved;       // invalid: nothing kept there
  };
  const Case cases[] = {
      {"typed over a captured diameter",
       TAVIControl::SinoTubularJunctionTextField,
       "2.813 cm",
       "1.475 cm",
       true,
       {"SinoTubularJunctionFinding", "parameters", "parameter"},
       double(1.475f)},
      {"typed over a captured area",
       TAVIControl::AorticValveAnnulusAreaTextField,
       "9.137",
       "4.400 cm²",
       true,
       {"AorticValveAnnulusFinding", "parameters", "area"},
       double(4.4f)},
      {"typed with nothing captured",
       TAVIControl::AscendingAortaTextField,
       "3.127 cm",
       "",
       false,
       {"AscendingAortaFinding"},
       QVariant()},
      {"an angle typed with nothing captured",
       TAVIControl::OptimalProjectionAngleSITextField,
       "31.7°",
       "",
       false,
       {"OptimalProjectionAngleFinding"},
       QVariant()},
      {"a maximum angle of a captured side",
       TAVIControl::LeftIliacArteryMaxAngleTextField,
       "73° kink",
       "73° kink",
       true,
       {"LeftIliacArteryMaxAngle"},
       QString("73° kink")},
      {"a maximum angle of a side not captured",
       TAVIControl::RightIliacArteryMaxAngleTextField,
       "58° bend",
       "58° bend",
       true,
       {"RightIliacArteryMaxAngle"},
       QString("58° bend")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* field = qobject_cast<QLineEdit*>(controller->control(c.field));
    ASSERT_NE(field, nullptr);
    const QString before = field->text();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (!before.isEmpty()) {
      QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
      EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
    }
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Tab);
  }

  const QString pdf = tavitest::uniqueFolder("typed") + "/report.pdf";
  ASSERT_TRUE(writePDFReport(controller->taviReport(), pdf));
  QString printed;
  ASSERT_TRUE(reporttesting::pdfText(pdf, &printed));
  const QVariantMap saved = controller->dictionaryRepresentation().value();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text(c.field), c.shown);
    if (!c.shown.isEmpty()) {
      EXPECT_EQ(printed.contains(c.shown), c.printed) << printed.toStdString();
    }
    if (c.typed != c.shown) {
      EXPECT_FALSE(printed.contains(c.typed)) << printed.toStdString();
    }
    QVariant kept = saved;
    for (const QString& key : c.savedAt) kept = kept.toMap().value(key);
    EXPECT_EQ(kept, c.saved);
  }
}

// Every field the user fills, with no picture captured anywhere: the report prints it, the saved
// state keeps it (under its own key, or in its finding), and the window shows it again when it
// opens once more.
TEST_F(TAVISRWindowControllerTest, EveryEntryWithoutAPictureIsPrintedSavedAndShownAgain) {
  struct Case {
    TAVIControl control;
    QString entered;  // typed, or the English title chosen
    QString printed;
    QStringList savedAt;  // the saved state's keys down to the text
  };
  using C = TAVIControl;
  const Case cases[] = {
      {C::ThoracicAortaTextView,
       "arch calcified",
       "arch calcified",
       {"ThoracicAortaFindingComment"}},
      {C::AbdominalAortaTextView,
       "mural thrombus",
       "mural thrombus",
       {"AbdominalAortaFindingComment"}},
      {C::AorticValveCalcificationsPopUpButton,
       "Severe",
       "Severe",
       {"AorticValveFindingCalcificationsScore"}},
      {C::AorticValveNumberOfCuspsPopUpButton,
       "Bicuspid",
       "Bicuspid",
       {"AorticValveFindingNumberOfCusps"}},
      {C::LeftIliacArteryTortuosityScorePopUpButton,
       "Moderate",
       "Moderate",
       {"LeftIliacArteryTortuosityScore"}},
      {C::RightIliacArteryTortuosityScorePopUpButton,
       "Low",
       "Low",
       {"RightIliacArteryTortuosityScore"}},
      {C::LeftIliacArteryMaxAngleTextField,
       "47 deg left",
       "47 deg left",
       {"LeftIliacArteryMaxAngle"}},
      {C::RightIliacArteryMaxAngleTextField,
       "63 deg right",
       "63 deg right",
       {"RightIliacArteryMaxAngle"}},
      {C::TortuosityCommentTextView,
       "kinked bifurcation",
       "kinked bifurcation",
       {"TortuosityFinding", "parameters", "comment"}},
  };
  open();
  for (const Case& c : cases) {
    QWidget* w = controller->control(c.control);
    if (auto* popUp = qobject_cast<QComboBox*>(w)) {
      const int item = popUp->findData(c.entered);
      ASSERT_GE(item, 0) << c.entered.toStdString();
      popUp->setCurrentIndex(item);
      emit popUp->activated(item);
    } else {
      w->setFocus();
      QTest::keyClicks(w, c.entered);
    }
  }
  const QString pdf = tavitest::uniqueFolder("entries") + "/report.pdf";
  ASSERT_TRUE(writePDFReport(controller->taviReport(), pdf));
  QString printed;
  ASSERT_TRUE(reporttesting::pdfText(pdf, &printed));
  closeWindow();
  ASSERT_EQ(savedStates(), 1);
  const tavi::ReportStateStore store(TAVISavedState::kDICOMSRSeriesID,
                                     TAVISavedState::DICOMSRSeriesDescription());
  const QVariantMap saved = store.read(store.latest(study), study).value().toMap();

  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(TAVIFindingTable::objectName(c.control).toStdString());
    EXPECT_TRUE(printed.contains(c.printed)) << printed.toStdString();
    QVariant kept = saved;
    for (const QString& key : c.savedAt) kept = kept.toMap().value(key);
    EXPECT_EQ(kept, QVariant(c.entered));
    EXPECT_EQ(text(c.control), c.entered);
  }
  // Nothing was captured: every toggle is off, and no picture is printed.
  for (int b = 0; b < kTAVIButtonCount; ++b)
    EXPECT_FALSE(controller->button(TAVIButton(b))->isChecked()) << b;
  EXPECT_FALSE(printed.contains("Ascending Aorta"));
}

// Capturing the tortuosity picture again (its toggle goes off) takes the picture, not the typed
// comment: the page, the report, the saved state and the reopened window all keep the comment.
// Without a comment, nothing of the finding is left.
TEST_F(TAVISRWindowControllerTest, TortuosityCommentOutlivesItsPictureThroughReportSaveAndReopen) {
  const QString typed = "kinked at the bifurcation";
  auto comment = [this] {
    return qobject_cast<QTextEdit*>(controller->control(TAVIControl::TortuosityCommentTextView));
  };
  open();
  captured(TAVIFinding::Tortuosity);
  comment()->setFocus();
  QTest::keyClicks(comment(), typed);
  controller->button(TAVIButton::Tortuosity)->click();
  EXPECT_FALSE(controller->button(TAVIButton::Tortuosity)->isChecked());
  EXPECT_TRUE(controller->imageView(TAVIImageView::Tortuosity)->image().isNull());
  EXPECT_EQ(text(TAVIControl::TortuosityCommentTextView), typed);

  const QString pdf = tavitest::uniqueFolder("tortuosity") + "/report.pdf";
  ASSERT_TRUE(writePDFReport(controller->taviReport(), pdf));
  QString printed;
  ASSERT_TRUE(reporttesting::pdfText(pdf, &printed));
  EXPECT_TRUE(printed.contains(typed)) << printed.toStdString();
  EXPECT_TRUE(controller->taviReport()->section(TAVIButton::Tortuosity).imagePath.isEmpty());
  closeWindow();

  const tavi::ReportStateStore store(TAVISavedState::kDICOMSRSeriesID,
                                     TAVISavedState::DICOMSRSeriesDescription());
  const QVariantMap saved = store.read(store.latest(study), study).value().toMap();
  const QVariantMap entry = saved.value("TortuosityFinding").toMap();
  EXPECT_EQ(entry.value("parameters").toMap().value("comment"), QVariant(typed));
  EXPECT_TRUE(entry.value("images").toMap().isEmpty());

  open();
  EXPECT_EQ(text(TAVIControl::TortuosityCommentTextView), typed);
  EXPECT_FALSE(controller->button(TAVIButton::Tortuosity)->isChecked());
  EXPECT_TRUE(controller->imageView(TAVIImageView::Tortuosity)->image().isNull());
  controller->fillReport();
  EXPECT_EQ(reported(TAVIButton::Tortuosity, "tortuosity_comment"), typed);

  // A picture without a comment: switched off, the finding goes whole.
  comment()->clear();
  captured(TAVIFinding::Tortuosity);
  controller->button(TAVIButton::Tortuosity)->click();
  EXPECT_FALSE(controller->finding(TAVIFinding::Tortuosity));
  EXPECT_FALSE(controller->dictionaryRepresentation().value().contains("TortuosityFinding"));
}

// The grade words agree with the noun they qualify, in the window and in the report: in French
// the calcifications are plural ("Modérées"), the tortuosity singular ("Modérée"). English words
// are the titles themselves, for both nouns.
TEST_F(TAVISRWindowControllerTest, GradeWordsAgreeWithTheirNoun) {
  struct Case {
    const char* language;
    QStringList calcifications;  // None, Mild, Moderate, Severe
    QStringList tortuosity;      // None, Low, Moderate, Severe
  };
  const Case cases[] = {
      {"fr",
       {"Aucune", "Légères", "Modérées", "Sévères"},
       {"Aucune", "Faible", "Modérée", "Sévère"}},
      {"en", {"None", "Mild", "Moderate", "Severe"}, {"None", "Low", "Moderate", "Severe"}},
  };
  const QStringList calcificationTitles{"None", "Mild", "Moderate", "Severe"};
  const QStringList tortuosityTitles{"None", "Low", "Moderate", "Severe"};
  auto items = [this](TAVIControl c) {
    auto* popUp = qobject_cast<QComboBox*>(controller->control(c));
    QStringList shown;
    for (int i = 0; popUp && i < popUp->count(); ++i) shown << popUp->itemText(i);
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The window in that language, and reports in it.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
    n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", c.language);
    open();
    EXPECT_EQ(items(TAVIControl::AorticValveCalcificationsPopUpButton), c.calcifications);
    EXPECT_EQ(items(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton), c.tortuosity);
    for (int i = 0; i < 4; ++i) {
      controller->setControlText(TAVIControl::AorticValveCalcificationsPopUpButton,
                                 calcificationTitles[i]);
      controller->setControlText(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton,
                                 tortuosityTitles[i]);
      controller->fillReport();
      EXPECT_EQ(reported(TAVIButton::AorticValve, "aortic_valve_score"), c.calcifications[i]);
      EXPECT_EQ(reported(TAVIButton::LeftIliacArtery, "left_iliac_artery_tortuosity_score"),
                c.tortuosity[i]);
    }
    closeWindow();
  }
}

TEST_F(TAVISRWindowControllerTest, PagesSizeTheWindowAndATallOneScrollsFromItsTop) {
  open();
  QMainWindow* w = controller->window();
  QScrollArea* scroll = controller->findingScrollView();
  const int freeHeight = w->screen()->availableGeometry().height();

  // A wide page, then a narrow one: the window narrows by the difference, edges kept.
  controller->showPage(TAVIFinding::IliacArteries);
  QCoreApplication::processEvents();
  const QRect wide = w->geometry();
  const int wideBox = controller->findingBox()->width();
  controller->showPage(TAVIFinding::OptimalProjectionAngle);
  QCoreApplication::processEvents();
  const QRect narrow = w->geometry();
  EXPECT_EQ(wide.width() - narrow.width(), wideBox - controller->findingBox()->width());
  EXPECT_EQ(controller->findingBox()->width(),
            controller->findingView(TAVIFinding::OptimalProjectionAngle)->width());
  EXPECT_EQ(narrow.topLeft(), wide.topLeft());
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);

  // Showing the page shown changes nothing.
  controller->showPage(TAVIFinding::OptimalProjectionAngle);
  EXPECT_EQ(w->geometry(), narrow);

  // A page taller than the screen allows: a scroller, a bezel, its top in view, the window no
  // higher than the free height.
  QWidget* tall = controller->findingView(TAVIFinding::ThoracicAorta);
  tall->resize(tall->width(), freeHeight + 300);
  controller->showPage(TAVIFinding::ThoracicAorta);
  QCoreApplication::processEvents();
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_NE(scroll->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
  EXPECT_LE(w->frameGeometry().height(), freeHeight);
  // The pages not shown stay alive with their contents.
  EXPECT_NE(controller->findingView(TAVIFinding::IliacArteries), nullptr);
}

TEST_F(TAVISRWindowControllerTest, FitsASmallScreenInEveryLanguageOnEveryPage) {
  const QList<TAVIFinding> pages = TAVIFindingTable::pages();
  ASSERT_NO_FATAL_FAILURE(fitsSmallScreen([&](int state) {
    if (state >= pages.size()) return false;
    controller->showPage(pages[state]);
    return true;
  }));
}

std::string str(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// Where the window goes for a page: the page area takes the page, or the room the screen leaves
// with a scroller; the window keeps its left and top edges unless its frame (the window
// manager's title bar and borders around its inside) would leave the screen's free area.
TEST(TAVIWindowFit, PagesOfEveryWidthKeepTheFrameInsideTheScreen) {
  // The window's inside around its page area: the navigation, the conclusion, the margins.
  const QSize chrome(20, 180);
  const int scroller = 15, bezel = 4;
  const QRect panelled(0, 28, 1600, 972);  // 1600 x 1000 with a panel at the top
  struct Case {
    const char* name;
    QRect available;
    QMargins frame;
    QPoint at;  // the window's inside, top left
    QSize box;  // the page area before
    QSize page;
    QSize expectedBox;
    bool vertical, horizontal;
    QPoint expectedAt;
  };
  const Case cases[] = {
      {"iliac page near the right edge: moved left", panelled, QMargins(1, 24, 1, 1),
       QPoint(500, 80), QSize(520, 520), QSize(1280, 520), QSize(1280, 520), false, false,
       QPoint(299, 80)},
      {"title bar above the screen top: moved down by it", panelled, QMargins(1, 20, 1, 1),
       QPoint(600, 28), QSize(520, 520), QSize(520, 520), QSize(520, 520), false, false,
       QPoint(600, 48)},
      {"iliac page wider than a 1280 screen: scrolls sideways", QRect(0, 0, 1280, 984),
       QMargins(4, 28, 4, 4), QPoint(200, 100), QSize(520, 520), QSize(1280, 520), QSize(1252, 539),
       false, true, QPoint(4, 100)},
      {"tall page, no window manager: as high as the screen", QRect(0, 0, 1024, 768), QMargins(),
       QPoint(0, 0), QSize(520, 520), QSize(520, 1000), QSize(539, 588), true, false, QPoint(0, 0)},
      {"tiny screen: both ways, at its top left", QRect(0, 0, 800, 600), QMargins(2, 2, 2, 2),
       QPoint(50, 50), QSize(520, 520), QSize(1280, 520), QSize(776, 416), true, true,
       QPoint(2, 2)},
      {"back to a narrow page: edges kept", panelled, QMargins(1, 24, 1, 1), QPoint(299, 80),
       QSize(1280, 520), QSize(520, 520), QSize(520, 520), false, false, QPoint(299, 80)},
      {"no screen: nothing bounds it", QRect(), QMargins(), QPoint(-50, -30), QSize(520, 520),
       QSize(1280, 520), QSize(1280, 520), false, false, QPoint(-50, -30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TAVISRWindowController::PageFit fit = TAVISRWindowController::fitPage(
        QRect(c.at, c.box + chrome), c.frame, c.box, c.page, c.available, scroller, bezel);
    EXPECT_EQ(fit.box, c.expectedBox);
    EXPECT_EQ(fit.scrollsVertically, c.vertical);
    EXPECT_EQ(fit.scrollsHorizontally, c.horizontal);
    EXPECT_EQ(fit.geometry, QRect(c.expectedAt, c.expectedBox + chrome)) << str(fit.geometry);
    if (!c.available.isEmpty()) {
      EXPECT_TRUE(c.available.contains(fit.geometry.marginsAdded(c.frame)));
    }
  }
}

// A window manager that frames the window only once it is shown (no frame before), on the
// screen's free area.
class FramedWindowController : public TAVISRWindowController {
 public:
  QRect area;
  QMargins margins;

 protected:
  QRect availableScreenArea() const override { return area; }
  QMargins windowFrameMargins() const override {
    return findingBox() && findingBox()->window()->isVisible() ? margins : QMargins();
  }
};

TEST_F(TAVISRWindowControllerTest, FramedWindowStaysOnTheScreenOnEveryPage) {
  auto* framed = new FramedWindowController();
  // The test screen is narrower than the iliac page; a title bar higher than the window system's.
  framed->area = viewer->screen()->availableGeometry();
  framed->margins = QMargins(4, 30, 4, 4);
  viewer->setGeometry(QRect(framed->area.topLeft(), QSize(200, framed->area.height() - 60)));
  controller = framed;
  framed->setViewerController(viewer);
  framed->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(framed->window()));
  QCoreApplication::processEvents();
  QMainWindow* w = framed->window();
  auto frame = [&] { return w->geometry().marginsAdded(framed->margins); };
  EXPECT_TRUE(framed->area.contains(frame())) << "first opening: " << str(frame());

  QScrollArea* scroll = framed->findingScrollView();
  for (TAVIFinding page : TAVIFindingTable::pages()) {
    framed->showPage(page);
    QCoreApplication::processEvents();
    SCOPED_TRACE(TAVIFindingTable::pageName(page).toStdString());
    EXPECT_TRUE(framed->area.contains(frame())) << str(frame());
    const bool wide = page == TAVIFinding::IliacArteries;
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(),
              wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
  }
}

TEST_F(TAVISRWindowControllerTest, TheWindowOpensBesideTheViewerAndComesBackWhereItWasLeft) {
  // The viewer on the left of the screen: the report window opens on its right, not over it.
  const QRect available = viewer->screen()->availableGeometry();
  viewer->setGeometry(QRect(available.topLeft(), QSize(200, available.height() - 60)));
  open();
  QMainWindow* w = controller->window();
  const QRect v = viewer->frameGeometry();
  const QRect f = w->frameGeometry();
  if (available.right() - v.right() >= f.width())
    EXPECT_FALSE(f.intersects(v));
  else
    EXPECT_GT(f.left(), v.left());  // on its right, as far as the screen allows
  EXPECT_TRUE(available.contains(f));

  // Moved by the user (inside the screen): back at the same place at every opening.
  // (Below the height of a title bar: Qt keeps a restored title bar on the screen.)
  w->move(available.topLeft() +
          QPoint(std::min(230, available.width() - w->frameGeometry().width()), 57));
  const QRect left = w->geometry();
  for (int i = 0; i < 3; ++i) {
    closeWindow();
    w = open()->window();
    EXPECT_EQ(w->geometry(), left) << "opening " << i;
  }

  // A kept size too small for the first page (kept from another page, or another screen): the
  // window takes the size its page needs again, at the kept place.
  w->resize(220, 160);
  closeWindow();
  w = open()->window();
  EXPECT_EQ(w->geometry().topLeft(), left.topLeft());
  EXPECT_GE(w->width(), w->sizeHint().width());
  EXPECT_GE(w->height(), std::min(w->sizeHint().height(), available.height()));
  EXPECT_GE(controller->findingScrollView()->width(), controller->findingBox()->width());
}

TEST_F(TAVISRWindowControllerTest, ChoiceTitlesAreTranslatedForTheReportAndUnknownOnesGiveNothing) {
  open();
  // Every choice pop-up lists the titles of its entry's list, in the table's order (the first
  // is the one shown before any choice).
  for (const TAVISection& section : TAVIFindingTable::sections())
    for (const TAVIEntry& entry : section.entries) {
      SCOPED_TRACE(TAVIFindingTable::objectName(entry.control).toStdString());
      auto* popUp = qobject_cast<QComboBox*>(controller->control(entry.control));
      QStringList titles;
      for (int i = 0; popUp && i < popUp->count(); ++i) titles << popUp->itemData(i).toString();
      EXPECT_EQ(titles, TAVIFindingTable::choiceTitles(entry.words));
    }
  struct Case {
    const char* language;
    QString title;
    QString score;
  };
  const QList<Case> cases{{"fr", "Moderate", "Modérée"},
                          {"fr", "moderate", ""},
                          {"fr", "", ""},
                          // No translation folder: the plug-in's own texts.
                          {"de", "Moderate", "Moderate"}};
  // The open report's language (a switch in its window).
  for (const Case& c : cases) {
    controller->setReportLanguage(QString::fromLatin1(c.language));
    EXPECT_EQ(controller->localizedTortuosityScore(c.title), c.score)
        << c.language << " " << c.title.toStdString();
  }
  controller->setReportLanguage("fr");
  EXPECT_EQ(controller->localizedNumberOfCusps("Bicuspid"), "Bicuspide");

  // A stored title no item has selects nothing and is logged.
  controller->setControlText(TAVIControl::AorticValveNumberOfCuspsPopUpButton, "Quadricuspid");
  EXPECT_EQ(text(TAVIControl::AorticValveNumberOfCuspsPopUpButton), "");
  EXPECT_TRUE(logged("Quadricuspid"));
}

// The tortuosity section has no display flag: its picture goes to the report only when one was
// captured, so with nothing recorded the report leaves the section out, and a comment alone comes
// without a blank picture.
TEST_F(TAVISRWindowControllerTest, TortuosityPictureReachesTheReportOnlyWhenCaptured) {
  open();
  auto* comment =
      qobject_cast<QTextEdit*>(controller->control(TAVIControl::TortuosityCommentTextView));
  struct Case {
    const char* recorded;
    bool picture;
    bool wiped;  // a comment typed, then wiped out
    QString comment;
  };
  const Case cases[] = {
      {"nothing", false, false, ""},
      {"a comment typed and wiped", false, true, ""},
      {"a comment", false, false, "kinked"},
      {"a picture", true, false, ""},
      {"a picture and a comment", true, false, "kinked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    controller->reset();
    if (c.picture) captured(TAVIFinding::Tortuosity);
    if (c.wiped) comment->setPlainText("kinked");
    comment->setPlainText(c.comment);
    controller->fillReport();
    const TAVISRReport& r = *controller->taviReport();
    EXPECT_EQ(r.section(TAVIButton::Tortuosity).imagePath.isEmpty(), !c.picture);
    EXPECT_EQ(reported(TAVIButton::Tortuosity, "tortuosity_comment"), c.comment);
    const QVariantMap content = controller->taviReport()->contentDictionnary();
    EXPECT_EQ(content.contains("tortuosity_img_path"), c.picture);
    EXPECT_EQ(content.value("tortuosity_comment_class").toString(),
              c.comment.isEmpty() ? TAVISRReport::hiddenClass() : QString());
  }
}

TEST_F(TAVISRWindowControllerTest, ClosingSavesTheStateAndReopeningUnchangedWritesNoSR) {
  open();
  captured(TAVIFinding::AorticValveAnnulus, {{"width", 2.62f}, {"height", 2.14f}, {"area", 4.4f}});
  captured(TAVIFinding::AorticValve);
  controller->setControlText(TAVIControl::AorticValveCalcificationsPopUpButton, "Severe");
  controller->setControlText(TAVIControl::AorticValveNumberOfCuspsPopUpButton, "Bicuspid");
  captured(TAVIFinding::ThoracicAorta, {{"min-diameter", 2.2f}});
  controller->setControlText(TAVIControl::ThoracicAortaTextView, "Calcified arch");
  // A tortuosity comment without a picture.
  auto* comment =
      qobject_cast<QTextEdit*>(controller->control(TAVIControl::TortuosityCommentTextView));
  comment->setFocus();
  QTest::keyClicks(comment, "mild");
  controller->imageView(TAVIImageView::AorticValveAnnulus)
      ->setTransformFromDictionary({{"transformTranslateX", -40.0}, {"transformScale", 2.0}});
  controller->conclusionTextView()->setPlainText("Suitable for TAVI.");
  closeWindow();
  ASSERT_EQ(savedStates(), 1);

  open();
  EXPECT_TRUE(controller->finding(TAVIFinding::AorticValveAnnulus));
  EXPECT_EQ(text(TAVIControl::AorticValveAnnulusWidthTextField), "2.620 cm");
  EXPECT_EQ(shown(TAVIControl::AorticValveCalcificationsPopUpButton), "Severe");
  EXPECT_EQ(text(TAVIControl::AorticValveNumberOfCuspsPopUpButton), "Bicuspid");
  EXPECT_EQ(text(TAVIControl::ThoracicAortaTextView), "Calcified arch");
  EXPECT_EQ(text(TAVIControl::TortuosityCommentTextView), "mild");
  EXPECT_TRUE(controller->button(TAVIButton::AorticValveAnnulus)->isChecked());
  EXPECT_FALSE(controller->button(TAVIButton::Tortuosity)->isChecked());
  EXPECT_FALSE(controller->button(TAVIButton::AscendingAorta)->isChecked());
  EXPECT_EQ(controller->imageView(TAVIImageView::AorticValveAnnulus)->transform().scale(), 2.0f);
  EXPECT_EQ(controller->imageView(TAVIImageView::AorticValveAnnulus)->orientationStrings(),
            kFindingLetters);
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "Suitable for TAVI.");
  EXPECT_EQ(itemTitle(TAVIFinding::AorticValveAnnulus), "Aortic Valve Annulus" + kMark);
  EXPECT_EQ(itemTitle(TAVIFinding::AscendingAorta), "Ascending Aorta");
  closeWindow();
  EXPECT_EQ(savedStates(), 1);
}

// A state of the earlier layout, the valve's choices under their own keys alone: opened and
// closed unchanged it stores nothing; the valve's capture taken out and taken again, "Severe"
// and "Bicuspid" stay in the window, the report and the saved state.
TEST_F(TAVISRWindowControllerTest, AnEarlierStateKeepsItsValveChoicesThroughARecapture) {
  const tavi::ReportStateStore store(TAVISavedState::kDICOMSRSeriesID,
                                     TAVISavedState::DICOMSRSeriesDescription());
  const QVariantMap earlier{
      {"AorticValveFinding",
       QVariantMap{
           {"images", QVariantMap{{"image", tavitest::jpegBytes(tavitest::testPicture(300, 200))}}},
           {"parameters", QVariantMap()}}},
      {"AorticValveFindingCalcificationsScore", "Severe"},
      {"AorticValveFindingNumberOfCusps", "Bicuspid"},
      {"AorticValveImageViewTransform",
       QVariantMap{
           {"transformTranslateX", -20.0}, {"transformTranslateY", 0.0}, {"transformScale", 1.5}}},
      {"Conclusion", "Planned."}};
  ASSERT_TRUE(store.write(earlier, study));
  const int before = savedStates();
  open();
  closeWindow();
  EXPECT_EQ(savedStates(), before);

  open();
  EXPECT_TRUE(controller->button(TAVIButton::AorticValve)->isChecked());
  controller->button(TAVIButton::AorticValve)->click();
  EXPECT_TRUE(controller->imageView(TAVIImageView::AorticValve)->image().isNull());
  EXPECT_EQ(text(TAVIControl::AorticValveCalcificationsPopUpButton), "Severe");
  EXPECT_EQ(text(TAVIControl::AorticValveNumberOfCuspsPopUpButton), "Bicuspid");
  EXPECT_EQ(itemTitle(TAVIFinding::AorticValve), "Aortic Valve" + kMark);
  captured(TAVIFinding::AorticValve);
  const QString pdf = tavitest::uniqueFolder("earlier") + "/report.pdf";
  ASSERT_TRUE(writePDFReport(controller->taviReport(), pdf));
  QString printed;
  ASSERT_TRUE(reporttesting::pdfText(pdf, &printed));
  for (const char* choice : {"Severe", "Bicuspid"})
    EXPECT_TRUE(printed.contains(choice)) << printed.toStdString();
  closeWindow();
  ASSERT_EQ(savedStates(), before + 1);
  const QVariantMap saved = store.read(store.latest(study), study).value().toMap();
  EXPECT_EQ(saved.value("AorticValveFindingCalcificationsScore"), QVariant("Severe"));
  EXPECT_EQ(saved.value("AorticValveFindingNumberOfCusps"), QVariant("Bicuspid"));

  open();
  EXPECT_EQ(text(TAVIControl::AorticValveCalcificationsPopUpButton), "Severe");
  EXPECT_EQ(text(TAVIControl::AorticValveNumberOfCuspsPopUpButton), "Bicuspid");
}

// A state read in part: told once, never saved over without an edit, and on an edit what was
// not read goes back as it was stored. One that cannot be true is refused for the older one.
TEST_F(TAVISRWindowControllerTest, AStateReadInPartIsToldAndNeitherOverwrittenNorLost) {
  const tavi::ReportStateStore store(TAVISavedState::kDICOMSRSeriesID,
                                     TAVISavedState::DICOMSRSeriesDescription());
  const QVariantMap good = savedGoodState(store);
  auto with = [&](const QString& key, const QVariant& value) {
    QVariantMap state = good;
    state.insert(key, value);
    return state;
  };
  QVariantMap finding = good.value("ThoracicAortaFinding").toMap();
  QVariantMap parameters = finding.value("parameters").toMap();
  parameters.insert("min-diameter", QStringLiteral("2.2 cm"));
  finding.insert("parameters", parameters);
  struct Case {
    const char* name;
    QVariantMap state;
    const char* told;
    std::function<void(const QVariantMap& saved)> writtenBack;
  } cases[] = {
      {"a conclusion that is no text", with("Conclusion", 42), "\"Conclusion\"",
       [](const QVariantMap& saved) {
         EXPECT_EQ(saved.value("Conclusion"), QVariant(qint64(42)));
       }},
      {"a comment that is no text", with("ThoracicAortaFindingComment", QVariantList{1}),
       "\"ThoracicAortaFindingComment\"",
       [](const QVariantMap& saved) {
         EXPECT_EQ(saved.value("ThoracicAortaFindingComment").toList().size(), 1);
       }},
      {"a measurement that is no number", with("ThoracicAortaFinding", finding), "min-diameter",
       [](const QVariantMap& saved) {
         EXPECT_EQ(saved.value("ThoracicAortaFinding")
                       .toMap()
                       .value("parameters")
                       .toMap()
                       .value("min-diameter"),
                   QVariant(QStringLiteral("2.2 cm")));
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(store.write(test.state, study));
    QVariantMap saved;
    ASSERT_NO_FATAL_FAILURE(readInPartThenEdited(
        store, {test.told}, {},
        [&] {
          auto* comment =
              qobject_cast<QTextEdit*>(controller->control(TAVIControl::TortuosityCommentTextView));
          comment->setFocus();
          QTest::keyClicks(comment, "mild");
        },
        &saved));
    test.writtenBack(saved);
  }

  // A transform that is not a number cannot be true: refused, and the older state shown.
  QVariantMap transform = good.value("ThoracicAortaImageViewTransform").toMap();
  transform.insert("transformScale", std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(store.write(good, study));
  ASSERT_TRUE(store.write(with("ThoracicAortaImageViewTransform", transform), study));
  const int before = savedStates();
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  open();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report could not be read.");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "Suitable for TAVI.");
  EXPECT_EQ(text(TAVIControl::ThoracicAortaTextView), "Calcified arch");
  closeWindow();
  EXPECT_EQ(savedStates(), before);

  // A whole state dated later than now: told and offered, shown when taken.
  TearDown();
  SetUp();
  ASSERT_NO_FATAL_FAILURE(laterDatedStateOffered(
      store, good, with("Conclusion", QStringLiteral("From a clock ahead.")), [&](bool later) {
        EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
                  later ? "From a clock ahead." : "Suitable for TAVI.");
        EXPECT_EQ(text(TAVIControl::ThoracicAortaTextView), "Calcified arch");
      }));
}

TEST_F(TAVISRWindowControllerTest, AStoredConclusionIsShownBoundedAndWithoutDirectionControls) {
  const tavi::ReportStateStore store(TAVISavedState::kDICOMSRSeriesID,
                                     TAVISavedState::DICOMSRSeriesDescription());
  const QVariantMap good = savedGoodState(store);
  ASSERT_NO_FATAL_FAILURE(storedConclusionPayloads(
      store, TAVISavedState::kDICOMSRSeriesID, TAVISavedState::DICOMSRSeriesDescription(), good,
      QStringLiteral("Conclusion"), kit::kMaximumShownTextLength, [&] {
        controller->setControlText(TAVIControl::ThoracicAortaTextView, "Calcified arch, edited");
      }));
}

TEST_F(TAVISRWindowControllerTest, AKeyStoredTwiceIsReadWithItsFirstValueAndTold) {
  const tavi::ReportStateStore store(TAVISavedState::kDICOMSRSeriesID,
                                     TAVISavedState::DICOMSRSeriesDescription());
  const QVariantMap good = savedGoodState(store);
  ASSERT_NO_FATAL_FAILURE(storedKeyTwice(
      store, TAVISavedState::kDICOMSRSeriesID, TAVISavedState::DICOMSRSeriesDescription(), good,
      QStringLiteral("Conclusion"), "<string>Not suitable.</string>",
      [&] { EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "Suitable for TAVI."); }));
}

// The program itself on a state with a 1 MB conclusion: the report window reads it (cut for the
// window, which the alert says) within a generous deadline, and a quit signal while the alert
// is up is answered at once, without a new saved state.
TEST_F(TAVISRWindowControllerTest, TheProgramOpensAStateWithA1MBConclusionAndAnswersAQuit) {
  const tavi::ReportStateStore store(TAVISavedState::kDICOMSRSeriesID,
                                     TAVISavedState::DICOMSRSeriesDescription());
  QString huge;
  while (huge.size() < 1024 * 1024) huge += QStringLiteral("Suitable for TAVI. ");
  hosttesting::RunningProgram program;
  ASSERT_TRUE(program.fill([&](DicomStudy* study) {
    return store.write(QVariantMap{{"Conclusion", huge}}, study).ok();
  }));
  ASSERT_TRUE(program.quitOnceLogged(
      QStringLiteral("Valvura"), QStringLiteral("\"Conclusion\": longer than 65536 characters")))
      << program.output().toStdString();

  DicomDatabase programDatabase(program.databasePath());
  ASSERT_EQ(programDatabase.studies().size(), 1);
  EXPECT_EQ(store.candidates(programDatabase.studies()[0]).size(), 1);
}

TEST_F(TAVISRWindowControllerTest, OpeningAndClosingOnAStudyWithoutAStateWritesNothing) {
  open();
  closeWindow();
  EXPECT_EQ(savedStates(), 0);
}

TEST_F(TAVISRWindowControllerTest, ReportFromAnEmptyWindowResetAndLanguage) {
  open();
  const QString conclusion = controller->conclusionTextView()->toPlainText();
  EXPECT_TRUE(conclusion.contains("Performing Physician: Curie Marie")) << conclusion.toStdString();

  // An empty window: every flag off, no value, no picture, the first titles.
  controller->fillReport();
  const TAVISRReport& r = *controller->taviReport();
  for (const TAVISection& section : TAVIFindingTable::sections()) {
    const TAVIReportSection& given = r.section(section.button);
    EXPECT_FALSE(given.display) << section.word.toStdString();
    EXPECT_TRUE(given.imagePath.isEmpty()) << section.word.toStdString();
    EXPECT_TRUE(given.numbers.isEmpty()) << section.word.toStdString();
  }
  EXPECT_EQ(reported(TAVIButton::AorticValve, "aortic_valve_score"), "None");
  EXPECT_EQ(reported(TAVIButton::AorticValve, "aortic_valve_number_of_cups"), "Tricuspid");
  EXPECT_EQ(reported(TAVIButton::LeftIliacArtery, "left_iliac_artery_tortuosity_score"), "None");
  EXPECT_EQ(reported(TAVIButton::Tortuosity, "tortuosity_comment"), "");
  EXPECT_EQ(r.conclusion(), conclusion);

  // Reset: nothing marked, every toggle off, pictures and letters gone, first items chosen.
  captured(TAVIFinding::SinusOfValsalva, {{"diameter1", 3.1f}});
  controller->setControlText(TAVIControl::AorticValveNumberOfCuspsPopUpButton, "Bicuspid");
  controller->reset();
  for (int i = 0; i < pages().count(); ++i) EXPECT_FALSE(pages().itemText(i).contains(kMark));
  EXPECT_FALSE(controller->finding(TAVIFinding::SinusOfValsalva));
  EXPECT_FALSE(controller->button(TAVIButton::SinusOfValsalva)->isChecked());
  EXPECT_FALSE(controller->imageView(TAVIImageView::SinusOfValsalva)->orientationStrings());
  EXPECT_EQ(text(TAVIControl::SinusOfValsalvaLength1TextField), "");
  EXPECT_EQ(text(TAVIControl::AorticValveNumberOfCuspsPopUpButton), "Tricuspid");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "");

  // The heading follows the report language there and back.
  controller->conclusionTextView()->setPlainText(conclusion);
  controller->setReportLanguage("fr");
  EXPECT_TRUE(controller->conclusionTextView()->toPlainText().contains(
      "Médecin réalisateur : Curie Marie"));
  EXPECT_EQ(controller->taviReport()->language(), "fr");
  // A French report says everything in French, the chosen items too, whatever the window says.
  for (const auto& [title, french] : {std::pair{"None", "Aucune"}, {"Severe", "Sévères"}}) {
    controller->setControlText(TAVIControl::AorticValveCalcificationsPopUpButton, title);
    controller->fillReport();
    EXPECT_EQ(reported(TAVIButton::AorticValve, "aortic_valve_score"), QString(french));
  }
  EXPECT_EQ(reported(TAVIButton::AorticValve, "aortic_valve_number_of_cups"), "Tricuspide");
  EXPECT_EQ(controller->taviReport()->reportLanguageString(QStringLiteral("Study Date")),
            "Date de l’examen");
  controller->setReportLanguage("en");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), conclusion);
}

}  // namespace
