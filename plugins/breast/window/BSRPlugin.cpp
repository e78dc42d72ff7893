/*
 * Registers BSRPlugin with the host; each menu invocation that passes the framework's checks opens
 * a new BI-RADS report window.
 */
#include "BSRPlugin.h"

#include "BSRBundle.h"
#include "BSRWindowController.h"
#include "host/CorviaPlugin.h"

namespace bsr {

void BSRPlugin::initPlugin() {
  BSRStructuredReportPlugin::initPlugin();
  setPluginBundle(bundle());
}

long BSRPlugin::filterImage(const QString& menuName) {
  // A nonzero framework result stops here, yet the host still receives 0.
  if (BSRStructuredReportPlugin::filterImage(menuName) != 0) return 0;
  // Sets the bundle again when it is not valid by now, before the window needs it.
  if (!pluginBundle().isValid()) setPluginBundle(bundle());
  openReportWindow(new BSRWindowController());
  return 0;
}

}  // namespace bsr

CORVIA_PLUGIN_ENTRY(bsr::BSRPlugin, "Mammara", "BI-RADS Report")

#include "moc_BSRPlugin.cpp"
