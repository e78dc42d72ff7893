// A report plug-in built with corvia_add_report_plugin, loaded into the host twice (CorviaFwTestA
// and CorviaFwTestB: the same sources, prefix and namespace, so their framework classes carry
// identical names) and run from a viewer of a synthetic study: the version gate, one window per
// plug-in, and the saved state through the host's database.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <memory>

#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/PluginManager.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/ViewerController.h"

namespace {

// Series name under which saved report states land; savedImages counts the images of the study's
// series with it.
const QString kSRSeriesName = QStringLiteral("Corvia Structured Report SR");

// Each test gets a fresh manager with both builds loaded, a database with one synthetic
// three-slice study, and one viewer on it.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from a host that passes the version gate; TearDown puts it back after
    // RefusesHostsOlderThanSeven changes it.
    HostApplication::setShortVersionString(QStringLiteral("9.0"));
    manager = std::make_unique<PluginManager>();
    // The folder must hold exactly the two builds; any other count stops the test.
    ASSERT_EQ(manager->loadPluginsInFolders({QStringLiteral(CORVIA_FW_TEST_PLUGIN_DIR)}), 2);
    a = manager->pluginNamed(QStringLiteral("CorviaFwTestA"));
    b = manager->pluginNamed(QStringLiteral("CorviaFwTestB"));
    ASSERT_TRUE(a && b);

    db.reset(windowtest::newDatabase());
    SyntheticStudyGenerator::Options options;
    options.slices = 3;
    options.size = 32;
    QString error;
    // Three slices are written to the temporary folder, one returned entry per slice; error
    // explains a shortfall.
    ASSERT_EQ(SyntheticStudyGenerator::write(synth.path(), options, &error).size(), 3)
        << error.toStdString();
    db->addFilesAtPaths({synth.path()});
    // All three files must form a single study, which every test then reports on.
    ASSERT_EQ(db->studies().size(), 1);
    study = db->studies().first();
    // A QPointer, so it turns null if the viewer is destroyed mid-test.
    viewer = windowtest::openViewer(study);
    ASSERT_TRUE(viewer);
  }
  void TearDown() override {
    // Report windows close while their viewers still exist, then the viewers; flush destroys what
    // they scheduled for deletion before the manager goes.
    for (QMainWindow* w : reportWindows()) w->close();
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    flush();
    manager.reset();
    HostApplication::setShortVersionString(QStringLiteral("9.0"));
  }
  // Runs pending deferred deletions at once, so closed windows and controllers are gone before the
  // next check.
  static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // The visible report windows, of one plug-in (by the start of the window title, which then
  // names the patient and the study date) or of all.
  static QList<QMainWindow*> reportWindows(const QString& plugin = {}) {
    QList<QMainWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* main = qobject_cast<QMainWindow*>(w);
      // Skips hidden windows, viewers (themselves main windows) and widgets that are not main
      // windows.
      if (!main || !main->isVisible() || qobject_cast<ViewerController*>(w)) continue;
      // Only a main window carrying a controller under this property counts as a report window.
      if (!main->property("corviaReportWindowController").value<QObject*>()) continue;
      // An empty name matches every report window; otherwise the title must start with the
      // plug-in's name.
      if (plugin.isEmpty() || main->windowTitle().startsWith(plugin)) found << main;
    }
    return found;
  }
  static QTextEdit* conclusion(QMainWindow* w) {
    return w->findChild<QTextEdit*>(QStringLiteral("conclusionTextView"));
  }
  // Launches the plug-in's Report item from the given viewer, or the fixture's viewer when none is
  // given.
  long run(const LoadedPlugin* plugin, ViewerController* v = nullptr) {
    return manager->runPlugin(*plugin, QStringLiteral("Report"), v ? v : viewer.data());
  }
  QList<DicomImage*> savedImages() {
    QList<DicomImage*> images;
    for (DicomSeries* s : windowtest::seriesOf(study, 5152, kSRSeriesName)) images << s->images();
    return images;
  }

  // Records alerts and opened URLs instead of showing them; scopedUi installs it, so it must be
  // declared after ui.
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  QTemporaryDir synth;
  std::unique_ptr<PluginManager> manager;
  // Owned by manager; valid only until TearDown resets it.
  const LoadedPlugin* a = nullptr;
  const LoadedPlugin* b = nullptr;
  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
};

