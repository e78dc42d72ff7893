#include "foundation/Alerts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

#include "foundation/Bundle.h"
#include "foundation/Log.h"

using namespace n2;

TEST(TextPrompt, PresentersWithoutTextEntryDismissAndLeaveTheTextAlone) {
  QStringList lines;
  const LogSink previous = setLogSink([&](const QString& line) { lines << line; });
  TextPrompt prompt;
  prompt.alert.messageText = "Two-Factor Authentication";
  prompt.placeholder = "SMS token";
  QString text = "unchanged";
  EXPECT_EQ(userInteraction().runTextPrompt(prompt, &text), -1);
  EXPECT_EQ(text, "unchanged");
  setLogSink(previous);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("Two-Factor Authentication"));
}

TEST(TextPrompt, ScriptedAnswersComeInOrderThenDismiss) {
  ScriptedUserInteraction ui;
  ui.textPromptAnswers = {{0, "123456"}, {1, "ignored"}};
  int asked = 0;
  ui.onQuestion = [&] { ++asked; };
  ScopedUserInteraction scope(&ui);
  TextPrompt prompt;
  QString text;
  EXPECT_EQ(userInteraction().runTextPrompt(prompt, &text), 0);
  EXPECT_EQ(text, "123456");
  EXPECT_EQ(userInteraction().runTextPrompt(prompt, &text), 1);
  EXPECT_EQ(text, "ignored");  // the field's text whatever the button
  text.clear();
  EXPECT_EQ(userInteraction().runTextPrompt(prompt, &text), -1);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(ui.textPrompts.size(), 3u);
  EXPECT_EQ(asked, 3);
}

// Escape, as the scripted presenter presses it, answers the cancelling button the caller
// declared or a "Cancel" (in any language of the main bundle), the only button of an alert
// that tells; an alert without one stays up, and the next answer is taken.
TEST(Alerts, EscapeAnswersOnlyTheCancellingButton) {
  QTemporaryDir resources;
  ASSERT_TRUE(QDir(resources.path()).mkpath("fr.lproj"));
  QFile french(resources.filePath("fr.lproj/Localizable.strings"));
  ASSERT_TRUE(french.open(QIODevice::WriteOnly));
  french.write("\"Cancel\" = \"Annuler\";\n");
  french.close();
  const Bundle previousMain = Bundle::main();
  Bundle::setMain(Bundle(resources.path()));

  struct Case {
    const char* what;
    QStringList buttons;
    std::optional<int> cancel;
    int expected;  // -1: Escape ignored, the next answer (1) taken
  } cases[] = {
      {"Cancel first", {"Cancel", "Capture"}, {}, 0},
      {"Cancel in French", {"OK", "Annuler"}, {}, 1},
      {"declared", {"Keep Open", "Close Without Saving"}, 0, 0},
      {"declared third", {"Wait", "Quit Without Them", "Don't Quit"}, 2, 2},
      {"declared out of range", {"Wait", "Quit Without Them"}, 5, -1},
      {"one button", {"OK"}, {}, 0},
      {"default button", {}, {}, 0},
      {"none", {"Wait", "Quit Without Them"}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUserInteraction ui;
    ui.alertAnswers = {ScriptedUserInteraction::kEscape, 1};
    Alert alert;
    alert.buttons = c.buttons;
    alert.cancelButton = c.cancel;
    EXPECT_EQ(escapeButton(alert), c.expected);
    EXPECT_EQ(ui.runAlert(alert), c.expected < 0 ? 1 : c.expected);
    EXPECT_EQ(ui.escapesIgnored, c.expected < 0 ? 1 : 0);
  }
  // A prompt's only button takes the text: Escape does not press it.
  ScriptedUserInteraction ui;
  ui.textPromptAnswers = {{ScriptedUserInteraction::kEscape, "typed"}, {-1, {}}};
  TextPrompt prompt;
  prompt.alert.buttons = {"OK"};
  QString text = "before";
  EXPECT_EQ(ui.runTextPrompt(prompt, &text), -1);
  EXPECT_EQ(text, "before");
  EXPECT_EQ(ui.escapesIgnored, 1);
  prompt.alert.buttons = {"OK", "Cancel"};
  ui.textPromptAnswers = {{ScriptedUserInteraction::kEscape, "typed"}};
  EXPECT_EQ(ui.runTextPrompt(prompt, &text), 1);
  EXPECT_EQ(text, "typed");
  Bundle::setMain(previousMain);
}

namespace {

// A presenter on which no program opens anything (no browser, no file manager).
class NothingOpens : public ScriptedUserInteraction {
 public:
  bool openInProgram(const QString& url) override {
    ScriptedUserInteraction::openInProgram(url);
    return false;
  }
};

}  // namespace

// Whatever asks to open something (a user manual, a template's folder, a written report), the
// user learns when nothing opened it, and what and where it is; in the caller's words when it
// gives them.
TEST(OpenUrl, WhatNoProgramOpensIsToldWithWhereItIs) {
  QTemporaryDir folder;
  const QString file = folder.filePath("report.pdf");
  const struct {
    const char* what;
    QString url;
    QString message, where;
  } cases[] = {
      {"a page", "https://example.org/manual.pdf#page=2", "The page could not be opened.",
       "https://example.org/manual.pdf#page=2"},
      {"a folder", QUrl::fromLocalFile(folder.path()).toString(), "The folder could not be opened.",
       folder.path()},
      {"a file", QUrl::fromLocalFile(file).toString(), "The file could not be opened.", file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NothingOpens ui;
    ScopedUserInteraction scope(&ui);
    EXPECT_FALSE(userInteraction().openUrl(c.url));
    EXPECT_EQ(ui.openedUrls, QStringList{c.url});
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, c.message);
    EXPECT_TRUE(ui.alerts[0].informativeText.contains(c.where))
        << ui.alerts[0].informativeText.toStdString();
  }

  NothingOpens ui;
  ScopedUserInteraction scope(&ui);
  Alert own;
  own.messageText = "The report was saved, but it could not be opened.";
  EXPECT_FALSE(userInteraction().openUrl(QUrl::fromLocalFile(file).toString(), own));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, own.messageText);

  // What a program took is not told.
  ScriptedUserInteraction opens;
  ScopedUserInteraction opening(&opens);
  EXPECT_TRUE(userInteraction().openUrl("https://example.org/"));
  EXPECT_TRUE(opens.alerts.empty());
}
