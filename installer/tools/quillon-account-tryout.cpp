// A developer's window for trying the account client by hand against the fake account service
// (corvia-fake-account-service prints the arguments to pass): Sign in…, Sign out, the state
// line, the "Sync preferences" switch with Upload and Download, and Show message. Not part of
// the installer.
//
//   quillon-account-tryout [--setting KEY=VALUE]... [--trust-certificate PATH]
//
// Its defaults are its own ("QuillonAccountTryout", the host side "QuillonAccountTryoutHost"),
// so trying never touches the installer's or the host's; settings given once are kept there.
// Passwords and the session go to the desktop's keyring as the installer's would.

#include "account/AccountContext.h"
#include "account/LibsecretStore.h"
#include "account/PreferenceSync.h"
#include "account/Subscriptions.h"
#include "ui/LoginWindow.h"
#include "ui/WebViewAlert.h"

#include "foundation/Bundle.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/widgets/WidgetUserInteraction.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <cstdio>

namespace {

using quillon::AccountContext;
using quillon::Subscriptions;

// Defaults key for the trusted certificate's path: main writes it from --trust-certificate and
// later reads it back from the defaults, so a path given once keeps applying on runs without the
// option.
const QString kCertificateKey = QStringLiteral("TryoutTrustedCertificate");

// Bare widget that drives the context's shared Subscriptions from buttons. It holds the context by
// reference, so the context must outlive it; main builds the context before the window, in the
// same scope.
class TryoutWindow : public QWidget {
 public:
  explicit TryoutWindow(AccountContext& context) : m_context(context) {
    setWindowTitle(QStringLiteral("Account try-out"));
    auto* layout = new QVBoxLayout(this);
    m_state = new QLabel(this);
    // Plain text, so the state description is never read as rich text.
    m_state->setTextFormat(Qt::PlainText);
    m_state->setObjectName(QStringLiteral("state"));
    layout->addWidget(m_state);

    auto* session = new QHBoxLayout;
    auto* signIn = new QPushButton(QStringLiteral("Sign in…"), this);
    auto* signOut = new QPushButton(QStringLiteral("Sign out"), this);
    session->addWidget(signIn);
    session->addWidget(signOut);
    session->addStretch(1);
    layout->addLayout(session);

    auto* sync = new QHBoxLayout;
    m_sync = new QCheckBox(QStringLiteral("Sync preferences"), this);
    // The box is checked before the toggled connection below exists, so this initial value writes
    // nothing back. Later toggles store "syncPreferencesToCloud2" in the try-out defaults, so the
    // choice survives the next run.
    m_sync->setChecked(m_context.defaults().boolForKey(QStringLiteral("syncPreferencesToCloud2")));
    auto* upload = new QPushButton(QStringLiteral("Upload"), this);
    auto* download = new QPushButton(QStringLiteral("Download"), this);
    sync->addWidget(m_sync);
    sync->addWidget(upload);
    sync->addWidget(download);
    sync->addStretch(1);
    layout->addLayout(sync);

    auto* message = new QPushButton(QStringLiteral("Show message"), this);
    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(message);
    messageRow->addStretch(1);
    layout->addLayout(messageRow);

    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setMinimumSize(620, 220);
    layout->addWidget(m_log);

    // Empty name and reason make the window use the remembered name and its own default reason.
    // The state line is refreshed whether the sign-in succeeded or was cancelled.
    connect(signIn, &QPushButton::clicked, this, [this] {
      quillon::LoginWindow window(m_context, {}, {}, this);
      window.runModal();
      refresh();
    });
    // Without a shared instance nothing is signed out, but the state line is still refreshed.
    connect(signOut, &QPushButton::clicked, this, [this] {
      if (Subscriptions* shared = Subscriptions::sharedInstance(m_context)) shared->logout();
      refresh();
    });
    connect(m_sync, &QCheckBox::toggled, this, [this](bool on) {
      m_context.defaults().setValue(QStringLiteral("syncPreferencesToCloud2"), on);
    });
    // Without a shared instance Upload does nothing and logs nothing.
    connect(upload, &QPushButton::clicked, this, [this] {
      if (Subscriptions* shared = Subscriptions::sharedInstance(m_context))
        shared->uploadPreferences();
    });
    // The logged list is every key the try-out defaults hold after the download, minus
    // client-owned keys, not only the keys the download brought.
    connect(download, &QPushButton::clicked, this, [this] {
      if (Subscriptions* shared = Subscriptions::sharedInstance(m_context)) {
        shared->downloadPreferences();
        QStringList keys;
        for (const QString& key : m_context.defaults().dictionaryRepresentation().keys())
          if (!quillon::isClientOwnedPreferenceKey(key)) keys << key;
        appendLog(QStringLiteral("preferences now held (client-owned keys left out): %1")
                      .arg(keys.join(QStringLiteral(", "))));
      }
    });
    connect(message, &QPushButton::clicked, this, [this] {
      const QUrl web(m_context.endpoints().accountWebURL);
      const qint64 answer = quillon::WebViewAlert::alertWithDictionary(
          m_context, {{QStringLiteral("URL"), web.resolved(QUrl(QStringLiteral("message.html")))},
                      {QStringLiteral("signature"), QStringLiteral("tryout-welcome")},
                      {QStringLiteral("showDontShowAgain"), true},
                      {QStringLiteral("displayCancel"), true},
                      {QStringLiteral("Authorization"), QStringLiteral("Bearer tryout")},
                      {QStringLiteral("quitTimer"), false}});
      // 1 after OK; 0 after Cancel or when the message was not shown.
      appendLog(QStringLiteral("message answered %1").arg(answer));
    });
    // Keeps the state line current whenever the context emits subscriptionSigned, not only after
    // the buttons.
    connect(&m_context, &AccountContext::subscriptionSigned, this, [this] { refresh(); });
    refresh();
  }