// Accepted versions open one window and no alert; refused ones open none, one critical alert and
// one URL. An empty version passes, while "a.b" is refused.
TEST_F(PluginHostTest, RefusesHostsOlderThanSeven) {
  struct Case {
    const char* version;
    bool runs;
  } cases[] = {{"6.9.9", false}, {"7.0", true},  {"7", true},   {"12.3", true},
               {"", true},       {"6.9", false}, {"a.b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ui.alerts.clear();
    ui.openedUrls.clear();
    HostApplication::setShortVersionString(QString::fromLatin1(c.version));
    // The outcome shows only in the windows and alerts, never in this return value.
    EXPECT_EQ(run(a), 0);  // the host always hears 0
    const QList<QMainWindow*> windows = reportWindows(QStringLiteral("CorviaFwTestA"));
    if (c.runs) {
      EXPECT_EQ(windows.size(), 1);
      EXPECT_TRUE(ui.alerts.empty());
      // Closed and flushed so the next case starts without a window of A.
      for (QMainWindow* w : windows) w->close();
      flush();
    } else {
      EXPECT_TRUE(windows.isEmpty());
      ASSERT_EQ(ui.alerts.size(), 1u);
      EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Critical);
      EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Upgrade"));
      EXPECT_EQ(ui.alerts[0].informativeText,
                QStringLiteral("This plugin requires Corvia 7.0 or higher."));
      EXPECT_EQ(ui.alerts[0].buttons, QStringList{QStringLiteral("OK")});
      EXPECT_EQ(ui.openedUrls.size(), 1);
    }
  }
}

// A second launch on the same study reuses the window, another patient's study replaces it after
// saving, and build B's same-named classes get their own window.
TEST_F(PluginHostTest, EachPlugInHasOneWindowAndFindsOnlyItsOwn) {
  run(a);
  ASSERT_EQ(reportWindows(QStringLiteral("CorviaFwTestA")).size(), 1);
  QMainWindow* windowA = reportWindows(QStringLiteral("CorviaFwTestA")).first();
  // A marker that shows whether later launches keep, replace or restore this window's state.
  conclusion(windowA)->setPlainText(QStringLiteral("kept"));

  EXPECT_TRUE(windowA->windowTitle().contains(study->name()))
      << windowA->windowTitle().toStdString();

  // Launched again from a viewer of the same study: the same window comes forward unchanged.
  run(a);
  // The list comparison proves no second window appeared and the first is the same object.
  EXPECT_EQ(reportWindows(QStringLiteral("CorviaFwTestA")), QList<QMainWindow*>{windowA});
  EXPECT_EQ(conclusion(windowA)->toPlainText(), QStringLiteral("kept"));

  // From a viewer of another patient's study: the open report is saved and closed, and a new
  // one opens on the asked study, its title naming that patient.
  windowtest::StudySpec other;
  other.patientName = QStringLiteral("Roe^Rita");
  other.patientID = QStringLiteral("P-77");
  ViewerController* otherViewer = windowtest::openViewer(windowtest::addStudy(db.get(), other));
  ASSERT_TRUE(otherViewer);
  // Switching patients saves the first study's report; flush before counting windows and saved
  // images.
  run(a, otherViewer);
  flush();
  ASSERT_EQ(reportWindows(QStringLiteral("CorviaFwTestA")).size(), 1);
  windowA = reportWindows(QStringLiteral("CorviaFwTestA")).first();
  // The patient name "Roe^Rita" shows with its caret turned into a space.
  EXPECT_TRUE(windowA->windowTitle().contains(QStringLiteral("Roe Rita")))
      << windowA->windowTitle().toStdString();
  EXPECT_NE(conclusion(windowA)->toPlainText(), QStringLiteral("kept"));
  ASSERT_EQ(savedImages().size(), 1);  // the first study's report, saved
  // Back on the first study, its saved state is loaded, so "kept" returns.
  run(a);
  flush();
  windowA = reportWindows(QStringLiteral("CorviaFwTestA")).value(0);
  ASSERT_TRUE(windowA);
  EXPECT_EQ(conclusion(windowA)->toPlainText(), QStringLiteral("kept"));

  // The other plug-in's classes have the same names, yet it opens a window of its own.
  run(b);
  ASSERT_EQ(reportWindows(QStringLiteral("CorviaFwTestB")).size(), 1);
  QMainWindow* windowB = reportWindows(QStringLiteral("CorviaFwTestB")).first();
  // Repeat launches reuse each build's window, leaving exactly two.
  run(b);
  run(a);
  EXPECT_EQ(reportWindows().size(), 2);
  const QMetaObject* ma =
      windowA->property("corviaReportWindowController").value<QObject*>()->metaObject();
  const QMetaObject* mb =
      windowB->property("corviaReportWindowController").value<QObject*>()->metaObject();
  // One class name but distinct meta-objects: the two controllers are different classes.
  EXPECT_STREQ(ma->className(), mb->className());
  EXPECT_NE(ma, mb);
  EXPECT_TRUE(ui.alerts.empty());
}

