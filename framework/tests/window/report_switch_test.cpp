// Four report windows of the real plug-ins over three patients, opened, edited, switched from
// one patient's viewer to another's and closed, in the order a radiologist met a crash with, then
// in random order (SWITCH_SEED picks another order, SWITCH_STEPS another length, SWITCH_IDLE
// pauses of up to that many ms between actions). Some edits are left open in a table cell when
// the next window is chosen; some windows print a report (PDF or DICOM PDF) and the next report
// is chosen while they print. The report is chosen from the viewer's Plugins menu, with every
// plug-in loaded (the TAVI report and the spine labelling too). Every report asked for reaches
// its file or the database, or the user is told why not: none is lost with the window that
// asked for it. Run under the address and thread
// sanitizers as well: a window or controller that goes while still in use, or a record touched
// by two threads at once, shows there.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/PendingOutputs.h"
#include "host/PluginManager.h"
#include "host/ViewerController.h"

namespace {

// The report windows shown now, of any plug-in.
QList<QMainWindow*> shownReportWindows() {
  QList<QMainWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* main = qobject_cast<QMainWindow*>(w);
    if (!main || !main->isVisible() || qobject_cast<ViewerController*>(w)) continue;
    if (!main->property("corviaReportWindowController").value<QObject*>()) continue;
    found << main;
  }
  return found;
}

// A number from the environment, or `fallback`.
int fromEnvironment(const char* name, int fallback) {
  return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// Whether a report window of any plug-in is still there, shown or not: a closed one and its
// controller go once the events that closed them are over.
bool anyReportWindowLeft() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
    return qobject_cast<QMainWindow*>(w) && !qobject_cast<ViewerController*>(w);
  });
}

