#pragma once
// The server-message window: a page of the maker's web server in a modal window with OK and,
// on request, Cancel and a don't-show-again box. One at a time: a message asked for while
// another is open waits its turn, retried every 5 s on the main thread (its caller gets 0).
// While a message shows, a quit timer may end the program after 120 s.
//
// What the page may do is kept small (MessageWebPage.h): an off-the-record profile, http and
// https only, links open in the user's browser, no script windows; "Authorization" goes only
// to https on an allowed host. A page that turns out to be DICOM data is replaced by a blank
// page and the "DICOM Network" alert; every download is cancelled.
//
// Main thread only, except the class operations, which prepare the message on any thread and
// show nothing off the main thread.

#include <QDialog>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QPushButton;
class QCheckBox;
class QWebEngineView;
class QWebEngineProfile;

namespace Ui {
class WebViewAlert;
}

namespace quillon {

class AccountContext;
class MessageWebPage;
class WebViewAlertModel;

class WebViewAlert : public QDialog {
  Q_OBJECT
 public:
  // The quit action: by default "didQuitNormally" YES in the defaults, the defaults written,
  // and the application's event loops left with status 0.
  using QuitHook = std::function<void(AccountContext&)>;
  struct Timing {
    double retrySeconds = 5;
    double quitSeconds = 120;
  };

  // Each returns 1 after OK, 0 after Cancel, 0 when the message was not shown.
  static qint64 alertWithURL(AccountContext& context, const QUrl& url, bool quitTimer = true);
  // "quitTimer" of the dictionary, YES when absent.
  static qint64 alertWithDictionary(AccountContext& context, const QVariantMap& message);
  static qint64 alertWithDictionary(AccountContext& context, const QVariantMap& message,
                                    bool quitTimer);
  static void quitTimer(AccountContext& context);

  static void setQuitHook(QuitHook hook);  // empty restores the default
  static void setTiming(const Timing& timing);
  static Timing timing();
  // True while a message window exists.
  static bool isAnyMessageOpen();

  // A prepared message that is to be shown (its model says so).
  WebViewAlert(AccountContext& context, std::unique_ptr<WebViewAlertModel> model,
               QWidget* parent = nullptr);
  // Stops the page and writes the message's memory.
  ~WebViewAlert() override;

  int modalResponse() const { return m_modalResponse; }
  bool dontShowAgain() const;
  void setDontShowAgain(bool on);
  WebViewAlertModel& model() { return *m_model; }
  QWebEngineView* webView() const;
  MessageWebPage* page() const { return m_page; }
  QPushButton* okButton() const;
  QPushButton* cancelButton() const;
  QCheckBox* dontShowAgainBox() const;

 public slots:
  void ok();
  void cancel();

 protected:
  // Escape and the window's close button: Cancel when it is offered, else nothing.
  void reject() override;

 private:
  void loadPage();
  void pageLoaded();
  void mimeTypeKnown(const QString& mimeType);
  void finish(int response);

  AccountContext& m_context;
  std::unique_ptr<WebViewAlertModel> m_model;
  std::unique_ptr<Ui::WebViewAlert> m_ui;
  QWebEngineProfile* m_profile = nullptr;
  MessageWebPage* m_page = nullptr;
  int m_modalResponse = 0;
};

// The informational alert of a DICOM answer (on the main thread).
void showDicomNetworkAlert();
bool isDicomMimeType(const QString& mimeType);

}  // namespace quillon
