#pragma once
// The programs' presenter of alerts, text prompts, save panels and outside URLs: message boxes,
// a small alert with one text field, the file dialog and the desktop's default programs.
//
// Alert texts are shown as plain text (a server's message never turns into markup or links),
// and a carriage return is a line break, as the string tables write paragraphs with "\r\r".
// A word too long for the alert's width (a server's message without spaces) wraps in it; a
// longer one (a path, an archive's entry name) is cut in the middle with an ellipsis. However
// long the texts, the alert fits its screen: the folders of long paths are shortened, then
// whole lines taken from the middle, so that the reason of a message and the buttons always
// show and its sentences whole.

#include <QRect>
#include <QSize>
#include <QString>
#include <utility>

class QFont;

#include "foundation/Alerts.h"

namespace n2 {

class WidgetUserInteraction : public UserInteraction {
 public:
  // Return answers the first button; Escape and the alert's close box its escapeButton, and do
  // nothing in an alert that has none. The message box's escapeButton() is that button.
  int runAlert(const Alert& alert) override;
  // The alert's texts above a centred 290 x 24 field holding `prompt.text` with
  // `prompt.placeholder`; the first button is the default. Escape and the close box answer
  // the prompt's escapeButton (with the field's text, as a click would), and do nothing in a
  // prompt that has none.
  int runTextPrompt(const TextPrompt& prompt, QString* text) override;
  QString runSavePanel(const SavePanelRequest& request) override;
  bool openInProgram(const QString& url) override;

  // The text as an alert shows it: "\r\n" and "\r" become line breaks.
  static QString displayedText(const QString& text);
  // The text with a zero width space (U+200B) after every 16 characters of a run of more than
  // 40 that holds no break opportunity, so that an alert's informative text wraps within the
  // alert's width however long its words.
  static QString wrappableText(const QString& text);
  // The text with every run of more than kLongestRun characters without a break opportunity
  // cut in the middle: its first and last characters kept, "…" between them.
  static constexpr qsizetype kLongestRun = 120;
  static QString shortenedRuns(const QString& text);
  // The text with the folder part of each path longer than `longest` characters shortened to
  // its first folder and as many of its last ones as fit ("/home/…/Study 1/CT/IMG1.dcm"): its
  // file name and last folder stay whole.
  static QString shortenedFolders(const QString& text, qsizetype longest);
  // The text (as displayedText gives it) shortened until, wrapped at `width` pixels in `font`,
  // it is at most `height` pixels high: first the folders of its paths (shortenedFolders), then
  // whole lines taken from its middle (its first and last lines stay), so that its sentences
  // are never cut; only lines too long for the screen by themselves (a text from outside of
  // thousands of characters) are cut in the middle. Each cut is marked with "…". The text
  // itself when it fits.
  static QString fittedText(const QString& text, const QFont& font, int width, int height);
  // The message and informative texts of `alert` as its box shows them on a screen whose
  // available area is `area`, in `font`: each fitted to its share of the screen's height.
  static std::pair<QString, QString> alertTexts(const Alert& alert, const QFont& font,
                                                const QRect& area);
};

}  // namespace n2