TEST(ReportSwitchTest, FourWindowsOfThreePatientsOpenEditSwitchAndClose) {
  const auto seed = quint32(fromEnvironment("SWITCH_SEED", 1));
  const int steps = fromEnvironment("SWITCH_STEPS", 30);
  // The longest pause between two actions, in ms (each pause is drawn up to it when given): the
  // diagrams draw their kept layers after a quarter of a second of idle time.
  const int idleMs = fromEnvironment("SWITCH_IDLE", 20);
  const bool drawnPauses = qEnvironmentVariableIsSet("SWITCH_IDLE");
  std::printf("seed %u, %d steps\n", seed, steps);
  QRandomGenerator random(seed);
  // Lets the queued calls, timers and deferred deletions of a step run, as the event loop would
  // between two of the user's actions.
  auto settle = [&] {
    QTest::qWait(drawnPauses ? int(random.bounded(idleMs + 1)) : idleMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  };
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  // A question is a modal dialog: the event loop runs while it waits for the user's answer.
  ui.onQuestion = [] {
    QEventLoop modal;
    QTimer::singleShot(20, &modal, &QEventLoop::quit);
    modal.exec();
  };
  for (int i = 0; i < 100; ++i) ui.alertAnswers.push_back(int(random.bounded(3)));
  std::unique_ptr<DicomDatabase> db(windowtest::newDatabase());
  QList<DicomStudy*> studies;
  for (int i = 1; i <= 3; ++i) {
    windowtest::StudySpec spec;
    spec.patientName = QStringLiteral("Patient^P%1").arg(i);
    spec.patientID = QStringLiteral("P-%1").arg(i);
    studies << windowtest::addStudy(db.get(), spec);
    ASSERT_TRUE(studies.last());
  }
  // The viewers' Plugins menu lists the program's plug-ins.
  PluginManager& manager = PluginManager::shared();
  manager.loadPluginsInFolders({QStringLiteral(CORVIA_BINARY_DIR "/plugins")});
  struct Unload {
    ~Unload() { PluginManager::shared().unloadAll(); }
  } unload;
  // The four reports of the crash first; then the TAVI report and the spine labelling.
  const QStringList names{"Mammara", "Prostana", "Hepatica", "Vasculon", "Valvura", "Vertalign"};
  for (const QString& name : names) ASSERT_TRUE(manager.pluginNamed(name)) << qPrintable(name);
  // The reports asked for (each an output of its plug-in's while it is written).
  int reportsAsked = 0;
  qsizetype pending = 0;
  QObject::connect(&PendingOutputs::shared(), &PendingOutputs::changed, [&] {
    const qsizetype now = PendingOutputs::shared().descriptions().size();
    if (now > pending) reportsAsked += int(now - pending);
    pending = now;
  });
  // Where the PDF reports go.
  QTemporaryDir pdfFolder;
  ASSERT_TRUE(pdfFolder.isValid());
  for (int i = 0; i < 100; ++i)
    ui.savePanelAnswers << pdfFolder.filePath(QStringLiteral("report%1.pdf").arg(i));

  // The viewers come from the database window: read in the background.
  QList<QPointer<ViewerController>> viewers(3);
  auto openViewer = [&](int p) {
    for (DicomSeries* s : studies[p]->series()) {
      if (DCMAbstractSyntaxUID::isNonImage(s->seriesSOPClassUID())) continue;
      QPointer<ViewerController> v = ViewerController::openSeriesInBackground(s, {});
      ASSERT_TRUE(QTest::qWaitFor([&] { return !v || v->isEverythingLoaded(); }));
      viewers[p] = v;
      return;
    }
  };
  auto run = [&](int plugin, int p) {
    if (!viewers[p]) openViewer(p);
    ASSERT_TRUE(viewers[p]);
    std::printf("%s from the viewer of P%d\n", qPrintable(names[plugin]), p + 1);
    // The user goes to the viewer first: the report window in front loses the keyboard.
    viewers[p]->activateWindow();
    (void)QTest::qWaitForWindowActive(viewers[p], 200);
    const LoadedPlugin* loaded = manager.pluginNamed(names[plugin]);
    const QString title = loaded->menuTitles.value(0, loaded->name);
    QAction* item = nullptr;
    for (QAction* a : viewers[p]->pluginsMenu()->actions())
      if (a->text() == title) item = a;
    ASSERT_TRUE(item) << qPrintable(title);
    item->trigger();
    settle();
  };
  // Types into an editable cell of one of the window's tables and leaves its editor open.
  auto editCell = [&](QMainWindow* w) -> bool {
    QList<QTableView*> tables;
    for (QTableView* t : w->findChildren<QTableView*>())
      if (t->isVisible() && t->model() && t->model()->rowCount() > 0) tables << t;
    if (tables.isEmpty()) return false;
    QTableView* table = tables[int(random.bounded(int(tables.size())))];
    QAbstractItemModel* model = table->model();
    const QModelIndex cell = model->index(int(random.bounded(model->rowCount())),
                                          int(random.bounded(model->columnCount())));
    if (!(model->flags(cell) & Qt::ItemIsEditable)) return false;
    std::printf("  cell %d,%d of %s left in edit\n", cell.row(), cell.column(),
                qPrintable(table->objectName()));
    table->setFocus();
    table->setCurrentIndex(cell);
    table->edit(cell);
    if (QWidget* editor =
            table->indexWidget(cell) ? table->indexWidget(cell) : QApplication::focusWidget();
        editor && table->isAncestorOf(editor))
      QTest::keyClicks(editor, QStringLiteral("0,5"));
    return true;
  };
  auto edit = [&](QMainWindow* w) {
    std::printf("edit %s\n", qPrintable(w->windowTitle()));
    if (auto* text = w->findChild<QTextEdit*>(QStringLiteral("conclusionTextView"))) {
      text->setFocus();
      QTest::keyClicks(text, QStringLiteral(" edit%1").arg(random.bounded(100)));
    }
    if (auto* add = w->findChild<QAbstractButton*>(QStringLiteral("addLesionButton"));
        add && add->isVisible() && random.bounded(2))
      add->click();
    if (auto* diagram = w->findChild<QWidget*>(QStringLiteral("diagramView"));
        diagram && diagram->isVisible()) {
      const QPoint at(int(random.bounded(std::max(1, diagram->width()))),
                      int(random.bounded(std::max(1, diagram->height()))));
      QTest::mouseClick(diagram, Qt::LeftButton, {}, at);
    }
    settle();
    if (random.bounded(2)) editCell(w);
  };
  // Starts a report of the window, PDF or DICOM PDF, and leaves it printing.
  auto print = [&](QMainWindow* w) {
    const char* what = random.bounded(2) ? "actionCreatePDFReport" : "actionCreateDICOMPDFReport";
    QAction* action = w->findChild<QAction*>(QLatin1String(what));
    if (!action) return;
    std::printf("%s of %s\n", what, qPrintable(w->windowTitle()));
    action->trigger();
  };
  auto editAll = [&] {
    for (QMainWindow* w : shownReportWindows()) edit(w);
  };

  // What the radiologist did: BI-RADS and PI-RADS on one patient, liver on a second, coronary
  // on a third, all edited, then BI-RADS from the second patient's viewer.
  run(0, 0);
  editAll();
  run(1, 0);
  editAll();
  run(2, 1);
  editAll();
  run(3, 2);
  editAll();
  for (QMainWindow* w : shownReportWindows())
    if (w->windowTitle().startsWith(QStringLiteral("BI-RADS")))
      for (int tries = 0; tries < 20 && !editCell(w);) ++tries;
  run(0, 1);
  editAll();

  for (int step = 0; step < steps; ++step) {
    const int what = int(random.bounded(12));
    if (what < 5) {
      run(int(random.bounded(names.size())), int(random.bounded(3)));
    } else if (what >= 10) {
      // A report printed, and the next one chosen while it prints (or a moment later).
      const QList<QMainWindow*> windows = shownReportWindows();
      if (windows.isEmpty()) continue;
      print(windows[int(random.bounded(int(windows.size())))]);
      if (random.bounded(2)) settle();
      run(int(random.bounded(names.size())), int(random.bounded(3)));
    } else if (what < 8) {
      const QList<QMainWindow*> windows = shownReportWindows();
      if (!windows.isEmpty()) edit(windows[int(random.bounded(int(windows.size())))]);
    } else if (what < 9) {
      const QList<QMainWindow*> windows = shownReportWindows();
      if (!windows.isEmpty()) {
        QMainWindow* w = windows[int(random.bounded(int(windows.size())))];
        std::printf("close %s\n", qPrintable(w->windowTitle()));
        w->close();
        settle();
      }
    } else {
      const int p = int(random.bounded(3));
      if (viewers[p]) {
        std::printf("close the viewer of P%d\n", p + 1);
        viewers[p]->close();
        settle();
      }
      openViewer(p);
    }
  }
  // A window that shows a refusal the user has not seen yet goes at its second close.
  for (int round = 0; round < 2; ++round)
    for (QMainWindow* w : shownReportWindows()) w->close();
  for (ViewerController* v : ViewerController::allViewers()) v->close();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    settle();
    return !anyReportWindowLeft();
  }));
  // Every report asked for was written (a PDF where the user saved it, a DICOM PDF in the
  // incoming folder) or told.
  EXPECT_TRUE(QTest::qWaitFor([] { return PendingOutputs::shared().isEmpty(); }, 60000));
  const qsizetype pdfs = QDir(pdfFolder.path()).entryList({"*.pdf"}, QDir::Files).size();
  const qsizetype dicoms = QDir(db->incomingDirPath()).entryList({"*.dcm"}, QDir::Files).size();
  qsizetype told = 0;
  for (const n2::Alert& alert : ui.alerts)
    if (alert.messageText.contains(QStringLiteral("could not be written"))) ++told;
  std::printf("%d reports asked: %lld PDF, %lld DICOM PDF, %lld told\n", reportsAsked, qint64(pdfs),
              qint64(dicoms), qint64(told));
  EXPECT_EQ(pdfs + dicoms + told, reportsAsked);
}

}  // namespace
