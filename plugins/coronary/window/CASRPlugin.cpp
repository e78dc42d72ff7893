/*
 * Starts the coronary plug-in: sets its bundle at start-up, and on each menu call opens a new
 * report window once the framework's checks pass.
 */
#include "CASRPlugin.h"

#include "CASRTexts.h"
#include "CASRWindowController.h"
#include "host/CorviaPlugin.h"

namespace casr {

void CASRPlugin::initPlugin() {
  CASRStructuredReportPlugin::initPlugin();
  setPluginBundle(bundle());
}

long CASRPlugin::filterImage(const QString& menuName) {
  if (CASRStructuredReportPlugin::filterImage(menuName) != 0) return 0;
  // The bundle is set again if start-up left it invalid.
  if (!pluginBundle().isValid()) setPluginBundle(bundle());
  openReportWindow(new CASRWindowController());
  return 0;
}

}  // namespace casr

CORVIA_PLUGIN_ENTRY(casr::CASRPlugin, "Vasculon", "Coronary Angiography Report")

#include "moc_CASRPlugin.cpp"
