#pragma once
// The programs' presenter of alerts, text prompts, save panels and outside URLs: message boxes,
// a small alert with one text field, the file dialog and the desktop's default programs.
//
// Alert texts are shown as plain text (a server's message never turns into markup or links),
// and a carriage return is a line break, as the string tables write paragraphs with "\r\r".

#include <QString>

#include "foundation/Alerts.h"

namespace n2 {

class WidgetUserInteraction : public UserInteraction {
 public:
  int runAlert(const Alert& alert) override;
  // The alert's texts above a centred 290 x 24 field holding `prompt.text` with
  // `prompt.placeholder`; the first button is the default. Escape picks the second button
  // when there are exactly two, and dismisses (-1, text untouched) otherwise.
  int runTextPrompt(const TextPrompt& prompt, QString* text) override;
  QString runSavePanel(const SavePanelRequest& request) override;
  bool openUrl(const QString& url) override;

  // The text as an alert shows it: "\r\n" and "\r" become line breaks.
  static QString displayedText(const QString& text);
};

}  // namespace n2