// The conclusion is saved into the database on close and loaded into a new window on relaunch,
// checked through the stored payload and the load notification.
TEST_F(PluginHostTest, StateIsSavedInTheStudyAndRestored) {
  QObject context;
  QList<QVariantMap> loads;
  NotificationCenter::defaultCenter().addObserver(
      QStringLiteral("CorviaFwTestLoaded"), &context, [&](const Notification& n) {
        // Only loads of build A count; B posts the same notification name.
        if (n.userInfo.value("plugin").toString() == QLatin1String("CorviaFwTestA"))
          loads << n.userInfo.value("dictionary").toMap();
      });

  run(a);
  QMainWindow* w = reportWindows(QStringLiteral("CorviaFwTestA")).value(0);
  ASSERT_TRUE(w);
  // Nothing is saved yet, so the first window is not loaded from a dictionary.
  EXPECT_TRUE(loads.isEmpty());
  // The synthetic study names its performing physician: the default conclusion carries it.
  EXPECT_TRUE(conclusion(w)->toPlainText().contains(study->performingPhysician()));
  conclusion(w)->setPlainText(QStringLiteral("PI-RADS 2, no lesion."));
  // The plug-in's own interface file wires the framework's actions.
  w->findChild<QAction*>(QStringLiteral("actionAddDiagramToDatabase"))->trigger();
  // Triggering the action adds exactly one diagram series to the study.
  EXPECT_EQ(
      windowtest::seriesOf(study, 85469, QStringLiteral("Corvia Structured Report Diagram")).size(),
      1);
  // Closing saves; flush lets that finish before the database is read.
  w->close();
  flush();

  ASSERT_EQ(savedImages().size(), 1);
  const QVariantMap expected{{"conclusion", "PI-RADS 2, no lesion."}, {"version", 1}};
  // The stored payload must equal dictionaryRepresentation's map: the edited conclusion and
  // version 1.
  const std::optional<QVariant> payload = windowtest::payloadOf(savedImages()[0]->completePath());
  ASSERT_TRUE(payload);
  EXPECT_TRUE(n2::PropertyList::equal(*payload, expected));

  // Relaunching loads that payload, posting exactly one notification carrying the same map.
  run(a);
  ASSERT_EQ(loads.size(), 1);
  EXPECT_TRUE(n2::PropertyList::equal(loads[0], expected));
  reportWindows(QStringLiteral("CorviaFwTestA")).value(0)->close();
  flush();
  EXPECT_EQ(savedImages().size(), 1);  // unchanged: nothing written
}

// A window closes by itself and saves when the ROIPreferMM preference flips, and when the last
// viewer of its study closes.
TEST_F(PluginHostTest, UnitPreferenceAndLastViewerCloseTheWindowAndSave) {
  run(a);
  QPointer<QMainWindow> w = reportWindows(QStringLiteral("CorviaFwTestA")).value(0);
  ASSERT_TRUE(w);
  conclusion(w)->setPlainText(QStringLiteral("first"));
  // Negating the stored value always changes it, whatever it was.
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"),
                                        !n2::UserDefaults::standard().boolForKey("ROIPreferMM"));
  flush();
  EXPECT_TRUE(reportWindows().isEmpty());
  EXPECT_EQ(savedImages().size(), 1);

  run(a);
  w = reportWindows(QStringLiteral("CorviaFwTestA")).value(0);
  ASSERT_TRUE(w);
  conclusion(w)->setPlainText(QStringLiteral("second"));
  // Closing the only viewer closes the report window too, adding a second saved image.
  viewer->close();
  flush();
  EXPECT_TRUE(reportWindows().isEmpty());
  EXPECT_EQ(savedImages().size(), 2);
}

}  // namespace
