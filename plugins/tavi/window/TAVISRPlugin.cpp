/*
 * Opens a new TAVI report window unless the framework's own menu checks stop it.
 */
#include "TAVISRPlugin.h"

#include "TAVISRWindowController.h"

namespace tavi {

long TAVISRPlugin::filterImage(const QString& menuName) {
  if (TAVIStructuredReportPlugin::filterImage(menuName) != 0) return 0;
  openReportWindow(new TAVISRWindowController());
  return 0;
}

}  // namespace tavi

#include "moc_TAVISRPlugin.cpp"
