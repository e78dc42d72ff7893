/*
 * The plug-in entry: initPlugin hands the bundle over, and filterImage opens a new window
 * controller once the base class's checks pass.
 */
#include "PSRPlugin.h"

#include "PSRBundle.h"
#include "PSRWindowController.h"
#include "host/CorviaPlugin.h"

namespace psr {

void PSRPlugin::initPlugin() {
  PSRStructuredReportPlugin::initPlugin();
  setPluginBundle(bundle());
}

long PSRPlugin::filterImage(const QString& menuName) {
  // A nonzero base result stops here without opening anything; 0 is returned either way.
  if (PSRStructuredReportPlugin::filterImage(menuName) != 0) return 0;
  if (!pluginBundle().isValid()) setPluginBundle(bundle());
  openReportWindow(new PSRWindowController());
  return 0;
}

}  // namespace psr

CORVIA_PLUGIN_ENTRY(psr::PSRPlugin, "Prostana", "PI-RADS Report")

#include "moc_PSRPlugin.cpp"
