#include "foundation/Alerts.h"

#include <utility>

#include "foundation/Log.h"

namespace n2 {
namespace {

// Headless default: never blocks, never opens anything, leaves a trace in the log.
class LoggingUserInteraction final : public UserInteraction {
 public:
  int runAlert(const Alert& alert) override {
    logLine(QStringLiteral("Alert: %1 — %2").arg(alert.messageText, alert.informativeText));
    return alert.withdrawal && alert.withdrawal->isWithdrawn() ? -1 : 0;
  }
  QString runSavePanel(const SavePanelRequest& request) override {
    logLine(QStringLiteral("Save panel cancelled (no presenter): %1").arg(request.suggestedName));
    return {};
  }
  bool openUrl(const QString& url) override {
    logLine(QStringLiteral("Not opening %1 (no presenter)").arg(url));
    return false;
  }
};

LoggingUserInteraction g_default;
UserInteraction* g_current = nullptr;

}  // namespace

int UserInteraction::runTextPrompt(const TextPrompt& prompt, QString*) {
  logLine(QStringLiteral("Text prompt dismissed (no text entry): %1 — %2")
              .arg(prompt.alert.messageText, prompt.alert.informativeText));
  return -1;
}

UserInteraction& userInteraction() {
  return g_current ? *g_current : g_default;
}

void setUserInteraction(UserInteraction* presenter) {
  g_current = presenter;
}

void AlertWithdrawal::withdraw() {
  m_withdrawn = true;
  if (std::function<void()> close = std::exchange(m_close, {})) close();
}

int ScriptedUserInteraction::runAlert(const Alert& alert) {
  alerts.push_back(alert);
  if (onQuestion) onQuestion();
  if (alert.withdrawal && alert.withdrawal->isWithdrawn()) return -1;
  if (alertAnswers.empty()) return 0;
  const int answer = alertAnswers.front();
  alertAnswers.erase(alertAnswers.begin());
  return answer;
}

int ScriptedUserInteraction::runTextPrompt(const TextPrompt& prompt, QString* text) {
  textPrompts.push_back(prompt);
  if (onQuestion) onQuestion();
  if (textPromptAnswers.empty()) return -1;
  const TextAnswer answer = textPromptAnswers.front();
  textPromptAnswers.erase(textPromptAnswers.begin());
  if (text && answer.button >= 0) *text = answer.text;
  return answer.button;
}

QString ScriptedUserInteraction::runSavePanel(const SavePanelRequest& request) {
  savePanels.push_back(request);
  return savePanelAnswers.isEmpty() ? QString() : savePanelAnswers.takeFirst();
}

bool ScriptedUserInteraction::openUrl(const QString& url) {
  openedUrls << url;
  return true;
}

ScopedUserInteraction::ScopedUserInteraction(UserInteraction* presenter) : m_previous(g_current) {
  g_current = presenter;
}

ScopedUserInteraction::~ScopedUserInteraction() {
  g_current = m_previous;
}

}  // namespace n2
