// The PI-RADS report window on a study of a private database: saved state through the SR,
// exports, the report with its four maps, the PDF, the sequence and classification views.
#include "PSRWindowController.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <limits>

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "PSRDiagramView.h"
#include "PSRLesion.h"
#include "PSRLesionColumns.h"
#include "PSRLesionScoreView.h"
#include "PSRLesionsArrayController.h"
#include "PSRLesionsTableModel.h"
#include "PSRReport.h"
#include "PSRSegment.h"
#include "ReportStateStore.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/Numbers.h"
#include "foundation/PropertyList.h"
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
#include "kit/TextForms.h"

using namespace psr;

namespace {

class PSRWindowControllerTest
    : public reporttesting::ReportWindowTest<psrtest::WindowTest, PSRWindowController,
                                             psrtest::StudySpec> {
 protected:
  PSRSegment* sector(const char* key, quint64 level, quint64 side) const {
    for (PSRSegment* s : controller->map()->segments())
      if (s->key() == key && s->level() == level && s->side() == side) return s;
    return nullptr;
  }
  PSRLesion* addLesion(const char* key, quint64 level, quint64 side) {
    std::unique_ptr<PSRLesion> lesion(sector(key, level, side)->createLesion());
    PSRLesion* raw = lesion.get();
    raw->setIndex(controller->lesionsArrayController()->count() + 1);
    EXPECT_TRUE(controller->lesionsArrayController()->addObject(lesion));
    return raw;
  }
  QList<DicomSeries*> seriesOf(int number, const QString& description) const {
    QList<DicomSeries*> out;
    for (DicomSeries* s : study->series())
      if (s->id() == number && s->name() == description) out << s;
    return out;
  }
  static QByteArray pixelData(const QString& path) {
    DcmFileFormat file;
    const Uint8* data = nullptr;
    unsigned long length = 0;
    if (file.loadFile(path.toUtf8().constData()).bad() ||
        file.getDataset()->findAndGetUint8Array(DCM_PixelData, data, &length).bad() || !data)
      return {};
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
  }
  static QString where(const PSRLesion* l) {
    return QStringLiteral("%1/%2/%3")
        .arg(l->segment()->key())
        .arg(l->segment()->level())
        .arg(l->segment()->side());
  }
};

TEST_F(PSRWindowControllerTest, ClosingSavesTheSRAndReopeningRestoresAlsoInAnotherLanguage) {
  open();
  PSRLesion* a = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  a->setScoreDWI(4);
  a->setAutocompletedLengthAP(11);
  addLesion("TZa", PSRSegmentLevelApex, PSRSegmentSideLeft)->setScoreT2(5);
  controller->conclusionTextView()->setPlainText("PI-RADS 4 lesion of the right mid PZ.");
  closeWindow();

  const QList<DicomSeries*> srs = seriesOf(414243, "Corvia PI-RADS Report SR");
  ASSERT_EQ(srs.size(), 1);
  EXPECT_TRUE(DCMAbstractSyntaxUID::isStructuredReport(srs.first()->seriesSOPClassUID()));

  // Reopened with the report in French: the stored names are English, the map's French.
  setReportLanguage("fr");
  open();
  const QList<PSRLesion*> lesions = controller->lesionsArrayController()->arrangedObjects();
  ASSERT_EQ(lesions.size(), 2);
  EXPECT_EQ(where(lesions[0]),
            QStringLiteral("PZpm/%1/%2").arg(PSRSegmentLevelMid).arg(PSRSegmentSideRight));
  EXPECT_EQ(where(lesions[1]),
            QStringLiteral("TZa/%1/%2").arg(PSRSegmentLevelApex).arg(PSRSegmentSideLeft));
  EXPECT_EQ(lesions[0]->segment()->name(), "ZPpm");
  EXPECT_EQ(lesions[0]->scoreDWI(), 4);
  EXPECT_FLOAT_EQ(lesions[0]->autocompletedLengthAP(), 11);
  EXPECT_EQ(lesions[1]->scoreT2(), 5);
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "PI-RADS 4 lesion of the right mid PZ.");
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());

  // Saved again in French and read back in English: still the same sectors.
  lesions[1]->setScoreDWI(2);
  closeWindow();
  setReportLanguage("en");
  open();
  ASSERT_EQ(controller->lesionsArrayController()->count(), 2);
  EXPECT_EQ(where(controller->lesionsArrayController()->arrangedObjects()[1]),
            QStringLiteral("TZa/%1/%2").arg(PSRSegmentLevelApex).arg(PSRSegmentSideLeft));
  EXPECT_FALSE(logged("not restored"));
}

TEST_F(PSRWindowControllerTest, FitsASmallScreenInEveryLanguage) {
  ASSERT_NO_FATAL_FAILURE(fitsSmallScreen());
}

TEST_F(PSRWindowControllerTest, WhatARestoreLeavesOutIsNeitherOverwrittenNorLost) {
  // A state written elsewhere: 30 lesions against the cap of 26, one in a sector this map does
  // not have, an over-long comment and conclusion, and a key of a later version.
  open();
  PSRLesion* placed = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  controller->map()->grab();  // drawn: placed in its sector
  const QVariantMap one = placed->dictionaryRepresentation();
  controller->lesionsArrayController()->removeAllObjects();
  closeWindow();
  QVariantList lesions;
  for (int i = 1; i <= 30; ++i) {
    QVariantMap stored = one;
    stored.insert("index", qint64(i));
    stored.insert("comment", QStringLiteral("lesion %1").arg(i));
    lesions << stored;
  }
  QVariantMap unknownSector = one;
  unknownSector.insert("segmentName", QStringLiteral("XZ"));
  lesions.insert(3, unknownSector);
  QVariantMap longComment = lesions[0].toMap();
  longComment.insert("comment", QString(5000, QLatin1Char('c')));
  lesions[0] = longComment;
  const QVariantMap state{{"version", 2},
                          {"lesions", lesions},
                          {"conclusion", QString(70000, QLatin1Char('k'))},
                          {"laterKey", QStringLiteral("kept")}};
  const psr::ReportStateStore store(414243, QStringLiteral("Corvia PI-RADS Report SR"));
  ASSERT_TRUE(store.write(state, study));
  auto saves = [&] { return store.candidates(study).size(); };
  const qsizetype before = saves();

  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  open();
  EXPECT_EQ(controller->lesionsArrayController()->count(), 26);
  // The cap, once; then what was not read, once.
  ASSERT_EQ(alerts.alerts.size(), 2u);
  EXPECT_EQ(alerts.alerts[1].messageText, "A saved state of this report was read only in part.");
  EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects()[0]->comment().size(), 4096);
  EXPECT_EQ(controller->conclusionTextView()->toPlainText().size(), 65536);
  closeWindow();
  EXPECT_EQ(saves(), before) << "opening and closing wrote a poorer state";

  open();
  controller->conclusionTextView()->setPlainText(QStringLiteral("edited"));
  closeWindow();
  ASSERT_EQ(saves(), before + 1);
  const kit::Result<QVariant> read = store.read(store.latest(study), study);
  ASSERT_TRUE(read);
  const QVariantMap saved = read.value().toMap();
  EXPECT_EQ(saved.value("laterKey").toString(), QStringLiteral("kept"));
  const QVariantList written = saved.value("lesions").toList();
  ASSERT_EQ(written.size(), 31);
  // The 26 restored, then those past the cap and the unknown sector's, as stored.
  EXPECT_TRUE(n2::PropertyList::equal(written[26], lesions[27]));
  EXPECT_TRUE(n2::PropertyList::equal(written[29], lesions[30]));
  EXPECT_TRUE(n2::PropertyList::equal(written[30], unknownSector));
  // The comment cut for the window is written back whole.
  EXPECT_EQ(written[0].toMap().value("comment").toString().size(), 5000);
}

