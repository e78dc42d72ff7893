/*
 * Routes alerts, text prompts, save panels and the opening of addresses through one process-wide
 * presenter: userInteraction() returns the presenter installed with setUserInteraction or
 * ScopedUserInteraction, else a logging default that never blocks. ScopedUserInteraction installs
 * a presenter for its lifetime and puts back the one it found, so nested scopes must end in the
 * reverse order of their creation. ScriptedUserInteraction records each question and answers it
 * from queued replies, taking a scripted Escape as the alert's escape button, which escapeButton
 * derives from a declared cancel button or a button titled "Cancel" in one of the program's
 * languages.
 */
#include "foundation/Alerts.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <utility>

#include "foundation/Bundle.h"
#include "foundation/Log.h"

namespace n2 {
namespace {

// Headless default: never blocks, never opens anything, leaves a trace in the log.
class LoggingUserInteraction final : public UserInteraction {
 public:
  int runAlert(const Alert& alert) override {
    logLine(QStringLiteral("Alert: %1 — %2").arg(alert.messageText, alert.informativeText));
    // Returns -1 for an alert already withdrawn, otherwise 0, the first button, as though the user
    // had taken the default.
    return alert.withdrawal && alert.withdrawal->isWithdrawn() ? -1 : 0;
  }
  QString runSavePanel(const SavePanelRequest& request) override {
    logLine(QStringLiteral("Save panel cancelled (no presenter): %1").arg(request.suggestedName));
    return {};
  }
  bool openInProgram(const QString& url) override {
    logLine(QStringLiteral("Not opening %1 (no presenter)").arg(url));
    return false;
  }
};

// The presenter behind g_current is not owned here: whoever installs it must keep it alive while
// it stays installed, and null means the logging default answers.
LoggingUserInteraction g_default;
UserInteraction* g_current = nullptr;

// The cancelling button of these buttons: the declared one, else one titled "Cancel" in English
// or in a language of the program's (a plug-in's alert in French says "Annuler").
int cancellingButton(const QStringList& buttons, const std::optional<int>& declared) {
  // No buttons are one: the presenter's "OK".
  if (declared) return *declared >= 0 && *declared < qMax(buttons.size(), 1) ? *declared : -1;
  const QString cancel = QStringLiteral("Cancel");
  QStringList titles{cancel};
  const Bundle main = Bundle::main();
  // Gathers the translation of "Cancel" for each localization of the main bundle; the first button
  // matching any of these titles is taken.
  for (const QString& language : main.localizations())
    titles << main.languageBundleOrSelf(language).localizedString(cancel);
  for (int i = 0; i < buttons.size(); ++i)
    if (titles.contains(buttons[i])) return i;
  return -1;
}

// Answers `answer`, an index or ScriptedUserInteraction::kEscape, as the user would: Escape is
// the alert's escape button; with none it does nothing and the next answer comes (`next`).
template <typename Next>
int pressed(int answer, int escape, int* ignored, Next next) {
  // A scripted Escape on an alert without an escape button is counted in *ignored and the next
  // answer is drawn, so answers [Escape, 1] with no escape button give 1 and one ignored Escape.
  while (answer == ScriptedUserInteraction::kEscape) {
    if (escape >= 0) return escape;
    ++*ignored;
    answer = next();
  }
  return answer;
}

}  // namespace

bool UserInteraction::openUrl(const QString& url, const Alert& unopened) {
  // Only when no program opened the address is the alert shown; the message is built from the
  // address only when `unopened` has no message of its own.
  if (openInProgram(url)) return true;
  logLine(QStringLiteral("***** no program opened %1").arg(url));
  Alert alert = unopened;
  if (alert.messageText.isEmpty()) {
    // What it is and where, so that the user can open it another way.
    const Bundle texts = Bundle::main();
    const QUrl address = QUrl::fromUserInput(url);
    QString where = url;
    QString informative;
    if (!address.isLocalFile()) {
      alert.messageText = texts.localizedString(QStringLiteral("The page could not be opened."));
      informative = texts.localizedString(
          QStringLiteral("No program to show web pages could be started. The page is at %@."));
    } else if (where = QDir::toNativeSeparators(address.toLocalFile()); QFileInfo(where).isDir()) {
      alert.messageText = texts.localizedString(QStringLiteral("The folder could not be opened."));
      informative = texts.localizedString(
          QStringLiteral("No program to show folders could be started. The folder is %@."));
    } else {
      alert.messageText = texts.localizedString(QStringLiteral("The file could not be opened."));
      informative = texts.localizedString(
          QStringLiteral("No program to open this file could be started. The file is %@."));
    }
    // "%@" is the placeholder the localized texts use for the address.
    alert.informativeText = informative.replace(QStringLiteral("%@"), where);
  }
  // The answer is ignored: openUrl reports false whichever button is pressed.
  runAlert(alert);
  return false;
}

int UserInteraction::runTextPrompt(const TextPrompt& prompt, QString*) {
  logLine(QStringLiteral("Text prompt dismissed (no text entry): %1 — %2")
              .arg(prompt.alert.messageText, prompt.alert.informativeText));
  // -1 means no button was pressed, and the text is left untouched.
  return -1;
}

UserInteraction& userInteraction() {
  return g_current ? *g_current : g_default;
}

void setUserInteraction(UserInteraction* presenter) {
  g_current = presenter;
}

int escapeButton(const Alert& alert) {
  const int cancel = cancellingButton(alert.buttons, alert.cancelButton);
  if (cancel >= 0) return cancel;
  // One button (or the default "OK"): the alert only tells, and Escape dismisses it.
  return alert.buttons.size() <= 1 && !alert.cancelButton ? 0 : -1;
}

int escapeButton(const TextPrompt& prompt) {
  return cancellingButton(prompt.alert.buttons, prompt.alert.cancelButton);
}

void AlertWithdrawal::withdraw() {
  m_withdrawn = true;
  // std::exchange empties m_close before it runs, so the closing callback runs at most once, even
  // when withdraw is called again from inside it.
  if (std::function<void()> close = std::exchange(m_close, {})) close();
}

int ScriptedUserInteraction::runAlert(const Alert& alert) {
  alerts.push_back(alert);
  if (onQuestion) onQuestion();
  // Checked after onQuestion, so a hook that withdraws the alert makes it return -1 without using
  // up a scripted answer.
  if (alert.withdrawal && alert.withdrawal->isWithdrawn()) return -1;
  const auto next = [this] {
    // An exhausted script answers 0, the first button.
    if (alertAnswers.empty()) return 0;
    const int answer = alertAnswers.front();
    alertAnswers.erase(alertAnswers.begin());
    return answer;
  };
  return pressed(next(), escapeButton(alert), &escapesIgnored, next);
}

int ScriptedUserInteraction::runTextPrompt(const TextPrompt& prompt, QString* text) {
  textPrompts.push_back(prompt);
  if (onQuestion) onQuestion();
  TextAnswer answer{-1, {}};
  const auto next = [this, &answer] {
    // Each drawn answer overwrites `answer`, so the text handed back belongs to the answer whose
    // button was finally taken; an empty queue gives -1.
    answer = textPromptAnswers.empty() ? TextAnswer{-1, {}} : textPromptAnswers.front();
    if (!textPromptAnswers.empty()) textPromptAnswers.erase(textPromptAnswers.begin());
    return answer.button;
  };
  const int button = pressed(next(), escapeButton(prompt), &escapesIgnored, next);
  // The text is written only when a button was pressed.
  if (text && button >= 0) *text = answer.text;
  return button;
}

QString ScriptedUserInteraction::runSavePanel(const SavePanelRequest& request) {
  savePanels.push_back(request);
  // An empty string stands for a cancelled panel, as with the logging default.
  return savePanelAnswers.isEmpty() ? QString() : savePanelAnswers.takeFirst();
}

bool ScriptedUserInteraction::openInProgram(const QString& url) {
  openedUrls << url;
  // Records the address and reports it opened, so openUrl never shows its alert under a script.
  return true;
}

ScopedUserInteraction::ScopedUserInteraction(UserInteraction* presenter) : m_previous(g_current) {
  g_current = presenter;
}

ScopedUserInteraction::~ScopedUserInteraction() {
  g_current = m_previous;
}

}  // namespace n2
