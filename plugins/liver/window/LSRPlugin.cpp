/*
 * Plugs the liver report into the framework: the plug-in's bundle is set at start and again if it
 * is invalid when the menu item is chosen.
 */
#include "LSRPlugin.h"

#include "LSRBundle.h"
#include "LSRWindowController.h"
#include "host/CorviaPlugin.h"

namespace lsr {

void LSRPlugin::initPlugin() {
  LSRStructuredReportPlugin::initPlugin();
  setPluginBundle(bundle());
}

long LSRPlugin::filterImage(const QString& menuName) {
  // A non-zero answer from the framework's checks stops here, yet 0 is still returned.
  if (LSRStructuredReportPlugin::filterImage(menuName) != 0) return 0;
  if (!pluginBundle().isValid()) setPluginBundle(bundle());
  openReportWindow(new LSRWindowController());
  return 0;
}

}  // namespace lsr

CORVIA_PLUGIN_ENTRY(lsr::LSRPlugin, "Hepatica", "Liver Report")

#include "moc_LSRPlugin.cpp"