// What the tests below store: a PI-RADS 4 lesion of the right mid peripheral zone (T2 3, DWI 4,
// DCE -), placed, and a conclusion.
class PSRWindowSavedStateTest : public PSRWindowControllerTest {
 protected:
  const psr::ReportStateStore store{414243, QStringLiteral("Corvia PI-RADS Report SR")};

  QVariantMap piradsFourState() {
    open();
    PSRLesion* lesion = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
    lesion->setScoreT2(3);
    lesion->setScoreDWI(4);
    lesion->setScoreDCE(-1);
    lesion->computePIRADS();
    EXPECT_EQ(lesion->scorePIRADS(), 4);
    lesion->placeInSegmentIfUnplaced();
    const QVariantMap stored = lesion->dictionaryRepresentation();
    // A point of another sector of the same level, for a lesion drawn where it does not belong.
    const QPainterPath other = sector("TZa", PSRSegmentLevelMid, PSRSegmentSideRight)->path();
    const QRectF box = other.boundingRect();
    for (double x = box.left(); x < box.right() && elsewhere.isEmpty(); x += 1)
      for (double y = box.top(); y < box.bottom() && elsewhere.isEmpty(); y += 1)
        if (other.contains(QPointF(x, y))) elsewhere = kit::pointString(QPointF(x, y));
    EXPECT_FALSE(elsewhere.isEmpty());
    controller->lesionsArrayController()->removeAllObjects();
    closeWindow();
    return {{"version", 2},
            {"lesions", QVariantList{stored}},
            {"conclusion", QStringLiteral("PI-RADS 4.")}};
  }
  static QVariantMap withLesion(QVariantMap state, const char* key, const QVariant& value) {
    QVariantList lesions = state.value("lesions").toList();
    QVariantMap lesion = lesions[0].toMap();
    if (value.isValid())
      lesion.insert(key, value);
    else
      lesion.remove(key);
    lesions[0] = lesion;
    state.insert("lesions", lesions);
    return state;
  }
  qsizetype saves() const { return store.candidates(study).size(); }
  QString elsewhere;  // "{x, y}" inside another sector than the stored lesion's
  QVariantMap latestLesion() const {
    const kit::Result<QVariant> read = store.read(store.latest(study), study);
    EXPECT_TRUE(read);
    return read ? read.value().toMap().value("lesions").toList().value(0).toMap() : QVariantMap{};
  }
  // The lesion's T2, DWI, DCE and PI-RADS as the table, the CSV and the report show them.
  QStringList shownScores() const {
    const QStringList csv = controller->CSVStringIncludingHeaders(false).trimmed().split(',');
    QStringList shown;
    for (int field = 4; field < 8; ++field) shown << csv.value(field).remove('"');
    return shown;
  }
};

