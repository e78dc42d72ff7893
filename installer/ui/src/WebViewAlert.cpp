/*
 * Shows a server message in a modal dialog with an embedded web view, one dialog at a time.
 * alertWithDictionary builds a WebViewAlertModel from the message and defers itself while another
 * message is open. It skips the window when the model says not to show it or when called off the
 * main thread; otherwise it runs the dialog with an optional quit timer. The dialog owns an
 * off-the-record profile and a MessageWebPage on it, loads the model's URL once its event loop
 * runs, and watches for DICOM content both as downloads and as loaded pages. OK or Cancel records
 * the answer in the model, whose memory is stored when the dialog is destroyed; the open count,
 * quit hook and timing are globals shared by all alerts.
 */
#include "ui/WebViewAlert.h"

#include "ui/MessageWebPage.h"
#include "ui/WebViewAlertModel.h"
#include "ui_WebViewAlert.h"

#include "UiText.h"
#include "account/AccountContext.h"
#include "account/HttpExchange.h"
#include "account/ServerText.h"
#include "account/Subscriptions.h"

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/StringEscaping.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QSslCertificate>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <atomic>

namespace quillon {
namespace {

// Raised in the constructor and lowered in the destructor; a count above zero makes new messages
// wait.
std::atomic<int> g_openMessages{0};
// When empty, quitTimer falls back to defaultQuit.
WebViewAlert::QuitHook g_quitHook;
WebViewAlert::Timing g_timing;

// Marks a normal quit in the defaults and flushes them before leaving the event loop with code 0.
void defaultQuit(AccountContext& context) {
  context.defaults().setValue(QStringLiteral("didQuitNormally"), true);
  context.defaults().synchronize();
  QCoreApplication::exit(0);
}

}  // namespace

// Compares only the media type, ignoring parameters and case. For example,
// "Application/DICOM+json; charset=utf-8" becomes "application/dicom+json" and matches.
bool isDicomMimeType(const QString& mimeType) {
  const QString type = mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  return type == QLatin1String("application/dicom+json") ||
         type == QLatin1String("application/dicom+xml");
}

void showDicomNetworkAlert() {
  n2::Alert alert;
  alert.style = n2::AlertStyle::Informational;
  alert.messageText = ui::localized("DICOM Network");
  alert.informativeText =
      ui::localized("Succesfully received DICOM data.\r\rYou can try to query again.");
  alert.buttons = {ui::localized("OK")};
  n2::userInteraction().runAlert(alert);
}

// ---- Class operations

qint64 WebViewAlert::alertWithURL(AccountContext& context, const QUrl& url, bool quitTimer) {
  // Wraps the URL in a message and passes quitTimer along explicitly.
  return alertWithDictionary(context, QVariantMap{{QStringLiteral("URL"), url}}, quitTimer);
}

qint64 WebViewAlert::alertWithDictionary(AccountContext& context, const QVariantMap& message) {
  const QVariant quit = message.value(QStringLiteral("quitTimer"));
  // A message without a quitTimer entry gets the timer; a stored false, as a retry writes it,
  // turns the timer off.
  return alertWithDictionary(context, message, quit.isValid() ? quit.toBool() : true);
}

qint64 WebViewAlert::alertWithDictionary(AccountContext& context, const QVariantMap& message,
                                         bool quitTimer) {
  // Returns 0 at once. A copy of the message, with quitTimer written in, comes back after
  // retrySeconds and is checked again, so it may wait several rounds. The context is captured by
  // pointer and must outlive the retries.
  if (isAnyMessageOpen()) {
    // Its turn comes when the open one has closed.
    QVariantMap again = message;
    again.insert(QStringLiteral("quitTimer"), quitTimer);
    AccountContext* target = &context;
    context.runOnMainThread([target, again] { alertWithDictionary(*target, again); },
                            g_timing.retrySeconds);
    return 0;
  }
  auto model = std::make_unique<WebViewAlertModel>(context, message);
  // A hidden message, or one raised off the main thread, still stores the model's memory, such as
  // an updated checksum.
  if (model->doNotShow() || !context.isMainThread()) {
    model->storeMemory();
    return 0;
  }

  // The dialog lives on the stack; its destructor stores the model's memory and lowers the open
  // count.
  WebViewAlert alert(context, std::move(model));
  QTimer quit;
  // If the timer fires while the dialog is still open, the quit hook or defaultQuit runs. It is
  // stopped after exec so it cannot fire once the dialog is answered.
  if (quitTimer) {
    quit.setSingleShot(true);
    AccountContext* target = &context;
    connect(&quit, &QTimer::timeout, &alert, [target] { WebViewAlert::quitTimer(*target); });
    quit.start(int(g_timing.quitSeconds * 1000));
  }
  alert.exec();
  quit.stop();
  // This is the value finish set: 1 for OK, 0 for Cancel.
  const int response = alert.modalResponse();
  alert.close();
  return response;
}

void WebViewAlert::quitTimer(AccountContext& context) {
  if (g_quitHook)
    g_quitHook(context);
  else
    defaultQuit(context);
}

void WebViewAlert::setQuitHook(QuitHook hook) {
  g_quitHook = std::move(hook);
}

void WebViewAlert::setTiming(const Timing& timing) {
  g_timing = timing;
}

WebViewAlert::Timing WebViewAlert::timing() {
  return g_timing;
}

bool WebViewAlert::isAnyMessageOpen() {
  return g_openMessages.load() > 0;
}

// ---- The window

WebViewAlert::WebViewAlert(AccountContext& context, std::unique_ptr<WebViewAlertModel> model,
                           QWidget* parent)
    : QDialog(parent),
      m_context(context),
      m_model(std::move(model)),
      m_ui(std::make_unique<Ui::WebViewAlert>()) {
  // Counted first, so isAnyMessageOpen is true for the dialog's whole life.
  ++g_openMessages;
  m_ui->setupUi(this);
  // The layout texts are translated before the model's title and button text replace some of them.
  ui::localizeTexts(this);

  // The profile has no storage name. configureProfile must run before the page is made on it.
  m_profile = new QWebEngineProfile(this);  // no storage name: off the record
  MessageWebPage::configureProfile(*m_profile);
  // Downloads are always cancelled and only their type is logged. A DICOM type brings up the
  // informational alert, posted to the main thread.
  connect(m_profile, &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* download) {
            const QString type = download->mimeType();
            download->cancel();
            n2::logLine(QStringLiteral("MIMEType: %1").arg(type));
            if (isDicomMimeType(type)) m_context.runOnMainThread(showDicomNetworkAlert);
          });
  // The page is parented to the profile; the destructor deletes it before the profile.
  m_page = new MessageWebPage(m_profile, m_profile);
  m_page->setOpenOutside(
      [](const QUrl& url) { Subscriptions::openWebPage(url.toString(QUrl::FullyEncoded)); });
  const QList<QSslCertificate> trusted = m_context.extraCaCertificates();
  // Accepts only an unknown-authority error, and only when the first certificate of the chain
  // equals one of the context's extra CA certificates, read once at construction.
  m_page->setCertificateTest([trusted](const QWebEngineCertificateError& error) {
    const QList<QSslCertificate> chain = error.certificateChain();
    return error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
           !chain.isEmpty() && trusted.contains(chain.first());
  });
  m_ui->webView->setPage(m_page);
  connect(m_page, &QWebEnginePage::loadFinished, this, [this] { pageLoaded(); });