  // Any thread: the line goes to the standard error at once and into the window on its thread.
  void appendLog(const QString& line) {
    // Written synchronously, so the line reaches the standard error even if the event loop never
    // runs again.
    std::fprintf(stderr, "%s\n", qPrintable(line));
    // Queued with m_log as context: the append always runs later on m_log's thread, even when
    // called from that thread. The line is captured by value, so the caller's string may go away.
    QMetaObject::invokeMethod(
        m_log, [log = m_log, line] { log->appendPlainText(line); }, Qt::QueuedConnection);
  }

 private:
  void refresh() { m_state->setText(Subscriptions::connectionStateDescription(m_context)); }

  AccountContext& m_context;
  QLabel* m_state = nullptr;
  QCheckBox* m_sync = nullptr;
  QPlainTextEdit* m_log = nullptr;
};

// The allowed-hosts setting becomes a list, split at commas with empty pieces dropped:
// "a.example,,b.example" gives two hosts. Every other key is kept as the raw string.
QVariant settingValue(const QString& key, const QString& value) {
  if (key == QLatin1String(quillon::AccountSettings::kAllowedServiceHosts))
    return QVariant(value.split(QLatin1Char(','), Qt::SkipEmptyParts));
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("quillon-account-tryout"));
  n2::CommandLine commandLine(
      QStringLiteral("Tries the account client's windows against the fake account service."));
  const QCommandLineOption setting(QStringLiteral("setting"),
                                   QStringLiteral("An endpoint setting KEY=VALUE (kept)."),
                                   QStringLiteral("KEY=VALUE"));
  const QCommandLineOption certificate(QStringLiteral("trust-certificate"),
                                       QStringLiteral("Trust this service certificate (kept)."),
                                       QStringLiteral("PATH"));
  commandLine.addOptions({setting, certificate});
  commandLine.acceptQtOptions();
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QApplication>(argc, argv))
    return *ended;
  // Checked before the application exists. indexOf ≤ 0 rejects both a missing '=' (-1) and an
  // empty key like "=x" (0); "k=" passes with an empty value.
  for (const QString& item : commandLine.values(setting)) {
    if (item.indexOf(QLatin1Char('=')) <= 0)
      return commandLine.wrongUse(QStringLiteral("a setting is KEY=VALUE, not \"%1\"").arg(item));
  }
  // Qt WebEngine, used by the message window, needs this attribute set before the application
  // object is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  n2::Bundle::setMain(n2::Bundle(QStringLiteral(CORVIA_INSTALLER_RESOURCES)));
  // The presenter must outlive every alert shown through it; it lives until main returns.
  n2::WidgetUserInteraction presenter;
  n2::setUserInteraction(&presenter);

  n2::UserDefaults& defaults = n2::UserDefaults::named(QStringLiteral("QuillonAccountTryout"));
  n2::UserDefaults& hostSuite = n2::UserDefaults::named(QStringLiteral("QuillonAccountTryoutHost"));
  // Split at the first '=', so the value may hold more: "a=b=c" stores "b=c" under "a".
  for (const QString& item : commandLine.values(setting)) {
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    defaults.setValue(item.left(equals), settingValue(item.left(equals), item.mid(equals + 1)));
  }
  if (commandLine.isSet(certificate))
    defaults.setValue(kCertificateKey, commandLine.value(certificate));
  // Forced on every run, so the sign-in window always uses the keyring.
  defaults.setValue(QStringLiteral("savePasswordIntoKeychain"), true);
  defaults.synchronize();

  quillon::LibsecretStore secrets;
  // The context keeps references to defaults, hostSuite and secrets; all three live until main
  // returns.
  AccountContext context(defaults, hostSuite, secrets);
  context.setProgram(quillon::ProgramInfo::forRunningProgram(
      QStringLiteral("14.0.1"), QStringLiteral("1401"), QStringLiteral("example.corvia.Quillon"),
      QStringLiteral(__DATE__)));
  // Read from the defaults rather than the command line, so a path kept from an earlier run also
  // applies.
  const QString certificatePath = defaults.stringForKey(kCertificateKey);
  if (!certificatePath.isEmpty()) {
    const QList<QSslCertificate> trusted = QSslCertificate::fromPath(certificatePath);
    // A file without certificates only warns; the empty list is still handed to the context.
    if (trusted.isEmpty())
      std::fprintf(stderr, "no certificate in %s\n", qPrintable(certificatePath));
    context.setExtraCaCertificates(trusted);
  }

  TryoutWindow window(context);
  // The sink captures the window by reference, so it is cleared below before the window is
  // destroyed at the end of main.
  n2::setLogSink([&window](const QString& line) { window.appendLog(line); });
  window.show();
  const int status = app.exec();
  n2::setLogSink({});
  return status;
}
