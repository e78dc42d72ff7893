#pragma once
// The program's presenter of alerts, save panels and outside URLs: message boxes, the file
// dialog and the desktop's default programs.

#include "foundation/Alerts.h"

class WidgetUserInteraction : public n2::UserInteraction {
 public:
  int runAlert(const n2::Alert& alert) override;
  QString runSavePanel(const n2::SavePanelRequest& request) override;
  bool openUrl(const QString& url) override;
};