  setWindowTitle(n2::string::plainWindowTitle(m_model->windowTitle()));
  m_ui->cancelButton->setVisible(m_model->displayCancel());
  m_ui->dontShowAgainBox->setVisible(m_model->showDontShowAgain());
  if (!m_model->buttonTitle().isEmpty()) {
    // A title of the server's: the button no longer answers the Return key.
    m_ui->okButton->setText(n2::string::plainButtonText(m_model->buttonTitle()));
    m_ui->okButton->setDefault(false);
  }
  connect(m_ui->okButton, &QPushButton::clicked, this, &WebViewAlert::ok);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &WebViewAlert::cancel);
  // Loaded once the window runs: a load asked for before the engine is up may be lost.
  QTimer::singleShot(0, this, &WebViewAlert::loadPage);
}

WebViewAlert::~WebViewAlert() {
  // Stops any load before the memory is stored and the engine objects are deleted.
  m_page->triggerAction(QWebEnginePage::Stop);
  m_model->storeMemory();
  // The view, then its page, then their profile.
  delete m_ui->webView;
  delete m_page;
  delete m_profile;
  // Lowered last, so no new message opens while this one is being torn down.
  --g_openMessages;
}

QWebEngineView* WebViewAlert::webView() const {
  return m_ui->webView;
}
QPushButton* WebViewAlert::okButton() const {
  return m_ui->okButton;
}
QPushButton* WebViewAlert::cancelButton() const {
  return m_ui->cancelButton;
}
QCheckBox* WebViewAlert::dontShowAgainBox() const {
  return m_ui->dontShowAgainBox;
}
bool WebViewAlert::dontShowAgain() const {
  return m_ui->dontShowAgainBox->isChecked();
}
void WebViewAlert::setDontShowAgain(bool on) {
  m_ui->dontShowAgainBox->setChecked(on);
}

