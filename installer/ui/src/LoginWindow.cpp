/*
 * Runs the sign-in dialog. The constructor wires the form, fills the account pop-up from the
 * keyring and picks the first user name. setUsername keeps m_username, the name field and the
 * pop-up in step, and may fill in a stored password. signIn runs one blocking sign-in through the
 * shared Subscriptions with the controls disabled and a stop flag that cancel() sets, then sorts
 * failures into separate alerts. The modal result is 1 only after a successful sign-in.
 * m_autoSignIn stays false during construction, so filling in the remembered name never signs in
 * before the window runs.
 */
#include "ui/LoginWindow.h"

#include "ui_LoginWindow.h"

#include "UiText.h"
#include "account/AccountContext.h"
#include "account/HttpExchange.h"
#include "account/Registration.h"
#include "account/SSKeychainUtility.h"
#include "account/ServerText.h"
#include "account/Subscriptions.h"

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <limits>

namespace quillon {
namespace {

const QString kSavePasswordKey = QStringLiteral("savePasswordIntoKeychain");
const QString kUsernameKey = QStringLiteral("subscriptionUsername");

// When asked, the chosen button's index is returned through answer: 0 for OK, 1 for a second
// button.
void signInError(const QString& message, const QStringList& buttons, int* answer = nullptr) {
  n2::Alert alert;
  alert.style = n2::AlertStyle::Critical;
  alert.messageText = ui::localized("Sign-in Error");
  alert.informativeText = message;
  alert.buttons = buttons;
  alert.cancelButton = 0;  // "OK": Escape opens no page the server named
  const int chosen = n2::userInteraction().runAlert(alert);
  if (answer) *answer = chosen;
}

}  // namespace

std::unique_ptr<LoginWindow> LoginWindow::instantiate(AccountContext& context,
                                                      const QString& username,
                                                      const QString& reason, QWidget* parent) {
  return std::make_unique<LoginWindow>(context, username, reason, parent);
}

LoginWindow::LoginWindow(AccountContext& context, const QString& username, const QString& reason,
                         QWidget* parent)
    : QDialog(parent), m_context(context), m_ui(std::make_unique<Ui::LoginWindow>()) {
  m_ui->setupUi(this);
  ui::localizeTexts(this);
  m_ui->reasonLabel->setTextFormat(Qt::PlainText);

  setUsername(username);
  // An empty reason is replaced by the default line.
  setReason(reason.isEmpty() ? ui::localized("Login to your Corvia account.") : reason);

  // The pop-up lists each distinct, non-empty account stored under the service, and moves the name
  // held under the same key in the program's defaults to the front. For example, stored [b, a, b]
  // with a remembered gives [a, b].
  if (keychainOn()) {
    QStringList accounts;
    SSKeychainUtility keychain(m_context.secrets());
    const auto items = keychain.accountsForService(QString::fromLatin1(kAccountKeychainService));
    for (const QVariantMap& item : items.value_or(QList<QVariantMap>())) {
      const QString account = item.value(QStringLiteral("acct")).toString();
      if (!account.isEmpty() && !accounts.contains(account)) accounts << account;
    }
    const QString remembered = m_context.defaults().stringForKey(kUsernameKey);
    if (!remembered.isEmpty()) {
      accounts.removeAll(remembered);
      accounts.prepend(remembered);
    }
    setKeychainAccounts(accounts);
  } else {
    setKeychainAccounts(std::nullopt);
  }

  // Only when the caller gave no name. autoSignIn is still false here, so a stored password is
  // filled in but no sign-in starts.
  if (m_username.isEmpty()) setUsername(subscriptionUsername(m_context));
  m_autoSignIn = true;

  // Commits the typed name when editing ends: Return, or focus leaving the field.
  connect(m_ui->usernameTextField, &QLineEdit::editingFinished, this,
          [this] { setUsername(m_ui->usernameTextField->text()); });
  // textEdited fires only for typing, not for setText, so setPassword's own updates do not come
  // back here.
  connect(m_ui->passwordTextField, &QLineEdit::textEdited, this,
          [this](const QString& text) { m_password = text; });
  connect(m_ui->accountsPopup, &QComboBox::activated, this, &LoginWindow::selectUsernameFromPopup);
  connect(m_ui->signInButton, &QPushButton::clicked, this, &LoginWindow::signIn);
  connect(m_ui->passwordForgottenButton, &QPushButton::clicked, this,
          &LoginWindow::passwordForgotten);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &LoginWindow::cancel);
}

LoginWindow::~LoginWindow() = default;

QString LoginWindow::subscriptionUsername(AccountContext& context) {
  return context.hostSuite().stringForKey(kUsernameKey);
}

QUrl LoginWindow::passwordResetUrl(AccountContext& context, const QString& username) {
  QUrl web(context.endpoints().accountWebURL, QUrl::StrictMode);
  // A URL that fails strict parsing or has no host falls back to the default account pages.
  if (web.host().isEmpty()) web = QUrl(QString::fromLatin1(AccountSettings::kDefaultAccountWebURL));
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(web.host());
  if (web.port() > 0 && web.scheme() == QLatin1String("https")) url.setPort(web.port());
  url.setPath(QStringLiteral("/login/pwd.php"));
  if (!username.isEmpty() && Registration::validateEmail(username)) {
    url.setQuery(
        QStringLiteral("username=") + QString::fromLatin1(QUrl::toPercentEncoding(username)),
        QUrl::StrictMode);
  }
  return url;
}

