#include "TestFilter.h"

#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "host/CPRController.h"
#include "host/CorviaPlugin.h"
#include "host/HostApplication.h"
#include "host/MPRController.h"
#include "host/NotificationCenter.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

void TestFilter::initPlugin() {
  ++initCount;
}

long TestFilter::filterImage(const QString& menuName) {
  if (menuName == QLatin1String("Probe")) {
    auto* target = property("probeTarget").value<QObject*>();
    return qobject_cast<TestFilter*>(target) ? 1 : 0;
  }
  if (menuName == QLatin1String("FrontViewer")) {
    for (QWidget* w : HostApplication::orderedWindows()) {
      auto* window = qobject_cast<CRVWindow*>(w);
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
  // Process-wide host state must be the host's own, not a private copy inside the plug-in.
  n2::Alert alert;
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
  return 0;
}

CORVIA_PLUGIN_ENTRY(TestFilter, CORVIA_TEST_PLUGIN_NAME, "Run", "Probe", "FrontViewer")