TEST_F(PSRWindowSavedStateTest, AScoreMissingOrMistypedIsNotSetToldAndNotSavedOver) {
  const QVariantMap good = piradsFourState();
  struct Case {
    const char* name;
    QVariantMap state;
    QStringList shown;  // T2, DWI, DCE, PI-RADS
    QStringList notRead;
    QVariantMap values = {};  // of the restored lesion
    QStringList told = {};    // besides the keys not read
  } cases[] = {
      {"no score keys",
       withLesion(
           withLesion(withLesion(withLesion(good, "scoreT2", {}), "scoreDWI", {}), "scoreDCE", {}),
           "scorePIRADS", {}),
       {"", "", "", ""},
       {"scoreT2", "scoreDWI", "scoreDCE"}},
      {"DWI of the wrong type",
       withLesion(good, "scoreDWI", QStringLiteral("4")),
       {"3", "", "-", ""},
       {"scoreDWI"}},
      {"T2 a boolean", withLesion(good, "scoreT2", true), {"", "4", "-", ""}, {"scoreT2"}},
      {"DCE missing", withLesion(good, "scoreDCE", {}), {"3", "4", "", ""}, {"scoreDCE"}},
      // A whole score off its scale is none of its choices: read in part, not refused.
      {"DWI beyond its scale", withLesion(good, "scoreDWI", 9), {"3", "", "-", ""}, {"scoreDWI"}},
      {"T2 negative", withLesion(good, "scoreT2", -3), {"", "4", "-", ""}, {"scoreT2"}},
      // A unit this version does not know: height and width are not guessed from it.
      {"an unknown unit",
       withLesion(withLesion(withLesion(good, "units", QStringLiteral("in")), "height", 2.0),
                  "width", 1.5),
       {"3", "4", "-", "4"},
       {"height", "width", "units"},
       {{"height", 0.0}, {"width", 0.0}},
       {"in the unknown unit \"in\""}},
      // Longer than a prostate holds: left out, as the table refuses it.
      {"a length beyond what a prostate holds",
       withLesion(good, "lengthAP", 9007199254740993.0),
       {"3", "4", "-", "4"},
       {"lengthAP"},
       {{"lengthAP", 0.0}},
       {"is longer than the plausible 150 mm"}},
      // Drawn in another sector than the one it names: restored as stored, and told.
      {"drawn in another sector",
       withLesion(good, "representationCenter", elsewhere),
       {"3", "4", "-", "4"},
       {},
       {{"representationCenter", elsewhere}},
       {"drawn at " + elsewhere, "\"TZa\"", "both kept as stored"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(store.write(test.state, study));
    n2::ScriptedUserInteraction alerts;
    n2::ScopedUserInteraction scope(&alerts);
    logLines.clear();
    open();
    ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
    PSRLesion* lesion = controller->lesionsArrayController()->arrangedObjects()[0];
    EXPECT_EQ(shownScores(), test.shown);
    EXPECT_NE(lesion->scoreT2() == 1 && lesion->scoreDWI() == 1, true) << "read as the mildest";
    for (auto it = test.values.begin(); it != test.values.end(); ++it) {
      const QVariant shown = it.key() == "representationCenter"
                                 ? QVariant(kit::pointString(lesion->representation()->center()))
                                 : lesion->value(it.key());
      EXPECT_EQ(shown, it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(lesion->segment(), sector("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight));
    // Told once, naming what was not read; one log line per field.
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report was read only in part.");
    for (const QString& key : test.notRead) {
      EXPECT_TRUE(alerts.alerts[0].informativeText.contains("\"" + key + "\""))
          << alerts.alerts[0].informativeText.toStdString();
      EXPECT_EQ(logLines.filter("\"" + key + "\" not set").size(), 1)
          << logLines.join('\n').toStdString();
    }
    for (const QString& what : test.told) {
      EXPECT_TRUE(alerts.alerts[0].informativeText.contains(what))
          << alerts.alerts[0].informativeText.toStdString();
    }
    if (test.notRead.isEmpty()) {
      EXPECT_EQ(logLines.filter("drawn at " + elsewhere).size(), 1)
          << logLines.join('\n').toStdString();
    }
    const qsizetype before = saves();
    closeWindow();
    EXPECT_EQ(saves(), before) << "closed without an edit, yet saved";

    // An edit elsewhere writes the lesion back with what was not read as it was stored.
    open();
    controller->conclusionTextView()->setPlainText(QStringLiteral("edited"));
    closeWindow();
    ASSERT_EQ(saves(), before + 1);
    const QVariantMap stored = test.state.value("lesions").toList()[0].toMap();
    const QVariantMap written = latestLesion();
    QStringList kept = test.notRead;
    kept << "scoreT2"
         << "scoreDWI"
         << "scoreDCE"
         << "representationCenter"
         << "segmentName";
    for (const QString& key : kept) {
      EXPECT_EQ(written.contains(key), stored.contains(key)) << key.toStdString();
      if (stored.contains(key)) {
        EXPECT_TRUE(n2::PropertyList::equal(written.value(key), stored.value(key)))
            << key.toStdString();
      }
    }
    EXPECT_EQ(written.contains("scorePIRADS"), !test.shown[3].isEmpty())
        << "a category that is not known was stored, or a known one left out";

    // The user sets the scores: they are saved as set.
    open();
    lesion = controller->lesionsArrayController()->arrangedObjects()[0];
    for (quint64 type : {PSRScoreTypeT2, PSRScoreTypeDWI, PSRScoreTypeDCE})
      if (!isScoreSet(type == PSRScoreTypeT2    ? lesion->scoreT2()
                      : type == PSRScoreTypeDWI ? lesion->scoreDWI()
                                                : lesion->scoreDCE()))
        lesion->incrementScoreType(type);
    EXPECT_TRUE(isScoreSet(lesion->scorePIRADS()));
    closeWindow();
    const QVariantMap set = latestLesion();
    for (const char* key : {"scoreT2", "scoreDWI", "scoreDCE", "scorePIRADS"})
      EXPECT_TRUE(n2::isNumber(set.value(key))) << key;
  }
}

TEST_F(PSRWindowSavedStateTest, ANewestStateThatCannotBeTrueIsRefusedAndTheOlderOneShown) {
  const QVariantMap good = piradsFourState();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  QVariantMap noVersion = good;
  noVersion.remove("version");
  struct Case {
    const char* name;
    QVariantMap state;
    const char* why;
  } cases[] = {
      {"huge length", withLesion(good, "lengthAP", 1e300), "lengthAP"},
      {"huge level", withLesion(good, "segmentLevel", 4e18), "segmentLevel"},
      {"negative width", withLesion(good, "width", -2.0), "width"},
      {"score not whole", withLesion(good, "scoreT2", 2.5), "scoreT2"},
      {"not a number", withLesion(good, "pixelWidth", nan), "pixelWidth"},
      {"infinite", withLesion(good, "lengthCC", inf), "lengthCC"},
      {"no version", noVersion, "version"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(store.write(good, study));
    ASSERT_TRUE(store.write(test.state, study));
    n2::ScriptedUserInteraction alerts;
    n2::ScopedUserInteraction scope(&alerts);
    open();
    // The older state, whole: the PI-RADS 4 lesion and its conclusion.
    ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
    EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects()[0]->scorePIRADS(), 4);
    EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "PI-RADS 4.");
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report could not be read.");
    const QString told = alerts.alerts[0].informativeText;
    EXPECT_TRUE(told.contains("not read (") && told.contains(test.why)) << told.toStdString();
    EXPECT_TRUE(told.contains("Shown: the state saved on")) << told.toStdString();
    closeWindow();
    EXPECT_EQ(saves(), 2) << "closed without an edit, yet saved";
  }

  // A whole state dated later than now: told and offered, shown when taken.
  TearDown();
  SetUp();
  QVariantMap later = withLesion(good, "lengthAP", 9.5);
  later.insert("conclusion", QStringLiteral("PI-RADS 4, larger."));
  ASSERT_NO_FATAL_FAILURE(laterDatedStateOffered(store, good, later, [&](bool taken) {
    EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
              taken ? "PI-RADS 4, larger." : "PI-RADS 4.");
    ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
    EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects()[0]->scorePIRADS(), 4);
  }));
}

TEST_F(PSRWindowSavedStateTest, AStoredConclusionIsShownBoundedAndWithoutDirectionControls) {
  ASSERT_NO_FATAL_FAILURE(storedConclusionPayloads(
      store, 414243, QStringLiteral("Corvia PI-RADS Report SR"), piradsFourState(),
      QStringLiteral("conclusion"), kit::kMaximumShownTextLength,
      [&] { controller->lesionsArrayController()->arrangedObjects()[0]->setComment("edited"); }));
}

TEST_F(PSRWindowSavedStateTest, ALesionListStoredTwiceShowsTheFirst) {
  ASSERT_NO_FATAL_FAILURE(
      storedKeyTwice(store, 414243, QStringLiteral("Corvia PI-RADS Report SR"), piradsFourState(),
                     QStringLiteral("lesions"), "<array/>",
                     [&] { EXPECT_EQ(controller->lesionsArrayController()->count(), 1); }));
}

TEST_F(PSRWindowSavedStateTest, AStoredLesionCommentIsShownBounded) {
  const auto cell = [&] {
    return controller->lesionsTableModel()->index(0, PSRLesionsTableModel::ColumnComment);
  };
  ASSERT_NO_FATAL_FAILURE(storedLesionCommentPayload(
      store, 414243, QStringLiteral("Corvia PI-RADS Report SR"), piradsFourState(),
      QStringLiteral("comment"), kit::kMaximumShownCommentLength,
      [&] { return controller->lesionsTableModel()->data(cell()).toString(); },
      [&](const QString& text) {
        EXPECT_TRUE(controller->lesionsTableModel()->setData(cell(), text, Qt::EditRole));
      },
      [&] { controller->conclusionTextView()->setPlainText("Edited."); }));
}

// The program itself: the newest state holds a score stored as a text, an older one reads whole,
// and the user is asked which to show. A quit signal while the alert is up ends the program
// without a new saved state: the user chose nothing and edited nothing.
TEST_F(PSRWindowSavedStateTest, TheProgramQuitWhileTheUserIsAskedWhichStateToShowWritesNothing) {
  const QVariantMap good = piradsFourState();
  hosttesting::RunningProgram program;
  ASSERT_TRUE(program.fill([&](DicomStudy* study) {
    return store.write(good, study) &&
           store.write(withLesion(good, "scoreT2", QStringLiteral("3")), study);
  }));
  // Logged while the state is read, right before the alert.
  ASSERT_TRUE(
      program.quitOnceLogged(QStringLiteral("Prostana"), QStringLiteral("\"scoreT2\" not set")))
      << program.output().toStdString();

  DicomDatabase programDatabase(program.databasePath());
  ASSERT_EQ(programDatabase.studies().size(), 1);
  EXPECT_EQ(store.candidates(programDatabase.studies()[0]).size(), 2)
      << "a state was written without a choice or an edit";
}

TEST_F(PSRWindowSavedStateTest, OpeningAndClosingOnAStudyWithoutAStateWritesNothing) {
  n2::UserDefaults::standard().setValue(QStringLiteral("PSRWindowControllerDefaultConclusion"),
                                        QStringLiteral("No suspicious lesion."));
  open();
  controller->map()->grab();
  closeWindow();
  EXPECT_EQ(saves(), 0);
  EXPECT_TRUE(seriesOf(414243, "Corvia PI-RADS Report SR").isEmpty());
}

TEST(PSRHelpPopover, OpensWholeOnTheScreenOfItsButton) {
  const QRect screen(0, 0, 1024, 700);
  const QSize size(380, 220);
  const struct {
    QRect button;
    QPoint expected;
  } cases[] = {
      {QRect(100, 100, 20, 20), QPoint(120, 100)},          // room on the right
      {QRect(1000, 100, 20, 20), QPoint(620, 100)},         // at the right edge: to its left
      {QRect(1000, 650, 20, 20), QPoint(620, 480)},         // and raised above the bottom edge
      {QRect(2000, 100, 20, 20), QPoint(1024 - 380, 100)},  // a button off this screen
  };
  for (const auto& c : cases) {
    const QPoint at = PSRWindowController::popoverPosition(c.button, size, screen);
    EXPECT_EQ(at, c.expected) << c.button.x() << "," << c.button.y();
    EXPECT_TRUE(screen.contains(QRect(at, size)));
  }
  // A second screen to the right: positions are global.
  const QRect second(1920, 0, 1280, 1024);
  EXPECT_EQ(PSRWindowController::popoverPosition(QRect(3150, 10, 20, 20), size, second),
            QPoint(2770, 10));
}

TEST_F(PSRWindowControllerTest, AFrenchUserWithoutAReportLanguageGetsAFrenchWindowAndReport) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  open();
  EXPECT_TRUE(
      controller->window()->windowTitle().startsWith(QStringLiteral("Compte rendu PI-RADS")))
      << controller->window()->windowTitle().toStdString();
  // The title names the patient and the study date.
  EXPECT_TRUE(controller->window()->windowTitle().contains(QStringLiteral("Doe Jane")));
  EXPECT_EQ(controller->defaultReportToolbarItem()->text(), QStringLiteral("Compte rendu PDF"));
  EXPECT_EQ(controller->psrReport()->language(), QStringLiteral("fr"));
  EXPECT_EQ(controller->psrReport()->reportTypeName(), QStringLiteral("Compte rendu PI-RADS"));
  // Set the default report language: the user's, as the plug-in names it.
  controller->setDefaultReportLanguage();
  EXPECT_EQ(
      n2::UserDefaults::standard().stringForKey(QStringLiteral("TandryPreferedLanguageForReports")),
      QStringLiteral("fr"));
}

TEST_F(PSRWindowControllerTest, NothingOverlapsAtTheSmallestSizeAndSixLesionRowsShowByDefault) {
  open();
  QMainWindow* w = controller->window();
  auto rectIn = [w](QWidget* widget) {
    return QRect(widget->mapTo(w, QPoint(0, 0)), widget->size());
  };
  for (QSize asked : {QSize(800, 600), QSize(1024, 700)}) {
    w->resize(asked);
    QTest::qWait(50);
    QLabel* pz = controller->explanationForPeripheralZoneTextField();
    QLabel* tz = controller->explanationForTransitionZoneTextField();
    const QRect table = rectIn(controller->lesionsScoreClassificationTable());
    EXPECT_FALSE(table.intersects(rectIn(pz))) << asked.width();
    EXPECT_FALSE(rectIn(pz).intersects(rectIn(tz))) << asked.width();
    // Each wrapped text has the height its lines need at the width it got.
    for (QLabel* label : {pz, tz})
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  }
  w->resize(1280, 820);  // the default size
  QTest::qWait(50);
  QTableView* lesions = controller->lesionsTable();
  EXPECT_GE(lesions->viewport()->height(), 6 * lesions->verticalHeader()->defaultSectionSize());
}

TEST_F(PSRWindowControllerTest, DiagramGoesToTheDatabaseUnderItsOwnSeries) {
  open();
  addLesion("CZ", PSRSegmentLevelBase, PSRSegmentSideLeft);
  controller->addDiagramToDatabase();
  EXPECT_EQ(seriesOf(41424344, "Corvia PI-RADS Report Diagram").size(), 1);
}

TEST_F(PSRWindowControllerTest, ExportNamesAndCSV) {
  open();
  controller->setSequence(PSRScoreTypeDCE);
  EXPECT_EQ(controller->diagramExportName(), "Doe Jane PI-RADS DCE Diagram");
  EXPECT_EQ(controller->CSVExportName(), "Doe Jane PI-RADS Scores");
  EXPECT_EQ(controller->CSVStringIncludingHeaders(true).count('\n'), 1);

  PSRLesion* l = addLesion("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideRight);
  l->setAutocompletedLengthAP(12.6f);
  controller->lesionsArrayController()->setSelectedObjects({l});
  n2::ScriptedUserInteraction panels;
  n2::ScopedUserInteraction scope(&panels);
  controller->exportAs(5);
  controller->exportAs(3);
  ASSERT_EQ(panels.savePanels.size(), 2u);
  EXPECT_EQ(panels.savePanels[0].suggestedName, "Doe Jane PI-RADS Scores.csv");
  EXPECT_EQ(panels.savePanels[1].suggestedName, "Doe Jane PI-RADS DCE Diagram.png");
  // Exports never show a lesion as selected.
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  const QString csv = controller->CSVStringIncludingHeaders(true);
  EXPECT_EQ(csv.count('\n'), 2);
  // No PI-RADS category in the seminal vesicles: the field is empty.
  EXPECT_TRUE(csv.contains("\"A\",\"SV\",\"SV\",\"R\",\"1\",\"1\",\"-\",\"\","))
      << csv.toStdString();
  EXPECT_TRUE(csv.contains("\"12.6 mm\""));
}

// The radiologist rests the pointer on a base sector, then makes a report or an export: the
// location views are lit on screen, but no picture that leaves the window shows that.
TEST_F(PSRWindowControllerTest, NoExportShowsWhereThePointerRests) {
  open();
  addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  PSRDiagramView* view = controller->map();
  n2::ScriptedUserInteraction panels;
  n2::ScopedUserInteraction scope(&panels);
  struct Pictures {
    QImage png, clipboard;
    QList<QByteArray> maps;
    QByteArray database;
  };
  int round = 0;
  auto pictures = [&] {
    Pictures p;
    controller->lesionsArrayController()->setSelectedObjects({});
    // The diagram filed in the database: the pixels of the newest image of its series.
    QStringList before;
    for (DicomSeries* s : seriesOf(41424344, "Corvia PI-RADS Report Diagram"))
      for (DicomImage* i : s->images()) before << i->completePath();
    controller->addDiagramToDatabase();
    for (DicomSeries* s : seriesOf(41424344, "Corvia PI-RADS Report Diagram"))
      for (DicomImage* i : s->images())
        if (!before.contains(i->completePath())) p.database = pixelData(i->completePath());
    const QString path = psrtest::processFolder() + QString("/map-%1.png").arg(++round);
    panels.savePanelAnswers = {path};
    controller->exportAs(3);
    p.png = QImage(path);
    controller->copyToClipboard();
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
      p.clipboard = qvariant_cast<QImage>(data->imageData());
    controller->psrReport()->setOutputType(0);
    controller->createReport();
    PSRReport* report = controller->psrReport();
    // The converter numbers its drawing surfaces through the process: the one difference
    // between two conversions of the same picture.
    for (QByteArray svg :
         {report->svgDataT2(), report->svgDataDWI(), report->svgDataDCE(), report->svgDataPIRADS()})
      p.maps << QString::fromUtf8(svg)
                    .replace(QRegularExpression("id=\"surface\\d+\""), "id=\"surface\"")
                    .toUtf8();
    return p;
  };
  const Pictures before = pictures();
  ASSERT_FALSE(before.png.isNull());
  ASSERT_FALSE(before.clipboard.isNull());

  PSRSegment* base = sector("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  const QPointF design = base->path().boundingRect().center();
  ASSERT_TRUE(base->path().contains(design));
  const QPointF v = view->transform().map(design);
  const QPointF at(v.x(), view->height() - v.y());
  QMouseEvent hover(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view, &hover);
  int lit = 0;
  for (const PSRSegment* s : view->segmentsLocation())
    lit += s->state() == PSRSegmentStateHighlighted;
  ASSERT_EQ(lit, 2);

  const Pictures after = pictures();
  EXPECT_FALSE(before.database.isEmpty());
  EXPECT_EQ(after.database, before.database);
  EXPECT_EQ(after.png, before.png);
  EXPECT_EQ(after.clipboard, before.clipboard);
  ASSERT_EQ(after.maps.size(), before.maps.size());
  for (qsizetype i = 0; i < after.maps.size(); ++i) {
    EXPECT_FALSE(after.maps[i].isEmpty()) << i;
    EXPECT_EQ(after.maps[i], before.maps[i]) << i;
  }
}

// Outside the zones the computation gives no category. With it off, the category the
// radiologist steps there is what the table, the map, the saved state, the CSV and the report
// (in either language) hold; one stepped back to 0 ("not assessed") prints no category.
TEST_F(PSRWindowControllerTest, ACategorySetByHandOutsideTheZonesIsReportedEverywhere) {
  PSRLesion::setAutoComputePIRADS(false);
  open();
  PSRLesion* sv = addLesion("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideRight);
  PSRLesion* urethra = addLesion("Urethra", PSRSegmentLevelUrethra, PSRSegmentSideNone);
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  const int column = PSRLesionsTableModel::columnForScoreType(PSRScoreTypePIRADS);
  auto stepTo = [&](PSRLesion* lesion, int category) {
    controller->lesionsArrayController()->setSelectedObjects({lesion});
    for (int i = 0; i < 6 && lesion->scorePIRADS() != category; ++i)
      controller->incrementScorePIRADS();
    controller->lesionsArrayController()->setSelectedObjects({});
  };
  stepTo(sv, 2);
  stepTo(urethra, 0);
  EXPECT_TRUE(alerts.alerts.empty());
  ASSERT_EQ(sv->scorePIRADS(), 2);
  ASSERT_EQ(urethra->scorePIRADS(), 0);

  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const QList<PSRLesion*> listed = controller->lesionsArrayController()->arrangedObjects();
    ASSERT_EQ(listed.size(), 2);
    PSRLesionsTableModel* table = controller->lesionsTableModel();
    EXPECT_EQ(table->data(table->index(0, column), Qt::DisplayRole).toString(), "2");
    EXPECT_EQ(table->data(table->index(1, column), Qt::DisplayRole).toString(), "\u00D7");
    EXPECT_EQ(listed[0]->colorForScoreType(PSRScoreTypePIRADS),
              PSRLesion::colorForScore(2, PSRScoreTypePIRADS));  // the map's colour
    const QString csv = controller->CSVStringIncludingHeaders(true);
    EXPECT_TRUE(csv.contains("\"A\",\"SV\",\"SV\",\"R\",\"1\",\"1\",\"-\",\"2\","))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains("\"1\",\"1\",\"-\",\"\",")) << csv.toStdString();
    for (const char* language : {"en", "fr"}) {
      SCOPED_TRACE(language);
      controller->setReportLanguage(language);
      controller->psrReport()->setOutputType(0);
      controller->createReport();
      const QVariantList rows =
          controller->psrReport()->contentDictionnary().value("lesions").toList();
      ASSERT_EQ(rows.size(), 2);
      EXPECT_EQ(rows[0].toMap().value("pirads").toString(), "2");
      EXPECT_EQ(rows[0].toMap().value("pirads_class").toString(), "");
      EXPECT_EQ(rows[1].toMap().value("pirads").toString(), "");
      EXPECT_EQ(rows[1].toMap().value("pirads_class").toString(), "corvia_hidden");
      EXPECT_EQ(controller->psrReport()->htmlString().count(
                    QRegularExpression("<span class=\"disk \" style=\"[^\"]*\">PI-RADS 2</span>")),
                1);
    }
    controller->setReportLanguage("en");
  };
  check("as set");
  closeWindow();
  open();  // the saved state keeps it
  check("reopened");
  closeWindow();

  // With the computation on, the seminal vesicles get no category again.
  PSRLesion::setAutoComputePIRADS(true);
  open();
  ASSERT_EQ(controller->lesionsArrayController()->count(), 2);
  EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects()[0]->scorePIRADS(), 0);
  EXPECT_TRUE(controller->CSVStringIncludingHeaders(true).contains(
      "\"A\",\"SV\",\"SV\",\"R\",\"1\",\"1\",\"-\",\"\","));
}

TEST_F(PSRWindowControllerTest, OpeningShowsTheT2PeripheralClassification) {
  open();
  EXPECT_EQ(controller->sequence(), PSRScoreTypeT2);
  EXPECT_TRUE(controller->classificationZonePopUpButton()->isVisible());
  EXPECT_TRUE(controller->classificationZonePopUpButton()->isEnabled());
  EXPECT_EQ(controller->classificationZonePopUpButton()->currentIndex(), 0);
  EXPECT_EQ(controller->classificationRows().size(), 5);
  EXPECT_FALSE(controller->classificationHelpButton()->isVisible());
  for (quint64 t = 0; t <= 3; ++t)
    EXPECT_FALSE(controller->selectedLesionScoreView(t)->objectValue().isValid());
}

TEST_F(PSRWindowControllerTest, SelectionDrivesZoneExplanationsAndScoreDisks) {
  open();
  PSRLesion* tz = addLesion("TZa", PSRSegmentLevelMid, PSRSegmentSideRight);
  tz->setScoreT2(3);
  PSRLesion* pz = addLesion("PZpl", PSRSegmentLevelBase, PSRSegmentSideLeft);
  controller->lesionsArrayController()->setSelectedObjects({tz});
  EXPECT_EQ(controller->classificationZonePopUpButton()->currentIndex(), 1);
  EXPECT_FALSE(controller->classificationZonePopUpButton()->isEnabled());
  EXPECT_FALSE(controller->explanationForPeripheralZoneTextField()->isEnabled());
  EXPECT_TRUE(controller->explanationForTransitionZoneTextField()->isEnabled());
  EXPECT_EQ(tz->segment()->state(), PSRSegmentStateHighlighted);
  EXPECT_EQ(controller->selectedLesionScoreView(0)->objectValue().toInt(), 3);
  EXPECT_EQ(controller->lesionsTable()->selectionModel()->selectedRows().size(), 1);

  controller->lesionsArrayController()->setSelectedObjects({tz, pz});
  EXPECT_FALSE(controller->selectedLesionScoreView(0)->objectValue().isValid());
  EXPECT_TRUE(controller->classificationZonePopUpButton()->isEnabled());
  EXPECT_TRUE(controller->explanationForPeripheralZoneTextField()->isEnabled());
  EXPECT_EQ(tz->segment()->state(), PSRSegmentStateNormal);

  controller->setSequence(PSRScoreTypeDCE);
  EXPECT_FALSE(controller->classificationZonePopUpButton()->isVisible());
  EXPECT_TRUE(controller->classificationHelpButton()->isVisible());
  EXPECT_EQ(controller->classificationRows().size(), 3);
}

TEST_F(PSRWindowControllerTest, ScoreStepsFollowTheClickedRowAndAutoComputeGuardsPIRADS) {
  open();
  PSRLesion* a = addLesion("PZpl", PSRSegmentLevelBase, PSRSegmentSideLeft);
  PSRLesion* b = addLesion("PZpl", PSRSegmentLevelBase, PSRSegmentSideRight);
  controller->lesionsArrayController()->setSelectedObjects({a});
  const int aDWI = a->scoreDWI(), bDWI = b->scoreDWI();
  controller->incrementSelectedLesionScoreType(PSRScoreTypeDWI, 1);  // a click in b's row
  EXPECT_EQ(b->scoreDWI(), PSRLesion::incrementScore(bDWI, PSRMaxScore));
  EXPECT_EQ(a->scoreDWI(), aDWI);
  EXPECT_EQ(controller->sequence(), PSRScoreTypeDWI);

  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  const int before = a->scorePIRADS();
  controller->incrementScorePIRADS();
  ASSERT_EQ(alerts.alerts.size(), 1u);
  EXPECT_EQ(alerts.alerts[0].messageText, "PI-RADS");
  EXPECT_EQ(a->scorePIRADS(), before);

  // Switching auto-compute off and cancelling puts the setting back.
  PSRLesion::setAutoComputePIRADS(false);
  alerts.alertAnswers = {1};
  controller->autoComputePIRADS();
  EXPECT_TRUE(PSRLesion::autoComputePIRADS());
}

TEST_F(PSRWindowControllerTest, DeleteKeyRemovesTheSelectedRowOnly) {
  open();
  addLesion("CZ", PSRSegmentLevelBase, PSRSegmentSideLeft);
  addLesion("CZ", PSRSegmentLevelBase, PSRSegmentSideRight);
  controller->lesionsArrayController()->setSelectedObjects({});
  controller->deleteKeyPressed();
  EXPECT_EQ(controller->lesionsArrayController()->count(), 2);
  controller->lesionsArrayController()->setSelectionIndexes({1});
  controller->deleteKeyPressed();
  ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects()[0]->segment()->side(),
            PSRSegmentSideLeft);
}

TEST_F(PSRWindowControllerTest, LanguageSwitchRenamesThePerformingPhysicianLine) {
  open();
  controller->conclusionTextView()->setPlainText("Findings.\nPerforming Physician: Curie Marie");
  controller->setReportLanguage("fr");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "Findings.\nMédecin réalisateur : Curie Marie");
  controller->setReportLanguage("en");
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(),
            "Findings.\nPerforming Physician: Curie Marie");
}

