// What the diagram plug-ins' report windows share: a findings table and its list selecting the
// same rows, the delete keys, restored findings up to the cap, the study's report information,
// the change of report language, and the window's controls left out of the diagram's pictures.

#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "DiagramWindowWiring.h"
#include "EditRefusalBanner.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"
#include "kit/ArrangedList.h"

namespace {

using fwtest::FindingsTableSelection;
using windowtest::TestWindowController;

// A finding with a number and a stored form naming it.
class Finding : public kit::ListItem {
 public:
  // The index stays 0 until the list numbers its findings; sorting and selection hooks do nothing.
  explicit Finding(QString name = {}) : name(std::move(name)) {}
  quint64 index() const override { return m_index; }
  void setIndex(quint64 index) override { m_index = index; }
  QVariant sortValue(const QString&) const override { return {}; }
  void setSelected(bool) override {}
  QVariantMap dictionaryRepresentation() const { return {{QStringLiteral("name"), name}}; }
  QString name;

 private:
  quint64 m_index = 0;
};

class Findings : public kit::ArrangedListOf<Finding> {
 public:
  // The list is built with kit::lesionCap of maximum, 20 unless given.
  explicit Findings(int maximum = 20) : ArrangedListOf(kit::lesionCap(maximum, nullptr)) {}
};

// One row per arranged finding, `columns` wide columns; rebuilt when the list changes.
class FindingsModel : public QAbstractTableModel {
 public:
  FindingsModel(Findings* list, int columns) : m_list(list), m_columns(columns) {
    // Any change of the arranged list resets the whole model, so the row count always follows the
    // list's count.
    connect(list, &kit::ArrangedList::arrangedObjectsChanged, this, [this] {
      beginResetModel();
      endResetModel();
    });
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : m_list->count();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : m_columns;
  }
  // Only display text, made from the position: row 0, column 1 reads "finding 1, column 1".
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return QStringLiteral("finding %1, column %2").arg(index.row() + 1).arg(index.column());
  }

 private:
  Findings* m_list;
  int m_columns;
};

// Names the findings F1, F2, … and numbers them once all are in; a failed add returns from this
// helper only, and the calling test goes on.
void addFindings(Findings& list, int count) {
  for (int i = 0; i < count; ++i) {
    auto finding = std::make_unique<Finding>(QStringLiteral("F%1").arg(i + 1));
    ASSERT_TRUE(list.addObject(finding));
  }
  list.updateIndexes();
}

// QItemSelectionModel::selectedRows lists only rows whose every column is selected, so a partly
// selected row is not counted.
QSet<int> selectedRows(const QTableView& table) {
  QSet<int> rows;
  for (const QModelIndex& index : table.selectionModel()->selectedRows()) rows.insert(index.row());
  return rows;
}

