#pragma once
// The principal class of the liver plug-in (bundle Hepatica, menu item "Liver Report"): opens
// the liver report window from the viewer's Plugins menu, one window for the whole application.

#include "LSRStructuredReportFramework.h"

namespace lsr {

class LSRPlugin : public LSRStructuredReportPlugin {
  Q_OBJECT
 public:
  // Hands the plug-in's bundle to the model's text lookups.
  void initPlugin() override;
  // The framework's checks, then a new LSRWindowController on the invoking viewer. Always 0.
  long filterImage(const QString& menuName) override;
};

}  // namespace lsr
