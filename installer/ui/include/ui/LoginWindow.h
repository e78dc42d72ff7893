#pragma once
// The account's sign-in window: user name (an e-mail address) and password, the reason for
// asking, a pop-up of the accounts whose passwords the keyring holds, Sign In, Forgot
// Password and Cancel. Signs in through the shared account session (which may ask for a
// second step itself) and, while "savePasswordIntoKeychain" is on, keeps the password in the
// keyring under "Corvia Account".
//
// A password is stored only after the service accepted it (an empty password field deletes
// the stored one at once). While a sign-in is under way the window's controls are disabled,
// so nothing can start inside it, but for Cancel (and Escape, and closing the window), which
// stops the sign-in at once and then closes the window. Server texts show as plain text. Main
// thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class LoginWindow;
}

namespace quillon {

class AccountContext;

class LoginWindow : public QDialog {
  Q_OBJECT
 public:
  static std::unique_ptr<LoginWindow> instantiate(AccountContext& context,
                                                  const QString& username = {},
                                                  const QString& reason = {},
                                                  QWidget* parent = nullptr);
  LoginWindow(AccountContext& context, const QString& username, const QString& reason,
              QWidget* parent = nullptr);
  ~LoginWindow() override;

  // The remembered user name: "subscriptionUsername" of the host's preferences suite.
  static QString subscriptionUsername(AccountContext& context);
  // The password-reset page for a user name (carried, percent-encoded, only when it is a valid
  // e-mail address): https on the account pages' host.
  static QUrl passwordResetUrl(AccountContext& context, const QString& username);

  // Runs the window modally: true after a successful sign-in, false after Cancel.
  bool runModal();
  bool isSignedIn() const;

  QString username() const { return m_username; }
  // Stores the name and shows it; with keyring use on, fills in its stored password, and signs
  // in at once when `autoSignIn` holds.
  void setUsername(const QString& username);
  QString password() const { return m_password; }
  void setPassword(const QString& password);
  QString reason() const { return m_reason; }
  void setReason(const QString& reason);
  // Unset while keyring use is off.
  std::optional<QStringList> keychainAccounts() const { return m_keychainAccounts; }
  void setKeychainAccounts(const std::optional<QStringList>& accounts);
  bool autoSignIn() const { return m_autoSignIn; }
  bool isSigningIn() const { return m_signingIn; }

  QLineEdit* usernameTextField() const;
  QLineEdit* passwordTextField() const;
  QComboBox* accountsPopup() const;
  QLabel* reasonLabel() const;
  QPushButton* signInButton() const;
  QPushButton* cancelButton() const;
  QPushButton* passwordForgottenButton() const;

 public slots:
  void selectUsernameFromPopup();
  void signIn();
  void passwordForgotten();
  void cancel();

 protected:
  void reject() override;  // Escape and the close button: Cancel

 private:
  bool keychainOn() const;
  void endEditing();
  // Stores the password (non-empty) or deletes the stored one (empty), with keyring use on.
  void savePassword();
  void setControlsEnabled(bool enabled);

  AccountContext& m_context;
  std::unique_ptr<Ui::LoginWindow> m_ui;
  QString m_username;
  QString m_password;
  QString m_reason;
  std::optional<QStringList> m_keychainAccounts;
  bool m_autoSignIn = false;
  bool m_signingIn = false;
  bool m_stopRequested = false;               // Cancel pressed during the sign-in
  std::shared_ptr<std::atomic<bool>> m_stop;  // stops the running sign-in's exchanges
};

}  // namespace quillon