// A small window with a findings table and a line edit to take the focus elsewhere.
class DiagramWindowPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(320, 200);
    auto* layout = new QVBoxLayout(&window);
    table = new QTableView(&window);
    other = new QLineEdit(&window);
    layout->addWidget(table);
    layout->addWidget(other);
    // Whole-row selection, and 150-pixel columns so an 8-column model is far wider than the
    // 320-pixel window and scrolls sideways.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setDefaultSectionSize(150);
  }
  // The window must be active for the focus the delete-key cases set to take.
  void show() {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Members are built in this order, so ui exists before scopedUi is handed its address; alerts
  // collect in ui.alerts.
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  windowtest::LogCapture log;
  QWidget window;
  QTableView* table = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(DiagramWindowPartsTest, TheTableAndTheListSelectTheSameRowsWithoutEchoes) {
  Findings list;
  addFindings(list, 5);
  FindingsModel model(&list, 4);
  table->setModel(&model);
  FindingsTableSelection selection(table, &list, nullptr);
  // tableChanges counts selections the table hands to the list; listChanges counts the list's own
  // selection signal.
  QSignalSpy tableChanges(&selection, &FindingsTableSelection::tableSelectionChanged);
  QSignalSpy listChanges(&list, &kit::ArrangedList::selectionChanged);

  // The user's rows become the list's selection.
  table->selectionModel()->select(model.index(1, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(list.selectionIndexes(), QSet<int>({1}));
  EXPECT_EQ(tableChanges.count(), 1);
  table->selectionModel()->select(model.index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(list.selectionIndexes(), QSet<int>({1, 3}));
  EXPECT_EQ(tableChanges.count(), 2);

  // The list's selection (the diagram's) shows in the table as whole rows; that change of the
  // table is not handed back to the list.
  listChanges.clear();
  ASSERT_TRUE(list.setSelectionIndexes({0, 4}));
  ASSERT_EQ(listChanges.count(), 1);
  // The table gets rows 0 and 4, 2 × 4 = 8 indexes, while neither count moves: the table's change
  // is not sent back.
  selection.showListSelection();
  EXPECT_EQ(selectedRows(*table), QSet<int>({0, 4}));
  EXPECT_EQ(table->selectionModel()->selectedIndexes().size(), 2 * model.columnCount());
  EXPECT_EQ(tableChanges.count(), 2);
  EXPECT_EQ(listChanges.count(), 1);
  EXPECT_EQ(list.selectionIndexes(), QSet<int>({0, 4}));

  // Nothing selected in the list: nothing in the table.
  list.setSelectionIndexes({});
  selection.showListSelection();
  EXPECT_TRUE(selectedRows(*table).isEmpty());
}

TEST_F(DiagramWindowPartsTest, ASingleSelectedRowComesIntoViewWithoutAMoveSideways) {
  Findings list;
  addFindings(list, 20);
  FindingsModel model(&list, 8);
  table->setModel(&model);
  FindingsTableSelection selection(table, &list, nullptr);
  show();
  QScrollBar* sideways = table->horizontalScrollBar();
  ASSERT_GT(sideways->maximum(), 0);
  // Scrolled halfway sideways first, so the check can see that bringing row 19 into view moves
  // only vertically.
  sideways->setValue(sideways->maximum() / 2);
  const int scrolled = sideways->value();
  ASSERT_GT(scrolled, 0);

  list.setSelectionIndexes({19});
  selection.showListSelection();
  const QRect rowRect = table->visualRect(model.index(19, 0));
  EXPECT_GE(rowRect.top(), 0);
  EXPECT_LE(rowRect.bottom(), table->viewport()->height());
  EXPECT_EQ(sideways->value(), scrolled);

  // Several rows: nothing scrolls.
  table->verticalScrollBar()->setValue(0);
  // With two rows selected the table stays at the top, though row 19 is out of sight.
  list.setSelectionIndexes({15, 19});
  selection.showListSelection();
  EXPECT_EQ(table->verticalScrollBar()->value(), 0);
}

TEST_F(DiagramWindowPartsTest, DeleteKeysRemoveTheSelectedFindingsOnlyWhereTheFocusIs) {
  struct Case {
    const char* name;
    bool focusOnTable;
    QSet<int> selected;
    int remaining;
  };
  // Worked case: F1–F5 with rows 1 and 3 selected and the focus on the table leave F1, F3, F5,
  // numbered 1, 2, 3.
  const Case cases[] = {
      {"focus on the table, two selected", true, {1, 3}, 3},
      {"focus elsewhere", false, {1, 3}, 5},
      {"focus on the table, none selected", true, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Findings list;
    addFindings(list, 5);
    FindingsModel model(&list, 2);
    table->setModel(&model);
    show();
    (c.focusOnTable ? static_cast<QWidget*>(table) : other)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return QApplication::focusWidget() == (c.focusOnTable ? static_cast<QWidget*>(table) : other);
    }));
    list.setSelectionIndexes(c.selected);
    QSignalSpy display(&list, &kit::ArrangedList::displayNeeded);
    // The expected survivors are taken before the deletion, dropping the selected rows only when
    // the table holds the focus; otherwise all five stay.
    const QList<Finding*> kept = [&] {
      QList<Finding*> out = list.arrangedObjects();
      if (c.focusOnTable) {
        for (int row : c.selected) out.removeAll(list.arrangedObjects().at(row));
      }
      return out;
    }();

    fwtest::deleteSelectedFindings(list, {table, nullptr});

    EXPECT_EQ(list.count(), c.remaining);
    EXPECT_EQ(list.arrangedObjects(), kept);
    // Renumbered 1..n after a removal; nothing touched otherwise.
    for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.arrangedObjects()[i]->index(), i + 1u);
    // Nothing removed, so no displayNeeded signal either.
    if (c.remaining == 5) {
      EXPECT_EQ(display.count(), 0);
    }
    // The model and list die with this iteration while the table lives on in the fixture, so the
    // table lets go of the model first.
    table->setModel(nullptr);
  }
}

TEST_F(DiagramWindowPartsTest, RestoredFindingsPastTheCapAreCarriedOverAndToldOnce) {
  struct Case {
    const char* name;
    int stored;
    int listed;
  };
  // With a cap of 3: 2 and 3 findings fit, 5 leaves 2 over.
  for (const Case& c :
       {Case{"under the cap", 2, 2}, Case{"at the cap", 3, 3}, Case{"past the cap", 5, 3}}) {
    SCOPED_TRACE(c.name);
    ui.alerts.clear();
    log.lines.clear();
    Findings list(3);
    std::vector<std::unique_ptr<Finding>> restored;
    for (int i = 0; i < c.stored; ++i) {
      restored.push_back(std::make_unique<Finding>(QStringLiteral("F%1").arg(i + 1)));
      restored.back()->setIndex(quint64(7 + i));  // numbers that are not 1..n
    }
    // carried already holds an entry that is no finding, to show that refused findings go in front
    // of it and it is kept.
    const QVariantMap noFinding{{QStringLiteral("junk"), 1}};
    QVariantList carried{noFinding};
    QStringList notRead{QStringLiteral("earlier")};

    // Past the cap: F1–F3 are listed as 1–3, carried becomes [F4, F5, junk], notRead gains "2
    // lesions past the limit of 3", and there is one alert and one log line.
    kit::addRestoredFindings(list, restored, carried, notRead, QStringLiteral("TestWindow"),
                             QStringLiteral("lesions"), 3);

    ASSERT_EQ(list.count(), c.listed);
    for (int i = 0; i < c.listed; ++i) {
      EXPECT_EQ(list.arrangedObjects()[i]->name, QStringLiteral("F%1").arg(i + 1));
      EXPECT_EQ(list.arrangedObjects()[i]->index(), i + 1u);
    }
    const int refused = c.stored - c.listed;
    ASSERT_EQ(carried.size(), refused + 1);
    for (int i = 0; i < refused; ++i)
      EXPECT_EQ(carried[i].toMap().value("name").toString(),
                QStringLiteral("F%1").arg(c.listed + i + 1));
    EXPECT_EQ(carried.last().toMap(), noFinding);
    if (refused == 0) {
      EXPECT_EQ(notRead, QStringList{"earlier"});
      EXPECT_TRUE(ui.alerts.empty());
      EXPECT_FALSE(log.contains(QStringLiteral("not restored")));
    } else {
      EXPECT_EQ(notRead, (QStringList{"earlier", "2 lesions past the limit of 3"}));
      EXPECT_EQ(ui.alerts.size(), 1u);
      EXPECT_TRUE(log.contains(QStringLiteral("TestWindow: 2 saved lesions beyond 3 not restored")))
          << log.lines.join('\n').toStdString();
    }
  }
}

// A refusal note under a findings table in a window laid out as the report windows are (a
// diagram above that takes what room is left, the table and a column beside it below, a field
// under the table): told and dismissed, it moves nothing: every other part of the window, the
// table's top and its rows stay where they were, so that a click meant for a row lands on it.
// Its room comes from the table's bottom, down to the table's least height, which it then
// covers. A one-line field, which cannot be made lower, is given the note's room by the layout.
TEST(RefusalNote, MovesNothingInTheWindowWhenItComesAndGoes) {
  // The same reason four times over, so the note is told a long text as well as a short one.
  const QString longWhy =
      QStringLiteral("Not taken: \u201C61\u201D is not a plain number. ").repeated(4);
  struct Case {
    const char* name;
    bool grid;          // the table in a grid's cell rather than a box
    int windowHeight;   // the room the window gives the lower part
    bool tableAtLeast;  // the table is at its least height: the note covers its bottom
  };
  const Case cases[] = {
      {"box, room to spare", false, 560, false},
      {"grid, room to spare", true, 560, false},
      {"box, the table at its least height", false, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* diagram = new QWidget(&window);
    // The diagram takes whatever height is left, so any change of the lower part's height would
    // move it.
    diagram->setMinimumSize(300, 100);
    diagram->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(diagram);
    auto* table = new QTableView(&window);
    // The table's least height; the third case expects its 300-pixel window to bring the table
    // down to exactly this.
    table->setMinimumSize(300, 150);
    auto* under = new QLineEdit(&window);
    auto* beside = new QTextEdit(&window);
    if (c.grid) {
      auto* lower = new QGridLayout();
      lower->addWidget(table, 0, 0);
      lower->addWidget(under, 1, 0);
      lower->addWidget(beside, 0, 1, 2, 1);
      layout->addLayout(lower);
    } else {
      auto* lower = new QHBoxLayout();
      auto* column = new QVBoxLayout();
      column->addWidget(table);
      column->addWidget(under);
      lower->addLayout(column);
      lower->addWidget(beside);
      layout->addLayout(lower);
    }
    Findings list;
    addFindings(list, 12);
    FindingsModel model(&list, 2);
    table->setModel(&model);
    auto* note = new fwtest::EditRefusalBanner(table, QStringLiteral("Dismiss"));
    window.resize(640, c.windowHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets the layout settle before any position is taken.
    QCoreApplication::processEvents();
    // Guards the case itself: the window height must leave the table room to spare, or exactly its
    // least height, as the case says.
    ASSERT_EQ(table->height() == table->minimumHeight(), c.tableAtLeast) << table->height();

    // Window positions of the parts around the table, the table's top edge alone (zero height,
    // since its bottom may move) and each row's rectangle.
    const auto where = [&] {
      QList<QRect> places;
      for (QWidget* part : QList<QWidget*>{diagram, under, beside})
        places << QRect(part->mapTo(&window, QPoint()), part->size());
      places << QRect(table->mapTo(&window, QPoint()), QSize(table->width(), 0));
      for (int row = 0; row < model.rowCount(); ++row)
        places << table->visualRect(model.index(row, 0)).translated(table->viewport()->pos());
      return places;
    };
    const QList<QRect> before = where();
    const QRect tableBefore = table->geometry();
    const QSize windowBefore = window.size();

    // Told twice, short then long, with no dismiss between, so a note already shown is also
    // resized in place.
    for (const QString& why : {QStringLiteral("Not taken."), longWhy}) {
      note->tell(why);
      QCoreApplication::processEvents();
      ASSERT_TRUE(note->isVisible());
      EXPECT_EQ(where(), before) << why.toStdString();
      EXPECT_EQ(window.size(), windowBefore);
      // The note lies in the table's room, along its bottom, whole.
      EXPECT_TRUE(tableBefore.contains(note->geometry()));
      EXPECT_EQ(note->geometry().bottom(), tableBefore.bottom());
      EXPECT_GE(note->height(), note->heightForWidth(note->width()));
      // At its least height the table keeps its size and the note covers its bottom; otherwise the
      // table ends one pixel above the note.
      if (c.tableAtLeast)
        EXPECT_EQ(table->geometry(), tableBefore);
      else
        EXPECT_EQ(table->geometry().bottom() + 1, note->geometry().top());
    }
    note->dismiss();
    QCoreApplication::processEvents();
    EXPECT_EQ(where(), before);
    EXPECT_EQ(table->geometry(), tableBefore);
  }

  // Under a one-line field the layout makes room for the note, and takes it back.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  layout->addWidget(field);
  layout->addStretch();
  auto* note = new fwtest::EditRefusalBanner(field, QStringLiteral("Dismiss"));
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect fieldBefore = field->geometry();
  note->tell(QStringLiteral("Not taken."));
  QCoreApplication::processEvents();
  EXPECT_EQ(field->geometry(), fieldBefore);
  EXPECT_EQ(note->geometry().top(), fieldBefore.bottom() + 1);
  EXPECT_GE(note->height(), note->minimumSizeHint().height());
  note->dismiss();
  QCoreApplication::processEvents();
  EXPECT_EQ(field->geometry(), fieldBefore);
}

// ---------------------------------------------------------------------------------------------
// With a report window

// A diagram with a blue control at its top right besides the red square, and a controller that
// hides it for the pictures of the diagram, recording the calls.
class ControlsDiagramView : public windowtest::TestDiagramView {
 public:
  using TestDiagramView::TestDiagramView;
  bool controlShown = true;

 protected:
  // The blue control fills design (224, 260)–(254, 290), the corner opposite the red square, and
  // is left out while controlShown is false.
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override {
    TestDiagramView::drawRect(painter, dirtyRect);
    if (!controlShown) return;
    painter.save();
    concatTransform(painter);
    painter.fillRect(QRectF(224, 260, 30, 30), QColor(0, 0, 255));
    painter.restore();
  }
};

// Builds its own diagram by calling the grandparent's setupInterface rather than
// TestWindowController's, so only one diagram view is added; prepare hides the control and taken
// shows it again, each call logged in calls.
class PictureWindowController : public TestWindowController {
 public:
  QStringList calls;
  // Null until the window is set up; the cast holds because setupInterface only ever stores a
  // ControlsDiagramView.
  ControlsDiagramView* controls() const {
    return static_cast<ControlsDiagramView*>(diagram.data());
  }

 protected:
  void setupInterface(QMainWindow* window) override {
    fwtest::TDYStructuredReportWindowController::setupInterface(window);
    diagram = new ControlsDiagramView(window->centralWidget());
    diagram->setObjectName(QStringLiteral("diagramView"));
    diagram->setFixedSize(254, 290);
    window->centralWidget()->layout()->addWidget(diagram);
  }
  void prepareDiagramForPicture(DiagramPicture picture) override {
    calls << QStringLiteral("prepare %1").arg(int(picture));
    controls()->controlShown = false;
  }
  void diagramPictureTaken() override {
    calls << QStringLiteral("taken");
    controls()->controlShown = true;
  }
};

class DiagramWindowTest : public ::testing::Test {
 protected:
  // The language default is removed before and after each test so one test's choice does not carry
  // over. No birth date, an accession number and a performing physician give the study-information
  // test its values.
  void SetUp() override {
    n2::UserDefaults::standard().removeObjectForKey(kLanguage);
    windowtest::StudySpec spec;
    spec.birthDate = std::nullopt;
    spec.accessionNumber = QStringLiteral("A-17");
    spec.performingPhysician = QStringLiteral("House^Gregory");
    db.reset(windowtest::newDatabase());
    ASSERT_TRUE(study = windowtest::addStudy(db.get(), spec));
    ASSERT_TRUE(viewer = windowtest::openViewer(study));
  }
  // Delivering deferred deletes after closing destroys objects queued with deleteLater before the
  // fixture's members, the database among them, go away.
  void TearDown() override {
    if (controller) controller->close();
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    n2::UserDefaults::standard().removeObjectForKey(kLanguage);
  }
  // The test's report window on the study's viewer, shown.
  template <class Controller>
  Controller* open() {
    auto* c = new Controller();
    // controller is a QPointer, so TearDown skips a controller already deleted.
    controller = c;
    c->setViewerController(viewer.data());
    c->showWindow();
    return c;
  }

  const QString kLanguage = QStringLiteral("TandryPreferedLanguageForReports");
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
  QPointer<fwtest::TDYStructuredReportWindowController> controller;
};

TEST_F(DiagramWindowTest, TheDiagramsPicturesLeaveTheControlsOutAndTheWindowShowsThemAgain) {
  auto* c = open<PictureWindowController>();
  using Picture = fwtest::TDYStructuredReportWindowController::DiagramPicture;
  const QColor blue(0, 0, 255), red(255, 0, 0);

  c->copyToClipboard();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime && mime->hasImage());
  const QImage image = qvariant_cast<QImage>(mime->imageData());
  // Image rows run top down while the design's origin is at the bottom: pixel (5, 285) lies in the
  // red square and (240, 10) in the control's corner.
  EXPECT_EQ(image.pixelColor(5, 285), red);
  EXPECT_NE(image.pixelColor(240, 10), blue);
  EXPECT_TRUE(c->controls()->controlShown);
  // After the copy the control is drawn again in the live view.
  EXPECT_EQ(c->diagram->grab().toImage().pixelColor(240, 10), blue);

  // Also around an export the user cancelled, and the database image.
  ui.savePanelAnswers = {QString()};
  c->exportAsPNG();
  c->addDiagramToDatabase();
  // One prepare/taken pair per picture, in the order the pictures were asked for, the cancelled
  // export included.
  EXPECT_EQ(c->calls,
            (QStringList{QStringLiteral("prepare %1").arg(int(Picture::Clipboard)), "taken",
                         QStringLiteral("prepare %1").arg(int(Picture::Export)), "taken",
                         QStringLiteral("prepare %1").arg(int(Picture::DatabaseImage)), "taken"}));
  EXPECT_TRUE(c->controls()->controlShown);
}

TEST_F(DiagramWindowTest, StudyInformationInOrderWithOnlyTheDatesTheStudyHas) {
  reporttest::TestReport report;
  QStringList keys;
  QMap<QString, QString> values;
  // Records keys in the order putStudyInformation puts them.
  auto put = [&](const char* key, const QString& value) {
    keys << QString::fromLatin1(key);
    values.insert(QString::fromLatin1(key), value);
  };
  fwtest::putStudyInformation(study, report, put);
  EXPECT_EQ(keys, (QStringList{"PATIENT_ID", "PATIENT_NAME", "STUDY_DATE", "STUDY_ACCESSION_NUMBER",
                               "REFERRING_PHYSICIAN", "PERFORMING_PHYSICIAN", "REPORT_DATE"}));
  EXPECT_EQ(values["PATIENT_ID"], study->patientID());
  EXPECT_EQ(values["STUDY_DATE"], report.formatDateTime(study->date()));
  EXPECT_EQ(values["STUDY_ACCESSION_NUMBER"], QStringLiteral("A-17"));
  EXPECT_EQ(values["PERFORMING_PHYSICIAN"], study->performingPhysician());
  EXPECT_EQ(values["REPORT_DATE"], report.formatDate(QDate::currentDate()));

  keys.clear();
  // Without a study only the report date is put.
  fwtest::putStudyInformation(nullptr, report, put);
  EXPECT_EQ(keys, QStringList{"REPORT_DATE"});
}

TEST_F(DiagramWindowTest, ALanguageChangeReachesTheReportThenTheWindowThenTheConclusion) {
  TestWindowController* c = open<TestWindowController>();
  QTextEdit* conclusion = c->conclusionTextView();
  ASSERT_TRUE(conclusion);
  conclusion->setPlainText(QStringLiteral("Normal.\n\nPerforming Physician: House"));
  QString languageSeen, conclusionSeen;
  int follows = 0;

  // The callback runs once, after the report has taken the language but before the conclusion's
  // headings are rewritten.
  fwtest::changeReportLanguage(*c, c->testReport, QStringLiteral("fr"), [&] {
    ++follows;
    languageSeen = c->testReport.language();
    conclusionSeen = conclusion->toPlainText();
  });

  EXPECT_EQ(follows, 1);
  EXPECT_EQ(c->reportLanguage(), QStringLiteral("fr"));
  EXPECT_EQ(languageSeen, QStringLiteral("fr"));
  // The window's own part runs before the heading is rewritten.
  EXPECT_EQ(conclusionSeen, QStringLiteral("Normal.\n\nPerforming Physician: House"));
  // The heading now reads as the French strings written at start-up give it.
  EXPECT_EQ(conclusion->toPlainText(), QStringLiteral("Normal.\n\nMédecin : House"));
  // The menu ticks the new language, without being opened again.
  QMenu* menu = c->reportLanguagePopUpButton();
  ASSERT_TRUE(menu);
  const QVariantList entries = c->reportLanguagesArray();
  QStringList ticked;
  // The first two actions are skipped; each remaining action's data is an index into
  // reportLanguagesArray.
  for (QAction* item : menu->actions().mid(2))
    if (item->isChecked())
      ticked << entries.value(item->data().toInt()).toMap().value("LanguageShortName").toString();
  EXPECT_EQ(ticked, QStringList{"fr"});
}

}  // namespace
