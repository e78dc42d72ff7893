#pragma once
// The principal class of the PI-RADS plug-in (bundle Prostana): opens the PI-RADS report window
// from the viewer's Plugins menu, one window for the whole application.

#include "PSRStructuredReportFramework.h"

namespace psr {

class PSRPlugin : public PSRStructuredReportPlugin {
  Q_OBJECT
 public:
  // Hands the plug-in's bundle to the model's text lookups.
  void initPlugin() override;
  // The framework's checks, then a new PSRWindowController on the invoking viewer. Always 0.
  long filterImage(const QString& menuName) override;
};

}  // namespace psr
