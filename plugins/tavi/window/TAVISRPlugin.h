#pragma once
// The principal class of the TAVI plug-in (bundle Valvura, menu item "TAVI Report"): opens the
// TAVI report window from the viewer's Plugins menu, one window for the whole application.

#include "TAVIStructuredReportFramework.h"

namespace tavi {

class TAVISRPlugin : public TAVIStructuredReportPlugin {
  Q_OBJECT
 public:
  // The framework's checks (which bring an open window forward), then a new
  // TAVISRWindowController on the invoking viewer. Always 0.
  long filterImage(const QString& menuName) override;
};

}  // namespace tavi
