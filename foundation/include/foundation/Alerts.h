#pragma once
// The one interface through which the system asks the user something: alerts, save panels,
// and opening a URL or file in another program. The host program installs a widget-based
// presenter; tests install a scripted one and answer without a window.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace n2 {

enum class AlertStyle { Warning, Informational, Critical };

// Lets whoever asks take an alert back while it is up, when what it asks about was settled
// meanwhile (the reports a quit waits for were written): the alert closes by itself and runAlert
// answers -1. An alert taken back before it shows does not show.
class AlertWithdrawal {
 public:
  void withdraw();
  bool isWithdrawn() const { return m_withdrawn; }
  // For presenters: how to close the alert while it is up (empty once it is down).
  void setClose(std::function<void()> close) { m_close = std::move(close); }

 private:
  bool m_withdrawn = false;
  std::function<void()> m_close;
};

struct Alert {
  AlertStyle style = AlertStyle::Warning;
  QString messageText;
  QString informativeText;
  QStringList buttons;  // first is the default; empty means one "OK" button
  // The button that cancels, or keeps things as they are ("Don't Quit", "Keep Open"), when its
  // title alone does not say so: the one Escape (and the alert's close box) answers. Unset, a
  // button titled "Cancel" is that button (escapeButton).
  std::optional<int> cancelButton;
  QWidget* sheetParent = nullptr;  // shown as a sheet (window-modal) on this window when set
  std::shared_ptr<AlertWithdrawal> withdrawal;  // when the asker may take it back
};

// An alert with one line of text entry under its texts (a code received by SMS, say).
struct TextPrompt {
  Alert alert;          // message, informative text and buttons, as for runAlert
  QString placeholder;  // shown in the empty field
  QString text;         // the field's initial content
};

// The button Escape answers, as the platform's alerts have it: the cancelling one (the declared
// cancelButton, else a button titled "Cancel" in English or in a language of the main bundle),
// else the only button of an alert that only tells. -1 when there is none: Escape does nothing, and
// never picks a choice that captures, discards, overwrites or quits.
int escapeButton(const Alert& alert);
// For a prompt, the same, but for its only button: that one takes what was typed.
int escapeButton(const TextPrompt& prompt);

struct SavePanelRequest {
  QString title;
  QString directory;
  QString suggestedName;
  QStringList allowedExtensions;  // without dots
  QWidget* parent = nullptr;
};

class UserInteraction {
 public:
  virtual ~UserInteraction() = default;
  // Returns the index of the chosen button (0 = first), or -1 when dismissed otherwise.
  virtual int runAlert(const Alert& alert) = 0;
  // Runs the prompt modally. Returns the index of the chosen button as runAlert does and puts
  // the field's text into `text` (left untouched when dismissed). Presenters that have no
  // text entry answer -1 and log the request.
  virtual int runTextPrompt(const TextPrompt& prompt, QString* text);
  // Returns the chosen path, or an empty string when cancelled.
  virtual QString runSavePanel(const SavePanelRequest& request) = 0;
  // Opens a URL (web address or file://) with the user's default program. Returns success.
  // When no program takes it, the user is told (and the log says so): by `unopened` when the
  // caller words what could not be opened, else by an alert that names the page, file or folder
  // and where it is (over `unopened.sheetParent` when set). An action that opens something
  // thus never fails unseen, whoever asks for it.
  bool openUrl(const QString& url, const Alert& unopened = {});

 protected:
  // The presenter's part of openUrl: hands `url` to the user's default program; true when one
  // took it.
  virtual bool openInProgram(const QString& url) = 0;
};

// The process-wide presenter. Defaults to one that logs each alert and answers the first
// button, cancels save panels and opens nothing, so headless code never blocks.
UserInteraction& userInteraction();
// Installs a presenter (not owned: the caller keeps it alive); nullptr restores the default.
void setUserInteraction(UserInteraction* presenter);

// Convenience: a presenter for tests that records every request and answers from queues.
class ScriptedUserInteraction : public UserInteraction {
 public:
  struct TextAnswer {
    int button = 0;
    QString text;
  };
  std::vector<Alert> alerts;
  std::vector<TextPrompt> textPrompts;
  std::vector<SavePanelRequest> savePanels;
  QStringList openedUrls;
  // An answer that presses Escape: the alert's escapeButton. An alert that has none stays up,
  // and the next answer is taken.
  static constexpr int kEscape = -2;
  std::vector<int> alertAnswers;              // consumed front to back; 0 when exhausted
  std::vector<TextAnswer> textPromptAnswers;  // consumed front to back; -1 when exhausted
  int escapesIgnored = 0;                     // Escapes that found no button to answer
  QStringList savePanelAnswers;               // consumed front to back; "" when exhausted
  // Called with each alert or prompt as it is asked, before it is answered (tests use it to
  // look at the state of the program while the modal question is up). An alert taken back
  // meanwhile answers -1, its scripted answer left for the next.
  std::function<void()> onQuestion;

  int runAlert(const Alert& alert) override;
  int runTextPrompt(const TextPrompt& prompt, QString* text) override;
  QString runSavePanel(const SavePanelRequest& request) override;
  // Records the URL in openedUrls and answers that a program took it.
  bool openInProgram(const QString& url) override;
};

// Installs a presenter for the life of a scope.
class ScopedUserInteraction {
 public:
  explicit ScopedUserInteraction(UserInteraction* presenter);
  ~ScopedUserInteraction();
  ScopedUserInteraction(const ScopedUserInteraction&) = delete;
  ScopedUserInteraction& operator=(const ScopedUserInteraction&) = delete;

 private:
  UserInteraction* m_previous;
};

}  // namespace n2
