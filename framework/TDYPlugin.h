#pragma once
// The base of every report plug-in's principal class. Its filterImage decides whether a report
// window may open: one report window of this plug-in in the whole application (another plug-in's
// window does not count), and a host recent enough (version 7.0 or later, with the PDF-to-SVG
// converter). The principal class calls it first:
//
//   long PSRPlugin::filterImage(const QString& menuName) {
//     if (PSRStructuredReportPlugin::filterImage(menuName) != 0) return 0;
//     openReportWindow(new PSRWindowController());
//     return 0;
//   }
//
// Main thread only.

#include <QString>

#include "ReportFrameworkNamespace.h"
#include "host/PluginFilter.h"

namespace CORVIA_FW_NS {

class TDYStructuredReportWindowController;

class TDYStructuredReportPlugin : public PluginFilter {
  Q_OBJECT
 public:
  TDYStructuredReportPlugin();
  ~TDYStructuredReportPlugin() override;

  // 0: proceed (the caller opens its report window); -1: stop (a window of this plug-in was
  // brought to the front, or the host is too old and the user was told).
  long filterImage(const QString& menuName) override;

  // The first open report window of this plug-in, in the application's window order; null when
  // there is none.
  static TDYStructuredReportWindowController* existingReportWindowController();

  // Whether a host of this short version text can run the plug-in: fewer than two components
  // pass; otherwise the first two joined must read as an integer of at least 70.
  static bool hostVersionIsSufficient(const QString& shortVersion);

 protected:
  // Hands the controller the invoking viewer and shows its window as the key window. The
  // controller owns itself from then on; the plug-in keeps no reference to it.
  void openReportWindow(TDYStructuredReportWindowController* controller);

 private:
  void showUpgradeAlert(bool withHostOkButton);
};

}  // namespace CORVIA_FW_NS
