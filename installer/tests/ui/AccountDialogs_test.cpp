// The account session's dialogs as the widget presenter shows them: the two-step prompt, the
// error alert and the session alert, driven by the account core against the fake service.

#include "UiTestSupport.h"

#include "account/ServerText.h"
#include "account/Subscriptions.h"

#include "foundation/widgets/WidgetUserInteraction.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <deque>

using namespace quillon;
using namespace quillon::testing;

namespace {

// The real dialogs, with outside pages recorded instead of opened.
class RecordingWidgetInteraction : public n2::WidgetUserInteraction {
 public:
  // Reports success so the code that asked for the page carries on as if it had been opened; the
  // URL is only kept in `opened` for the tests to compare.
  bool openInProgram(const QString& url) override {
    opened << url;
    return true;
  }
  QStringList opened;
};

// What one modal dialog showed.
struct Shown {
  // Set by describe(): "alert" for a QMessageBox, "prompt" for any other modal widget.
  QString kind;  // "prompt" or "alert"
  QString message;
  QString informative;
  QStringList buttons;
  QString placeholder;
};

// The text as the eye sees it: without the zero width spaces that let a long word wrap.
QString asSeen(QString text) {
  // The parameter is a copy, so remove() edits it in place and the caller's text stays as it was;
  // "ab" + U+200B + "c" becomes "abc".
  return text.remove(QChar(0x200B));
}

// Any widget that is not a QMessageBox must have children named "messageText", "informativeText"
// and "textField", since their lookups are used without a null check.
Shown describe(QWidget* w) {
  Shown s;
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    s.kind = "alert";
    s.message = box->text();
    s.informative = asSeen(box->informativeText());
    // Sorted so the expected lists compare equal whatever order the dialog lays its buttons out
    // in.
    for (QAbstractButton* b : box->buttons()) s.buttons << b->text();
    s.buttons.sort();
  } else {
    s.kind = "prompt";
    s.message = w->findChild<QLabel*>("messageText")->text();
    s.informative = w->findChild<QLabel*>("informativeText")->text();
    s.placeholder = w->findChild<QLineEdit*>("textField")->placeholderText();
    for (QPushButton* b : w->findChildren<QPushButton*>()) s.buttons << b->text();
    s.buttons.sort();
  }
  return s;
}

// Returns the first push button whose text matches exactly, or nullptr; the steps click the result
// at once, so the title they ask for must be on the dialog.
QPushButton* button(QWidget* w, const QString& title) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == title) return b;
  return nullptr;
}

// Answers modal dialogs in turn: each step records what it saw, then acts.
class DialogScript {
 public:
  using Step = std::function<void(QWidget*)>;
  // The first wait is armed here, so the script has to exist before the call that opens the first
  // dialog.
  explicit DialogScript(std::deque<Step> steps) : m_steps(std::move(steps)) { next(); }
  std::vector<Shown> shown;

 private:
  // Each round waits for a modal widget, records it, runs the step, then arms the next wait from
  // inside the callback; an empty deque ends the chain.
  void next() {
    if (m_steps.empty()) return;
    whenModal(
        [this](QWidget* w) {
          shown.push_back(describe(w));
          // Popped before the step runs, so the deque already holds the following step when next()
          // arms it.
          Step step = std::move(m_steps.front());
          m_steps.pop_front();
          m_seen = w;
          step(w);
          next();
        },
        [this](QWidget* w) { return w != m_seen; });
  }
  std::deque<Step> m_steps;
  QWidget* m_seen = nullptr;
};

class AccountDialogsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    scope.reset();
    // Dialogs are shown by the real widget code through `presenter` for as long as this object
    // lives.
    widgets = std::make_unique<n2::ScopedUserInteraction>(&presenter);
    // Jane is the remembered user for these tests; SessionAlertAsksToLogIn removes her again to
    // get an invalid session.
    hostSuite->setValue("subscriptionUsername", kJane);
  }
  void TearDown() override {
    // Released before the base TearDown so the presenter is uninstalled while the fixture it
    // belongs to still exists.
    widgets.reset();
    AccountTest::TearDown();
  }
  RecordingWidgetInteraction presenter;
  std::unique_ptr<n2::ScopedUserInteraction> widgets;
};

TEST_F(AccountDialogsTest, TwoStepPromptShowsTheMaskedPhoneAndTellsAWrongCode) {
  // The fourth field asks for a second step with code "424242"; the prompt shows the phone
  // "123456666789" as its first five digits, "XXX" and its last three: "12345 XXX 789".
  service->addAccount({kJane, "pw", "Jane", "424242", "123456666789", {}});
  auto typeAndPress = [](const QString& code, const QString& title) {
    return [code, title](QWidget* w) {
      w->findChild<QLineEdit*>("textField")->setText(code);
      button(w, title)->click();
    };
  };
  // Three dialogs in order: the prompt given the wrong code "111111", the alert telling it was
  // wrong, then the prompt given the right code; loginBlocking returns only after the last.
  DialogScript script({typeAndPress("111111", "OK"), [](QWidget* w) { button(w, "OK")->click(); },
                       typeAndPress("424242", "OK")});
  Subscriptions* jane = Subscriptions::sharedInstance(*context);
  ASSERT_TRUE(jane->loginBlocking(true, "pw"));
  ASSERT_EQ(script.shown.size(), 3u);
  const Shown& prompt = script.shown[0];
  EXPECT_EQ(prompt.kind, "prompt");
  EXPECT_EQ(prompt.message, "Two-Factor Authentication");
  EXPECT_TRUE(
      prompt.informative.contains("Enter the SMS token received on your phone:\n 12345 XXX 789"));
  EXPECT_EQ(prompt.placeholder, "SMS token");
  EXPECT_EQ(prompt.buttons, QStringList({"Cancel", "OK"}));
  EXPECT_EQ(script.shown[1].kind, "alert");
  EXPECT_EQ(script.shown[1].informative, "Incorrect SMS token");
  EXPECT_EQ(script.shown[2].kind, "prompt");
}