TEST_F(PSRWindowControllerTest, CreateReportEmbedsFourMapsAndRestoresTheMap) {
  open();
  PSRLesion* a = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  controller->setSequence(PSRScoreTypeDWI);
  controller->lesionsArrayController()->setSelectedObjects({a});
  const QRect frame = controller->map()->geometry();
  const QTransform transform = controller->map()->transform();

  controller->psrReport()->setOutputType(0);
  controller->createReport();
  PSRReport* report = controller->psrReport();
  for (const QByteArray& svg :
       {report->svgDataT2(), report->svgDataDWI(), report->svgDataDCE(), report->svgDataPIRADS()}) {
    EXPECT_FALSE(svg.isEmpty());
    EXPECT_TRUE(svg.contains("<svg"));
  }
  EXPECT_NE(report->svgDataT2(), report->svgDataPIRADS());  // coloured by different scores
  EXPECT_EQ(controller->map()->scoreType(), PSRScoreTypeDWI);
  EXPECT_EQ(controller->map()->geometry(), frame);
  EXPECT_EQ(controller->map()->transform(), transform);
  EXPECT_TRUE(controller->lesionsArrayController()->selectedObjects().isEmpty());
  EXPECT_EQ(report->lesions().size(), 1);
  EXPECT_EQ(report->htmlString().count("data:image/svg+xml;base64,"), 5);  // summary + four
}