// The Authorization header is sent only when the model has one and mayAuthorize accepts the URL
// (https and an allowed service URL); otherwise only the redacted URL is logged. setAuthorizedLoad
// comes before load so that redirects of this very load are checked.
void WebViewAlert::loadPage() {
  const QUrl url = m_model->url();
  QWebEngineHttpRequest request(url);
  const QString authorization = m_model->authorization();
  const bool authorize = !authorization.isEmpty() && m_model->mayAuthorize(url);
  if (authorize)
    request.setHeader("Authorization", authorization.toUtf8());
  else if (!authorization.isEmpty())
    n2::logLine(
        QStringLiteral("---- message page: no authorization sent to %1").arg(redactedUrl(url)));
  // The callback holds the model by raw pointer. The page is deleted in the destructor while the
  // dialog still owns the model.
  WebViewAlertModel* model = m_model.get();
  m_page->setAuthorizedLoad(authorize,
                            [model](const QUrl& target) { return model->mayAuthorize(target); });
  m_page->load(request);
}

// Takes the page title only when neither the model nor an earlier load set one, and never from
// about:blank. It then asks for document.contentType in the application world; the answer arrives
// later, so the QPointer guards a closed dialog.
void WebViewAlert::pageLoaded() {
  if (windowTitle().isEmpty() && !m_page->title().isEmpty() &&
      m_page->url() != QUrl(QStringLiteral("about:blank")))
    setWindowTitle(n2::string::plainWindowTitle(shownServerText(m_page->title())));
  QPointer<WebViewAlert> self(this);
  m_page->runJavaScript(QStringLiteral("document.contentType"), QWebEngineScript::ApplicationWorld,
                        [self](const QVariant& type) {
                          if (self) self->mimeTypeKnown(type.toString());
                        });
}

void WebViewAlert::mimeTypeKnown(const QString& mimeType) {
  // about:blank is what this method itself loads, so its own result is ignored.
  if (m_page->url() == QUrl(QStringLiteral("about:blank"))) return;
  n2::logLine(QStringLiteral("MIMEType: %1").arg(mimeType));
  if (!isDicomMimeType(mimeType)) return;
  // DICOM data is not a page: the window shows nothing of it.
  m_page->triggerAction(QWebEnginePage::Stop);
  m_page->load(QUrl(QStringLiteral("about:blank")));
  m_context.runOnMainThread(showDicomNetworkAlert);
}

// Opens the action URL, if any, before closing with response 1.
void WebViewAlert::ok() {
  const QString action = m_model->buttonActionURL();
  if (!action.isEmpty()) Subscriptions::openWebPage(action);
  finish(1);
}

void WebViewAlert::cancel() {
  finish(0);
}

// Escape and the close button end the dialog only when Cancel is shown; otherwise they do nothing.
void WebViewAlert::reject() {
  if (m_model->displayCancel()) cancel();
}

// Stops the page and records the checkbox answer in the model before done ends exec; the memory is
// written later, by the destructor.
void WebViewAlert::finish(int response) {
  m_page->triggerAction(QWebEnginePage::Stop);
  m_modalResponse = response;
  m_model->recordAnswer(dontShowAgain());
  done(response);
}

}  // namespace quillon

#include "ui/moc_WebViewAlert.cpp"
