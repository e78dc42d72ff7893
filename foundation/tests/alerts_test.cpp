#include "foundation/Alerts.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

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