TEST_F(PSRWindowControllerTest, PDFReportShowsPatientLesionsCategoriesAndConclusion) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  open();
  PSRLesion* a = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  a->setScoreDWI(3);
  a->setScoreDCE(1);
  a->computePIRADS();
  PSRLesion* b = addLesion("TZa", PSRSegmentLevelApex, PSRSegmentSideLeft);
  b->setScoreT2(5);
  b->computePIRADS();
  PSRLesion* c = addLesion("PZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  c->setScoreT2(2);
  c->setScoreDWI(2);
  c->computePIRADS();
  // Pasted with a direction override and a non-character, which must print as typed.
  controller->conclusionTextView()->setPlainText(
      QString::fromUtf16(u"Suspicious lesion A, biopsy advised.\nRTL\u202Eabc\u202C\uFFFF"));

  // For a look at the window: PSR_TEST_WINDOW_SHOT names where to save a picture of it.
  if (!qEnvironmentVariableIsEmpty("PSR_TEST_WINDOW_SHOT")) {
    controller->lesionsArrayController()->setSelectedObjects({a});
    controller->window()->resize(1280, 820);
    QCoreApplication::processEvents();
    controller->window()->grab().save(qEnvironmentVariable("PSR_TEST_WINDOW_SHOT"));
  }
  const QString path = psrtest::processFolder() + "/report.pdf";
  // For a look at the page: PSR_TEST_REPORT_COPY names where to keep a copy.
  ASSERT_TRUE(writePDFReport(controller->psrReport(), path, "PSR_TEST_REPORT_COPY"));
  QString text;
  ASSERT_TRUE(reporttesting::pdfText(path, &text));
  EXPECT_TRUE(text.contains("Doe Jane")) << text.toStdString();
  EXPECT_TRUE(text.contains("PI-RADS 4"));
  EXPECT_TRUE(text.contains("PI-RADS 5"));
  EXPECT_TRUE(text.contains("PI-RADS 2")) << text.toStdString();
  for (const char* name : {"PZpm", "TZa", "PZa"}) EXPECT_TRUE(text.contains(name)) << name;
  EXPECT_TRUE(text.contains("Suspicious lesion A, biopsy advised."));
  EXPECT_TRUE(text.contains("RTLabc")) << text.toStdString();
  EXPECT_FALSE(text.contains(QChar(0xFFFD)));
}