bool LoginWindow::runModal() {
  // exec returns done's code, and only a successful signIn calls done(1).
  return exec() == 1;
}

bool LoginWindow::isSignedIn() const {
  Subscriptions* shared = Subscriptions::sharedInstance(m_context);
  return shared && shared->logged();
}

bool LoginWindow::keychainOn() const {
  return m_context.defaults().boolForKey(kSavePasswordKey);
}

void LoginWindow::setUsername(const QString& username) {
  // A null name becomes an empty, non-null one. The first call with "" therefore still runs,
  // because m_username starts null, and brings the field and the pop-up in line.
  const QString name = username.isNull() ? QStringLiteral("") : username;
  if (name == m_username && !m_username.isNull()) return;
  m_username = name;
  if (m_ui->usernameTextField->text() != name) m_ui->usernameTextField->setText(name);
  // -1 clears the pop-up's selection when the name is not listed or keyring use is off.
  const int index = m_keychainAccounts ? int(m_keychainAccounts->indexOf(name)) : -1;
  m_ui->accountsPopup->setCurrentIndex(index);
  if (name.isEmpty() || !keychainOn()) return;
  const QString stored =
      SSKeychainUtility(m_context.secrets())
          .passwordForService(QString::fromLatin1(kAccountKeychainService), name);
  // Without a stored password, whatever the password field holds is kept.
  if (stored.isEmpty()) return;
  setPassword(stored);
  // signIn calls setUsername itself. The m_signingIn test keeps that call from starting a nested
  // sign-in.
  if (m_autoSignIn && !m_signingIn) signIn();
}

void LoginWindow::setPassword(const QString& password) {
  m_password = password;
  if (m_ui->passwordTextField->text() != password) m_ui->passwordTextField->setText(password);
}

void LoginWindow::setReason(const QString& reason) {
  m_reason = reason;
  m_ui->reasonLabel->setText(reason);
}

void LoginWindow::setKeychainAccounts(const std::optional<QStringList>& accounts) {
  m_keychainAccounts = accounts;
  QComboBox* popup = m_ui->accountsPopup;
  popup->clear();
  if (accounts) popup->addItems(*accounts);
  popup->setEnabled(accounts && !accounts->isEmpty());
  popup->setCurrentIndex(accounts ? int(accounts->indexOf(m_username)) : -1);
}

// A pick from the pop-up switches auto sign-in off for the rest of this window's life. The pick's
// password is filled in, and the user must press Sign In.
void LoginWindow::selectUsernameFromPopup() {
  const QString title = m_ui->accountsPopup->currentText();
  if (title.isEmpty() || title == m_username) return;
  m_autoSignIn = false;
  setUsername(title);
}

void LoginWindow::endEditing() {
  // Clearing focus makes the name field emit editingFinished, committing the name before the
  // fields are read.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void LoginWindow::setControlsEnabled(bool enabled) {
  for (QWidget* w :
       {static_cast<QWidget*>(m_ui->usernameTextField),
        static_cast<QWidget*>(m_ui->passwordTextField), static_cast<QWidget*>(m_ui->signInButton),
        static_cast<QWidget*>(m_ui->cancelButton),
        static_cast<QWidget*>(m_ui->passwordForgottenButton)})
    w->setEnabled(enabled);
  m_ui->accountsPopup->setEnabled(enabled && m_keychainAccounts && !m_keychainAccounts->isEmpty());
}

void LoginWindow::savePassword() {
  // Nothing happens without a name or with keyring use off.
  if (m_username.isEmpty() || !keychainOn()) return;
  SSKeychainUtility keychain(m_context.secrets());
  const QString service = QString::fromLatin1(kAccountKeychainService);
  if (m_password.isEmpty()) {
    keychain.deletePasswordForService(service, m_username);
    return;
  }
  KeychainError error;
  // A failed store is only logged; the sign-in still counts as successful.
  if (!keychain.setPassword(m_password, service, m_username, &error))
    n2::logLine(QStringLiteral("****** Save Password Error: %1 %2")
                    .arg(error.domain, QString::number(error.code)));
}

