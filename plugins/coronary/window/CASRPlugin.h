#pragma once
// The principal class of the coronary plug-in (bundle Vasculon): opens the coronary report window
// from the viewer's Plugins menu, one window for the whole application.

#include "CASRStructuredReportFramework.h"

namespace casr {

class CASRPlugin : public CASRStructuredReportPlugin {
  Q_OBJECT
 public:
  // Hands the plug-in's bundle to the model's text lookups.
  void initPlugin() override;
  // The framework's checks, then a new CASRWindowController on the invoking viewer. Always 0.
  long filterImage(const QString& menuName) override;
};

}  // namespace casr