// A conclusion and a comment pasted with direction overrides, isolates and stray characters are
// stored and printed as they were typed: the saved state and the report page leave those out,
// each with one log line.
TEST_F(PSRWindowControllerTest, PastedDirectionOverridesReachNeitherTheSavedStateNorTheReport) {
  open();
  addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight)
      ->setComment(QString::fromUtf16(u"left\u2067 12 \u2069mm\uFFFE"));
  controller->conclusionTextView()->setPlainText(
      QString::fromUtf16(u"RTL\u202Eabc\u202C, lesion \u202D12\u202C mm\u0007"));
  controller->psrReport()->setOutputType(0);
  controller->createReport();
  const QString page = controller->psrReport()->htmlString();
  for (char16_t c : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E', u'\u2066', u'\u2067',
                     u'\u2068', u'\u2069', u'\uFFFE', u'\uFFFF', u'\u0007'})
    EXPECT_FALSE(page.contains(QChar(c))) << int(c);
  EXPECT_TRUE(page.contains("RTLabc, lesion 12 mm"));
  EXPECT_TRUE(page.contains("left 12 mm"));
  EXPECT_EQ(logLines.filter("report page:").size(), 1);

  closeWindow();
  EXPECT_EQ(logLines.filter("saved state:").size(), 1);
  EXPECT_EQ(logLines.filter("property list:").size(), 0);  // nothing left for the writer
  open();
  EXPECT_EQ(controller->conclusionTextView()->toPlainText(), "RTLabc, lesion 12 mm");
  ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects()[0]->comment(), "left 12 mm");
}

