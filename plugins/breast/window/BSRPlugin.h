#pragma once
// The principal class of the BI-RADS plug-in (bundle Mammara, menu item "BI-RADS Report"): opens
// the BI-RADS report window from the viewer's Plugins menu, one window for the whole application.

#include "BSRStructuredReportFramework.h"

namespace bsr {

class BSRPlugin : public BSRStructuredReportPlugin {
  Q_OBJECT
 public:
  // Hands the plug-in's bundle to the model's text lookups.
  void initPlugin() override;
  // The framework's checks, then a new BSRWindowController on the invoking viewer. Always 0.
  long filterImage(const QString& menuName) override;
};

}  // namespace bsr