void LoginWindow::signIn() {
  // One sign-in at a time: a second request while one runs (from a nested event loop, or a
  // user name committed meanwhile) starts nothing.
  if (m_signingIn || result() == 1) return;
  m_signingIn = true;
  m_stopRequested = false;
  // A fresh flag for each attempt, so a stop from an earlier one cannot end this one. It is passed
  // to the exchange scope below.
  m_stop = std::make_shared<std::atomic<bool>>(false);
  setControlsEnabled(false);
  // Cancel stays: it stops the sign-in (see cancel()).
  m_ui->cancelButton->setEnabled(true);
  // Runs on every return, so the controls stay disabled while an error alert shows and are enabled
  // again afterwards.
  const auto restore = qScopeGuard([this] {
    m_signingIn = false;
    setControlsEnabled(true);
  });
  // The sign-in's exchanges stop when Cancel is pressed, and let the press through meanwhile.
  const ExchangeScope stoppable(std::numeric_limits<double>::infinity(), m_stop, true);

  endEditing();
  // Read before setUsername. If the committed name changed and has a stored password, setUsername
  // replaces this value with the stored one; its nested signIn is skipped because m_signingIn is
  // set.
  m_password = m_ui->passwordTextField->text();
  setUsername(m_ui->usernameTextField->text());

  // An emptied password field forgets the stored password at once; a typed one is kept only
  // once the service has accepted it.
  if (m_password.isEmpty()) savePassword();
  if (m_password.isEmpty() || m_username.isEmpty()) {
    signInError(ui::localized("Error during sign-in process. Enter a username and a password."),
                {ui::localized("OK")});
    return;
  }

  // Any current session ends first. The name is written and synchronized before the blocking call,
  // so it is remembered even if the sign-in fails.
  if (Subscriptions* shared = Subscriptions::sharedInstance(m_context)) shared->logout();
  m_context.hostSuite().setValue(kUsernameKey, m_username);
  m_context.hostSuite().synchronize();

  QVariantMap error;
  Subscriptions* shared = Subscriptions::sharedInstance(m_context);
  if (shared && shared->loginBlocking(true, m_password, &error)) {
    savePassword();
    done(1);
    return;
  }
  // Stopped by the user: the window closes, as Cancel does, with nothing to tell.
  if (m_stopRequested) {
    done(0);
    return;
  }
  // The service said yes but sent nothing to sign in with: said as such, the window stays.
  if (const QString refused = error.value(QString::fromLatin1(kUnusableSessionKey)).toString();
      !refused.isEmpty()) {
    signInError(unusableSessionMessage(refused), {ui::localized("OK")});
    return;
  }
  // The service answered with more than is taken: neither the password nor the connection is
  // to blame, and nothing was sent again.
  if (const QString oversize = error.value(QString::fromLatin1(kOversizeReplyKey)).toString();
      !oversize.isEmpty()) {
    signInError(oversizeReplyMessage(oversize), {ui::localized("OK")});
    return;
  }

  // Reached only after the service-specific failures above, so an invalid address is blamed only
  // when nothing more exact was reported.
  if (!Registration::validateEmail(m_username)) {
    signInError(ui::localized("This email address (%@) does not seem valid.")
                    .replace(QStringLiteral("%@"), m_username),
                {ui::localized("OK")});
    return;
  }
  const QString resolutionURL = error.value(QStringLiteral("resolution_url")).toString();
  // Server texts pass through shownServerText before they appear in the alert.
  const QString resolutionTitle =
      shownServerText(error.value(QStringLiteral("resolution_button_title")).toString());
  QString message = ui::localized(
      "Error during sign-in process. Check your username & password validity and your Internet "
      "connection.");
  const QString serverError = shownServerText(error.value(QStringLiteral("error")).toString());
  if (!serverError.isEmpty()) message += QStringLiteral("\n\n") + serverError;
  QStringList buttons{ui::localized("OK")};
  if (!resolutionTitle.isEmpty()) buttons << resolutionTitle;
  int answer = -1;
  signInError(message, buttons, &answer);
  // Index 1 is the server's resolution button, which exists only when it sent a title. Its page
  // opens only when a URL came with it.
  if (answer == 1 && !resolutionURL.isEmpty()) Subscriptions::openWebPage(resolutionURL);
}

void LoginWindow::passwordForgotten() {
  endEditing();
  setUsername(m_ui->usernameTextField->text());
  // Fully encoded, so the percent-encoded name in the query stays encoded in the string that is
  // opened.
  Subscriptions::openWebPage(passwordResetUrl(m_context, m_username).toString(QUrl::FullyEncoded));
}

void LoginWindow::cancel() {
  // During a sign-in: stop it; the window closes once it has ended (signIn()).
  if (m_signingIn) {
    // The window is not closed here. signIn calls done(0) once the stopped exchange has returned.
    m_stopRequested = true;
    if (m_stop) m_stop->store(true);
    return;
  }
  done(0);
}

void LoginWindow::reject() {
  // Escape and the close button go through cancel, so during a sign-in they stop it instead of
  // closing the window under it.
  cancel();
}

QLineEdit* LoginWindow::usernameTextField() const {
  return m_ui->usernameTextField;
}
QLineEdit* LoginWindow::passwordTextField() const {
  return m_ui->passwordTextField;
}
QComboBox* LoginWindow::accountsPopup() const {
  return m_ui->accountsPopup;
}
QLabel* LoginWindow::reasonLabel() const {
  return m_ui->reasonLabel;
}
QPushButton* LoginWindow::signInButton() const {
  return m_ui->signInButton;
}
QPushButton* LoginWindow::cancelButton() const {
  return m_ui->cancelButton;
}
QPushButton* LoginWindow::passwordForgottenButton() const {
  return m_ui->passwordForgottenButton;
}

}  // namespace quillon

#include "ui/moc_LoginWindow.cpp"
