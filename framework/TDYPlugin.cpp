/*
 * Decides whether a report window may open. filterImage first searches the top-level widgets for
 * an open report window and either raises it or closes it when another study is asked for. It then
 * checks the host version and binpdf support, showing an upgrade alert when either fails. It
 * returns 0 so the subclass can open its window through openReportWindow.
 */
#include "TDYPlugin.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <cstdlib>
#include <ctime>

#include "TDYStructuredReport.h"
#include "TDYStructuredReportWindowController.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "host/AppController.h"
#include "host/HostApplication.h"
#include "host/ViewerController.h"

namespace CORVIA_FW_NS {

TDYStructuredReportPlugin::TDYStructuredReportPlugin() = default;
TDYStructuredReportPlugin::~TDYStructuredReportPlugin() = default;

TDYStructuredReportWindowController* TDYStructuredReportPlugin::existingReportWindowController() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* controller = TDYStructuredReportWindowController::controllerOfWindow(window))
      return controller;
  }
  return nullptr;
}

bool TDYStructuredReportPlugin::hostVersionIsSufficient(const QString& shortVersion) {
  const std::optional<int> number = HostApplication::versionNumber(shortVersion);
  // A version that yields no number passes; otherwise at least 70 is required.
  return !number || *number >= 70;
}

long TDYStructuredReportPlugin::filterImage(const QString& menuName) {
  Q_UNUSED(menuName);
  if (TDYStructuredReportWindowController* controller = existingReportWindowController()) {
    // Asked from a viewer of another study: the open report (another study's, maybe another
    // patient's) is saved and closed, and a new one opens on the asked study. When it cannot be
    // saved the user is told and it stays open.
    ViewerController* viewer = viewerController();
    DicomStudy* asked = viewer ? viewer->currentStudy() : nullptr;
    // With no viewer, no current study, or the same study, the open window is only raised.
    if (!asked || asked == controller->study()) {
      controller->showWindow();
      return -1;
    }
    controller->close();
    // close can leave the window open when saving fails; finding the same controller again detects
    // this, and the window is raised instead of opening a second report.
    if (existingReportWindowController() == controller) {
      controller->showWindow();
      return -1;
    }
  }
  if (!hostVersionIsSufficient(HostApplication::shortVersionString())) {
    showUpgradeAlert(true);
    return -1;
  }
  if (!AppController::respondsToBinpdf()) {
    showUpgradeAlert(false);
    return -1;
  }
  // Reseeds rand from the current time on each call that proceeds.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  return 0;
}

void TDYStructuredReportPlugin::showUpgradeAlert(bool withHostOkButton) {
  // Not translated, but for the host's own "OK".
  n2::Alert alert;
  alert.style = n2::AlertStyle::Critical;
  alert.messageText = QStringLiteral("Upgrade");
  alert.informativeText = QStringLiteral("This plugin requires Corvia 7.0 or higher.");
  // Only with the flag does the alert get the host's localized "OK" button.
  if (withHostOkButton) alert.buttons = {n2::Bundle::main().localizedString(QStringLiteral("OK"))};
  n2::userInteraction().runAlert(alert);
  // The maker's site opens after the alert is dismissed.
  n2::userInteraction().openUrl(TDYStructuredReport::makerWebSite());
}

void TDYStructuredReportPlugin::openReportWindow(TDYStructuredReportWindowController* controller) {
  // A null controller is ignored.
  if (!controller) return;
  controller->setViewerController(viewerController());
  controller->showWindow();
}

}  // namespace CORVIA_FW_NS

#include "moc_TDYPlugin.cpp"
