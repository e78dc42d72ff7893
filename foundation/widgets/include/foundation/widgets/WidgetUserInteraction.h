#pragma once
// The programs' presenter of alerts, text prompts, save panels and outside URLs: message boxes,
// a small alert with one text field, the file dialog and the desktop's default programs.
//
// Alert texts are shown as plain text (a server's message never turns into markup or links),
// and a carriage return is a line break, as the string tables write paragraphs with "\r\r".
// A word too long for the alert's width (a server's message without spaces) wraps in it.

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
  // The text with a zero width space (U+200B) after every 16 characters of a run of more than
  // 40 that holds no break opportunity, so that an alert's informative text wraps within the
  // alert's width however long its words.
  static QString wrappableText(const QString& text);
};

}  // namespace n2