TEST_F(AccountDialogsTest, ErrorAlertOffersSignInAndSettingsAndShowsServerTextAsTyped) {
  ASSERT_TRUE(Subscriptions::sharedInstance(*context));
  DialogScript script({[](QWidget* w) { button(w, "Settings")->click(); }});
  // The "<b>x</b>" message must come back as typed; showSignIn adds the sign-in sentence after a
  // blank line, and settingsURL gives the Settings button.
  Subscriptions::displayErrorSelector(*context,
                                      {{"title", "Network Error"},
                                       {"message", "<b>x</b>"},
                                       {"showSignIn", true},
                                       {"settingsURL", "https://www.corvia.example/settings"}});
  ASSERT_EQ(script.shown.size(), 1u);
  const Shown& alert = script.shown[0];
  EXPECT_EQ(alert.message, "Network Error");
  EXPECT_EQ(alert.informative,
            "<b>x</b>\n\nYou can try to sign-in again to re-activate the service.");
  EXPECT_EQ(alert.buttons, QStringList({"OK", "Settings", "Try to Sign In"}));
  // Pressing Settings opens the page after the alert has closed, so the test lets events run until
  // the presenter has recorded it.
  EXPECT_TRUE(processEventsUntil([&] { return !presenter.opened.isEmpty(); }, 2));
  EXPECT_EQ(presenter.opened, QStringList{"https://www.corvia.example/settings"});
}

TEST_F(AccountDialogsTest, AServerTextOfMegabytesIsShownCut) {
  // 13 + 1,400,000 characters, far beyond kMaxShownServerText; title and message must each be cut
  // to that limit, the message ending in the ellipsis U+2026.
  const QString huge = QStringLiteral("Server says: ") + QString(1400 * 1000, QChar('w'));
  DialogScript script({[](QWidget* w) { button(w, "OK")->click(); }});
  Subscriptions::displayErrorSelector(*context, {{"title", huge}, {"message", huge}});
  ASSERT_EQ(script.shown.size(), 1u);
  const Shown& alert = script.shown[0];
  EXPECT_LE(alert.message.size(), kMaxShownServerText);
  EXPECT_LE(alert.informative.size(), kMaxShownServerText);
  EXPECT_TRUE(alert.informative.startsWith("Server says: www"));
  EXPECT_TRUE(alert.informative.endsWith(QChar(0x2026)));
}

// A server text without a space in it wraps inside an alert of bounded width: every line of
// it, the ellipsis at its end too, is shown.
TEST_F(AccountDialogsTest, ALongServerTextWrapsInsideAnAlertOfBoundedWidth) {
  const QString huge = QStringLiteral("Server says: ") + QString(1400 * 1000, QChar('w'));
  int width = -1, screenWidth = 0, labelHeight = 0, needed = 0, lineHeight = 0;
  DialogScript script({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // Qt's own object name for a QMessageBox's informative label; if it is not found the figures
    // stay at their start values and the width check fails.
    QLabel* label = box ? box->findChild<QLabel*>("qt_msgbox_informativelabel") : nullptr;
    if (label) {
      width = box->width();
      screenWidth = box->screen()->availableGeometry().width();
      labelHeight = label->height();
      needed = label->heightForWidth(label->width());
      lineHeight = label->fontMetrics().lineSpacing();
    }
    button(w, "OK")->click();
  }});
  Subscriptions::displayErrorSelector(*context, {{"title", "Error"}, {"message", huge}});
  ASSERT_EQ(script.shown.size(), 1u);
  // The figures are printed only for a reader of the test output; the checks below decide the
  // result.
  std::printf("[ figures  ] alert %d px wide (screen %d px), text %d px high in %d px\n", width,
              screenWidth, needed, labelHeight);
  EXPECT_GT(width, 0);
  // The alert may be no wider than the available screen nor than 1000 px.
  EXPECT_LE(width, std::min(screenWidth, 1000));
  // heightForWidth gives the height the text needs at the label's current width, so more than
  // three line spacings means it wrapped.
  EXPECT_GT(needed, 3 * lineHeight);  // the text goes on over many lines
  EXPECT_GE(labelHeight, needed);     // and all of them are shown
}

TEST_F(AccountDialogsTest, SessionAlertAsksToLogIn) {
  // Without a remembered user the session counts as invalid.
  hostSuite->removeObjectForKey("subscriptionUsername");
  DialogScript script({[](QWidget* w) { button(w, "Cancel")->click(); }});
  // The call returns true, and the test then lets events run until the alert appears.
  EXPECT_TRUE(Subscriptions::displayErrorIfInvalidSession(*context, "Open the shared studies."));
  EXPECT_TRUE(processEventsUntil([&] { return !script.shown.empty(); }, 5));
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message, "Session");
  EXPECT_EQ(script.shown[0].informative,
            "There is no valid / active session. Please log in.\n\nOpen the shared studies.");
  EXPECT_EQ(script.shown[0].buttons, QStringList({"Cancel", "OK"}));
}

}  // namespace
