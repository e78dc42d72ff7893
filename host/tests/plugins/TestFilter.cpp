/*
 * Implements TestFilter's menu actions and registers the plug-in under five titles. filterImage
 * picks its work by menu name: "Probe" and "FrontViewer" answer from Qt casts alone, the two
 * report titles open a TestReportWindow on the current viewer's study, and any other title alerts
 * and posts a notification. That notification carries what the plug-in sees of the host's state.
 * TestReportWindow writes an SR into the study's database when it is closed, optionally after a
 * modal alert, and then deletes itself.
 */
#include "TestFilter.h"

#include <QCloseEvent>
#include <QWidget>

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/CPRController.h"
#include "host/CorviaPlugin.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/MPRController.h"
#include "host/NotificationCenter.h"
#include "host/SRAnnotation.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

namespace {

// A report window's close as the host sees it: the state is stored before the window goes.
class TestReportWindow : public QWidget {
 public:
  TestReportWindow(DicomStudy* study, bool asks) : m_study(study), m_asks(asks) {
    // The window is created with new and has no parent, so deleting itself on close is what frees
    // it once closeEvent accepts.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Test Report"));
    resize(200, 100);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The alert's answer is not looked at: the state is stored whichever button the user picks.
    if (m_asks) {
      n2::logLine(QStringLiteral("--- test report asks"));
      n2::Alert alert;
      alert.messageText = QStringLiteral("Store the test report?");
      n2::userInteraction().runAlert(alert);
    }
    DicomDatabase* db = m_study ? m_study->database() : nullptr;
    const QString path =
        db ? db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm")) : QString();
    SRAnnotation sr(QByteArrayLiteral("test report state"), path, m_study->referenceImage(), 7001,
                    QStringLiteral("Corvia Test Report SR"));
    // Short-circuit order: the file is written only when there is a path, and added to the
    // database only once written. It counts as stored only when addFilesAtPaths returns a
    // non-empty list.
    if (!path.isEmpty() && sr.writeToFileAtPath(path) && !db->addFilesAtPaths({path}).isEmpty())
      n2::logLine(QStringLiteral("--- test report stored: ") + path);
    else
      n2::logLine(QStringLiteral("***** test report not stored"));
    // Accepted even when nothing was stored, so the window always closes.
    event->accept();
  }

 private:
  DicomStudy* m_study;
  bool m_asks;
};

}  // namespace

void TestFilter::initPlugin() {
  ++initCount;
}

long TestFilter::filterImage(const QString& menuName) {
  if (menuName == QLatin1String("Probe")) {
    // With no such property the value is null, and so is the cast. The cast checks against this
    // build's TestFilter, so an object from a build of the same class name answers 0.
    auto* target = property("probeTarget").value<QObject*>();
    return qobject_cast<TestFilter*>(target) ? 1 : 0;
  }
  if (menuName == QLatin1String("FrontViewer")) {
    for (QWidget* w : HostApplication::orderedWindows()) {
      auto* window = qobject_cast<CRVWindow*>(w);
      // The first visible CRVWindow decides. A controller of none of the four kinds returns 0 at
      // once instead of trying the next window.
      if (!window || !HostApplication::isWindowVisible(window)) continue;
      QObject* controller = window->windowController();
      if (qobject_cast<ViewerController*>(controller)) return 1;
      if (qobject_cast<MPRController*>(controller)) return 2;
      if (qobject_cast<CPRController*>(controller)) return 3;
      if (qobject_cast<VRController*>(controller)) return 4;
      return 0;
    }
    return 0;
  }
  ViewerController* viewer = viewerController();
  if (menuName == QLatin1String("Report") || menuName == QLatin1String("AskingReport")) {
    // Needs a viewer with a study; without one, nothing opens and the answer is 0.
    if (!viewer || !viewer->currentStudy()) return 0;
    auto* window =
        new TestReportWindow(viewer->currentStudy(), menuName == QLatin1String("AskingReport"));
    window->show();
    n2::logLine(QStringLiteral("--- test report open"));
    return 1;
  }
  // Process-wide host state must be the host's own, not a private copy inside the plug-in.
  n2::Alert alert;
  // The name macro is a string literal joined at compile time, so the Alpha build shows "Alpha
  // ran".
  alert.messageText = QStringLiteral(CORVIA_TEST_PLUGIN_NAME " ran");
  n2::userInteraction().runAlert(alert);
  NotificationCenter::defaultCenter().postNotification(
      QStringLiteral("CorviaTestPluginRan"), viewer,
      {{QStringLiteral("plugin"), QStringLiteral(CORVIA_TEST_PLUGIN_NAME)},
       {QStringLiteral("greeting"), corviaPluginBundle().localizedString(QStringLiteral("Hello"))},
       {QStringLiteral("filterGreeting"), bundle().localizedString(QStringLiteral("Hello"))},
       {QStringLiteral("menu"), menuName},
       {QStringLiteral("initCount"), initCount},
       {QStringLiteral("hostOK"), n2::Bundle::main().localizedString(QStringLiteral("OK"))},
       {QStringLiteral("hostMainBundle"), n2::Bundle::main().bundlePath()},
       {QStringLiteral("preferMM"),
        n2::UserDefaults::standard().boolForKey(QStringLiteral("ROIPreferMM"))},
       {QStringLiteral("studyUID"), viewer ? viewer->studyInstanceUID() : QString()}});
  // "Run" and any unlisted title answer 0 after posting.
  return 0;
}

// Each listed title reaches filterImage as menuName.
CORVIA_PLUGIN_ENTRY(TestFilter, CORVIA_TEST_PLUGIN_NAME, "Run", "Probe", "FrontViewer", "Report",
                    "AskingReport")

#include "moc_TestFilter.cpp"
