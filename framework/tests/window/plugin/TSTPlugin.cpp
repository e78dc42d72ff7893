/*
 * Opens the test report window only when the base class's filterImage returns 0; the host is
 * always handed 0.
 */
#include "TSTPlugin.h"

#include "TSTWindowController.h"
#include "host/CorviaPlugin.h"

long TSTPlugin::filterImage(const QString& menuName) {
  if (TSTStructuredReportPlugin::filterImage(menuName) != 0) return 0;
  openReportWindow(new TSTWindowController());
  return 0;
}

CORVIA_PLUGIN_ENTRY(TSTPlugin, CORVIA_TEST_PLUGIN_NAME, "Report")

#include "moc_TSTPlugin.cpp"
