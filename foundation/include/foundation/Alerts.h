#pragma once
// The one interface through which the system asks the user something: alerts, save panels,
// and opening a URL or file in another program. The host program installs a widget-based
// presenter; tests install a scripted one and answer without a window.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace n2 {

enum class AlertStyle { Warning, Informational, Critical };

struct Alert {
  AlertStyle style = AlertStyle::Warning;
  QString messageText;
  QString informativeText;
  QStringList buttons;             // first is the default; empty means one "OK" button
  QWidget* sheetParent = nullptr;  // shown as a sheet (window-modal) on this window when set
};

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
  // Returns the chosen path, or an empty string when cancelled.
  virtual QString runSavePanel(const SavePanelRequest& request) = 0;
  // Opens a URL (web address or file://) with the user's default program. Returns success.
  virtual bool openUrl(const QString& url) = 0;
};

// The process-wide presenter. Defaults to one that logs each alert and answers the first
// button, cancels save panels and opens nothing, so headless code never blocks.
UserInteraction& userInteraction();
// Installs a presenter (not owned: the caller keeps it alive); nullptr restores the default.
void setUserInteraction(UserInteraction* presenter);

// Convenience: a presenter for tests that records every request and answers from queues.
class ScriptedUserInteraction : public UserInteraction {
 public:
  std::vector<Alert> alerts;
  std::vector<SavePanelRequest> savePanels;
  QStringList openedUrls;
  std::vector<int> alertAnswers;  // consumed front to back; 0 when exhausted
  QStringList savePanelAnswers;   // consumed front to back; "" when exhausted

  int runAlert(const Alert& alert) override;
  QString runSavePanel(const SavePanelRequest& request) override;
  bool openUrl(const QString& url) override;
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
