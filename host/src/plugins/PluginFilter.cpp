/*
 * Default plug-in base behaviour: setup does nothing, filtering reports success (0), and the
 * launching viewer is held weakly.
 */
#include "host/PluginFilter.h"

#include "host/ViewerController.h"

PluginFilter::PluginFilter() = default;
PluginFilter::~PluginFilter() = default;

void PluginFilter::initPlugin() {}

long PluginFilter::filterImage(const QString& /*menuName*/) {
  return 0;
}

ViewerController* PluginFilter::viewerController() const {
  // QPointer yields null once that viewer object has been destroyed.
  return m_viewerController.data();
}

void PluginFilter::setViewerController(ViewerController* viewer) {
  m_viewerController = viewer;
}

QList<ViewerController*> PluginFilter::viewerControllersList() const {
  return ViewerController::getDisplayed2DViewers();
}

#include "host/moc_PluginFilter.cpp"