// The radiologist's gesture: a press and a drag on a sector of the map draw a lesion there,
// which the table lists and selects.
TEST_F(PSRWindowControllerTest, DrawingOnTheMapAddsASelectedLesion) {
  open();
  PSRDiagramView* view = controller->map();
  PSRSegment* target = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF design = target->path().boundingRect().center();
  auto widgetPoint = [&](const QPointF& d) {
    const QPointF v = view->transform().map(d);
    return QPoint(qRound(v.x()), qRound(view->height() - v.y()));
  };
  const QPoint start = widgetPoint(design);
  ASSERT_TRUE(target->path().contains(design));
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
  QMouseEvent move(QEvent::MouseMove, start + QPoint(12, 10),
                   view->mapToGlobal(start + QPoint(12, 10)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start + QPoint(12, 10));
  QCoreApplication::processEvents();

  ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
  PSRLesion* lesion = controller->lesionsArrayController()->arrangedObjects().first();
  EXPECT_EQ(lesion->segment(), target);
  EXPECT_EQ(controller->lesionsTableModel()->rowCount(), 1);
  EXPECT_EQ(controller->lesionsArrayController()->selectedObjects(), QList<PSRLesion*>{lesion});
  EXPECT_EQ(controller->lesionsTable()->selectionModel()->selectedRows().size(), 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Typed lengths, through the table's own editor as the radiologist types them.

using reporttesting::editCell;
using reporttesting::LeaveEditor;

// The saved state's first lesion as the window would save it now.
QVariantMap firstSavedLesion(PSRWindowController& controller) {
  const std::optional<QVariantMap> state = controller.dictionaryRepresentation();
  return state ? state->value("lesions").toList().value(0).toMap() : QVariantMap();
}

TEST_F(PSRWindowControllerTest, ALengthShowsAsKeptAndAnEditorLeftUntouchedKeepsIt) {
  open();
  PSRLesion* lesion = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  QTableView* table = controller->lesionsTable();
  const QAbstractItemModel* model = table->model();
  const QModelIndex ap = model->index(0, PSRLesionsTableModel::ColumnAP);
  const QString typed = QStringLiteral("9.95"), width = QStringLiteral("1.23456");
  ASSERT_TRUE(editCell(table, ap, &typed, LeaveEditor::Return));
  ASSERT_TRUE(editCell(table, model->index(0, PSRLesionsTableModel::ColumnWidth), &width,
                       LeaveEditor::Return));
  EXPECT_EQ(lesion->lengthAP(), 9.95f);
  // Shown, exported, printed and stored as typed, never rounded to one digit.
  EXPECT_EQ(ap.data().toString(), "9.95");
  EXPECT_TRUE(controller->CSVStringIncludingHeaders(true).contains("\"9.95 mm\""));
  EXPECT_EQ(PSRLesionColumns::table().reportRow(*lesion).value("length_AP").toString(), "9.95 mm");
  EXPECT_EQ(firstSavedLesion(*controller).value("lengthAP").toDouble(), 9.95);
  EXPECT_EQ(model->index(0, PSRLesionsTableModel::ColumnWidth).data().toString(), "1.23456 cm");

  // Opened and left without typing, by Return or by a click elsewhere: nothing changes, the
  // estimated lengths (shown rounded) stay estimates and the volume stays as it was.
  const QVariantMap kept = firstSavedLesion(*controller);
  const QString volume = lesion->volumeString();
  for (LeaveEditor leave : {LeaveEditor::Return, LeaveEditor::FocusElsewhere}) {
    for (int column : {PSRLesionsTableModel::ColumnWidth, PSRLesionsTableModel::ColumnAP,
                       PSRLesionsTableModel::ColumnLR, PSRLesionsTableModel::ColumnCC,
                       PSRLesionsTableModel::ColumnComment}) {
      SCOPED_TRACE(column);
      ASSERT_TRUE(editCell(table, model->index(0, column), nullptr, leave,
                           controller->conclusionTextView()));
      EXPECT_EQ(firstSavedLesion(*controller), kept);
      EXPECT_EQ(lesion->lengthLR(), 0.0f) << "an estimate became a measure";
      EXPECT_EQ(lesion->volumeString(), volume);
    }
  }
}

TEST_F(PSRWindowControllerTest, ATypedLengthReadsTheSameInEitherLanguageOrIsRefusedAloud) {
  open();
  PSRLesion* lesion = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  QTableView* table = controller->lesionsTable();
  const QModelIndex ap = table->model()->index(0, PSRLesionsTableModel::ColumnAP);
  const QString notANumber = QStringLiteral(
      "Not taken: \u201C%1\u201D is not a plain number. Type the digits with a point or a comma "
      "before the decimals, without thousands separators.");
  struct Case {
    const char* language;
    const char* typed;
    float kept;  // 0: refused, the length as it was
  };
  const Case cases[] = {{"en", "0,125", 0.125f}, {"en", "12,5", 12.5f},   {"en", "1,5", 1.5f},
                        {"fr", "12,5", 12.5f},   {"fr", "0.125", 0.125f}, {"en", "1,234.5", 0},
                        {"fr", "1 234,5", 0},    {"en", "1e2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.typed);
    controller->setReportLanguage(QString::fromLatin1(c.language));
    lesion->setAutocompletedLengthAP(7);
    const QString typed = QString::fromUtf8(c.typed);
    ASSERT_TRUE(editCell(table, ap, &typed, LeaveEditor::Return));
    EXPECT_EQ(lesion->lengthAP(), c.kept > 0 ? c.kept : 7.0f);
    EXPECT_EQ(reporttesting::refusalNote(controller->window()),
              c.kept > 0 ? QString() : notANumber.arg(typed));
  }
}

// The radiologist types a length beyond what a prostate holds and presses Return: the editor
// closes, the cell shows the length it had, and the reason stays in the window until the user
// dismisses it or an edit is taken, whatever has the focus meanwhile.
TEST_F(PSRWindowControllerTest, ARefusedLengthIsToldInTheWindowUntilTheUserActs) {
  open();
  PSRLesion* lesion = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  lesion->setAutocompletedLengthAP(12);
  QTableView* table = controller->lesionsTable();
  const QModelIndex ap = table->model()->index(0, PSRLesionsTableModel::ColumnAP);
  const QString why = QStringLiteral("Not taken: no prostate holds a length over 150 mm.");
  const QString over = QStringLiteral("150.1"), fine = QStringLiteral("14");
  for (LeaveEditor leave : {LeaveEditor::Return, LeaveEditor::FocusElsewhere}) {
    ASSERT_TRUE(editCell(table, ap, &over, leave, controller->conclusionTextView()));
    EXPECT_EQ(lesion->lengthAP(), 12.0f);
    EXPECT_EQ(ap.data().toString(), "12.0");
    controller->conclusionTextView()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(reporttesting::refusalNote(controller->window()), why);
  }
  // The user acts: a length taken clears it.
  ASSERT_TRUE(editCell(table, ap, &fine, LeaveEditor::Return));
  EXPECT_EQ(lesion->lengthAP(), 14.0f);
  EXPECT_EQ(reporttesting::refusalNote(controller->window()), QString());
  // Or the note's own button.
  ASSERT_TRUE(editCell(table, ap, &over, LeaveEditor::Return));
  EXPECT_EQ(reporttesting::refusalNote(controller->window()), why);
  auto* dismiss = controller->window()->findChild<QToolButton*>("editRefusalDismiss");
  ASSERT_NE(dismiss, nullptr);
  QTest::mouseClick(dismiss, Qt::LeftButton);
  EXPECT_EQ(reporttesting::refusalNote(controller->window()), QString());
}

// The radiologist types a length and, with the cell's editor still open, closes the window with
// its close box or chooses an export: what was typed is taken first, as leaving the cell would
// take it. A refused length stops the export and keeps the window open, with the reason.
TEST_F(PSRWindowControllerTest, ATypingNotYetLeftIsTakenBeforeTheWindowClosesOrWrites) {
  open();
  PSRLesion* lesion = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  lesion->setAutocompletedLengthAP(12);
  // The table shows the new lesion (a queued refresh) before the user types into it.
  QCoreApplication::processEvents();
  auto apCell = [this] {
    return controller->lesionsTable()->model()->index(0, PSRLesionsTableModel::ColumnAP);
  };
  const QString fourteen = QStringLiteral("14"), over = QStringLiteral("150.1"),
                fifteen = QStringLiteral("15,5");

  // An export chosen from the menu, the editor open: the CSV has the typed length.
  ASSERT_TRUE(editCell(controller->lesionsTable(), apCell(), &fifteen, LeaveEditor::Open));
  const QString csv = psrtest::processFolder() + QStringLiteral("/typed.csv");
  {
    n2::ScriptedUserInteraction panels;
    panels.savePanelAnswers = {csv};
    n2::ScopedUserInteraction scope(&panels);
    auto* exportCSV = controller->window()->findChild<QAction*>("actionExportAsCSV");
    ASSERT_NE(exportCSV, nullptr);
    exportCSV->trigger();
  }
  QFile written(csv);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().contains("\"15.5 mm\""));
  EXPECT_EQ(lesion->lengthAP(), 15.5f);

  // Too long a length, the editor open, then the export: it stops, and says why. Going on, it
  // would write the length the lesion had, not the one on the screen.
  const QString refusal = QStringLiteral("Not taken: no prostate holds a length over 150 mm.");
  ASSERT_TRUE(editCell(controller->lesionsTable(), apCell(), &over, LeaveEditor::Open));
  const QString stopped = psrtest::processFolder() + QStringLiteral("/refused.csv");
  {
    n2::ScriptedUserInteraction panels;
    panels.savePanelAnswers = {stopped};
    n2::ScopedUserInteraction scope(&panels);
    controller->window()->findChild<QAction*>("actionExportAsCSV")->trigger();
  }
  EXPECT_FALSE(QFile::exists(stopped));
  EXPECT_EQ(reporttesting::refusalNote(controller->window()), refusal);
  EXPECT_EQ(lesion->lengthAP(), 15.5f);
  // Put away, so that the close below has to tell it anew.
  auto* dismiss = controller->window()->findChild<QToolButton*>("editRefusalDismiss");
  ASSERT_NE(dismiss, nullptr);
  QTest::mouseClick(dismiss, Qt::LeftButton);
  ASSERT_EQ(reporttesting::refusalNote(controller->window()), QString());

  // Too long a length, the editor open: the window stays, and says why.
  ASSERT_TRUE(editCell(controller->lesionsTable(), apCell(), &over, LeaveEditor::Open));
  EXPECT_FALSE(controller->window()->close());
  EXPECT_TRUE(controller->window()->isVisible());
  EXPECT_EQ(reporttesting::refusalNote(controller->window()), refusal);
  EXPECT_EQ(lesion->lengthAP(), 15.5f);

  // A length it takes, the editor open, then the close box: saved, and read back.
  ASSERT_TRUE(editCell(controller->lesionsTable(), apCell(), &fourteen, LeaveEditor::Open));
  EXPECT_TRUE(controller->window()->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(controller.isNull());
  open();
  ASSERT_EQ(controller->lesionsArrayController()->count(), 1);
  EXPECT_EQ(controller->lesionsArrayController()->arrangedObjects().first()->lengthAP(), 14.0f);
}

// A lesion measured 12.5 x 13 x 14 mm is 1,183 mm³: printed in cm³ with the report language's
// decimal separator in the CSV and the report, whatever the program's own locale.
TEST_F(PSRWindowControllerTest, TheVolumeIsPrintedInTheReportsLanguage) {
  open();
  PSRLesion* lesion = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  lesion->setAutocompletedLengthAP(12.5f);
  lesion->setAutocompletedLengthLR(13);
  lesion->setAutocompletedLengthCC(14);
  for (const char* language : {"fr", "en"}) {
    SCOPED_TRACE(language);
    controller->setReportLanguage(QString::fromLatin1(language));
    const QString volume =
        QString::fromLatin1(*language == 'f' ? "1,2" : "1.2") + QStringLiteral(" cm\u00B3");
    const QString csv = controller->CSVStringIncludingHeaders(true);
    EXPECT_TRUE(csv.contains(QStringLiteral("\"%1\"").arg(volume))) << csv.toStdString();
    EXPECT_EQ(PSRLesionColumns::table().reportRow(*lesion).value("volume").toString(), volume);
  }
}
