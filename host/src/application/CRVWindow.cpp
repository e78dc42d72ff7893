/*
 * A main window that, when made, starts window-order tracking and keeps itself inside its screen.
 */
#include "host/CRVWindow.h"

#include "host/HostApplication.h"
#include "host/ScreenPlacement.h"

CRVWindow::CRVWindow(QWidget* parent) : QMainWindow(parent) {
  HostApplication::startWindowOrderTracking();
  new ScreenPlacement(this);
}

CRVWindow::~CRVWindow() = default;

QObject* CRVWindow::windowController() {
  return this;
}

#include "host/moc_CRVWindow.cpp"
