#include "host/CRVWindow.h"

#include "host/HostApplication.h"

CRVWindow::CRVWindow(QWidget* parent) : QMainWindow(parent) {
  HostApplication::startWindowOrderTracking();
}

CRVWindow::~CRVWindow() = default;

QObject* CRVWindow::windowController() {
  return this;
}

#include "host/moc_CRVWindow.cpp"
