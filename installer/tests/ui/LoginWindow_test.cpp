// The sign-in window: stored passwords and names, the pop-up, keyring use on and off, the
// alerts of a refused sign-in, the reset page, and one sign-in at a time.

#include "UiTestSupport.h"

#include "ui/LoginWindow.h"

#include "account/SSKeychainUtility.h"
#include "account/ServerText.h"
#include "account/Subscriptions.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quillon;
using namespace quillon::testing;

namespace {

// A second demo account, so a case can tell a name picked from the pop-up from Jane's.
const QString kBob = QStringLiteral("bob@corvia.example");
// Passwords are kept in the keyring under this service name, one entry per account name.
const QString kService = QString::fromLatin1(kAccountKeychainService);

class LoginWindowTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Neither account has a second step: their SMS code and phone are empty.
    service->addAccount({kJane, "pw", "Jane", {}, {}, {}});
    service->addAccount({kBob, "bob-pw", "Bob", {}, {}, {}});
    // Keyring use starts on; cases that need it off set it themselves.
    defaults->setValue("savePasswordIntoKeychain", true);
  }
  // A new utility over the same store on each call, so every read sees what the store holds at
  // that moment.
  SSKeychainUtility keychain() { return SSKeychainUtility(store); }
  void storePassword(const QString& name, const QString& password) {
    ASSERT_TRUE(keychain().setPassword(password, kService, name));
  }
  QString storedPassword(const QString& name) {
    return keychain().passwordForService(kService, name);
  }
  // Counts recorded "login" requests on the main server; service->clearRequests() sets it back to
  // zero.
  int logins() { return service->count(Server::Main, "login"); }
  // setText alone does not emit editingFinished, so the signal is emitted by hand as if the user
  // had finished typing the name, which the "typing a stored name signs in" case expects to start
  // a sign-in.
  static void commitName(LoginWindow& w, const QString& name) {
    w.usernameTextField()->setText(name);
    emit w.usernameTextField()->editingFinished();
  }
  // Fills both fields without emitting editingFinished, so nothing starts until signIn() is
  // called.
  static void type(LoginWindow& w, const QString& name, const QString& password) {
    w.usernameTextField()->setText(name);
    w.passwordTextField()->setText(password);
  }
};

TEST_F(LoginWindowTest, StoredNamesPasswordsAndThePopUp) {
  // `given` prepares the keyring and settings, `username` goes to the constructor, and `act` runs
  // on the built window; the expectations are read afterwards.
  struct Case {
    const char* name;
    std::function<void()> given;
    QString username;  // passed to the window
    std::function<void(LoginWindow&)> act;
    QString expectedName;
    QString expectedPassword;
    bool signedIn;
    QString alertText;  // the one alert expected, if any
  };
  const Case cases[] = {
      {"a stored password is filled in, no sign-in",
       [this] { storePassword(kJane, "pw"); },
       kJane,
       {},
       kJane,
       "pw",
       false,
       {}},
      {"the remembered name is used",
       [this] {
         storePassword(kJane, "pw");
         hostSuite->setValue("subscriptionUsername", kJane);
       },
       {},
       {},
       kJane,
       "pw",
       false,
       {}},
      {"typing a stored name signs in",
       [this] { storePassword(kJane, "pw"); },
       {},
       [](LoginWindow& w) { commitName(w, kJane); },
       kJane,
       "pw",
       true,
       {}},
      {"a pop-up choice only fills, and no later name signs in",
       [this] {
         storePassword(kJane, "pw");
         storePassword(kBob, "bob-pw");
       },
       {},
       [](LoginWindow& w) {
         // The pop-up choice of Bob must only fill the fields; the later committed name Jane fills
         // her stored password but does not sign in, and no login request is sent.
         w.accountsPopup()->setCurrentText(kBob);
         emit w.accountsPopup()->activated(w.accountsPopup()->currentIndex());
         commitName(w, kJane);
       },
       kJane,
       "pw",
       false,
       {}},
      {"keyring use off: nothing filled in",
       [this] {
         storePassword(kJane, "pw");
         defaults->setValue("savePasswordIntoKeychain", false);
       },
       kJane,
       {},
       kJane,
       "",
       false,
       {}},
      {"an empty password field deletes the stored one before the alert",
       [this] { storePassword(kJane, "pw"); }, kJane,
       [](LoginWindow& w) {
         w.passwordTextField()->clear();
         w.signIn();
       },
       kJane, "", false, "Error during sign-in process. Enter a username and a password."},
      {"a name that is no e-mail address is told so after the refusal",
       {},
       {},
       [](LoginWindow& w) {
         // "jane" has no matching account, so the service refuses it; the alert about the address
         // must come only after that refusal, when exactly one login request exists.
         type(w, "jane", "pw");
         w.signIn();
       },
       "jane",
       "pw",
       false,
       "This email address (jane) does not seem valid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same state: no keyring entries, no remembered name, keyring use
    // on, no shared session, no recorded requests or alerts.
    for (const auto& item : keychain().accountsForService(kService).value_or(QList<QVariantMap>()))
      keychain().deletePasswordForService(kService, item.value("acct").toString());
    hostSuite->removeObjectForKey("subscriptionUsername");
    defaults->setValue("savePasswordIntoKeychain", true);
    if (auto* shared = context->sharedSubscriptions()) shared->logout();
    service->clearRequests();
    ui.alerts.clear();
    if (c.given) c.given();

    // Sentinels that stay as they are when no alert is raised.
    int loginsAtAlert = -1;
    QString storedAtAlert = "unset";
    // Takes the login count and Jane's stored password at the moment the alert is asked, to check
    // what happened before it.
    ui.onQuestion = [&] {
      loginsAtAlert = logins();
      storedAtAlert = storedPassword(kJane);
    };
    // The constructor alone already fills a stored password for the given or remembered name, as
    // the first two cases expect without any `act`.
    LoginWindow w(*context, c.username, {});
    if (c.act) c.act(w);
    // Cleared before the next case, because the hook captures this iteration's locals.
    ui.onQuestion = {};

    EXPECT_EQ(w.username(), c.expectedName);
    EXPECT_EQ(w.password(), c.expectedPassword);
    EXPECT_EQ(w.passwordTextField()->text(), c.expectedPassword);
    // result() is 1 only when the window ended with a successful sign-in.
    EXPECT_EQ(w.result() == 1, c.signedIn);
    EXPECT_EQ(w.isSignedIn(), c.signedIn);
    if (c.alertText.isEmpty()) {
      EXPECT_TRUE(ui.alerts.empty());
    } else {
      ASSERT_EQ(ui.alerts.size(), 1u);
      EXPECT_EQ(ui.alerts[0].messageText, "Sign-in Error");
      EXPECT_EQ(ui.alerts[0].informativeText, c.alertText);
    }
    if (c.alertText.startsWith("Error during")) {
      EXPECT_EQ(storedAtAlert, "");  // already deleted
      EXPECT_EQ(loginsAtAlert, 0);
    }
    if (c.alertText.startsWith("This email")) {
      EXPECT_EQ(loginsAtAlert, 1);  // refused first
    }
    // A case with neither a sign-in nor an alert must not have sent any login request.
    if (!c.signedIn && c.alertText.isEmpty()) {
      EXPECT_EQ(logins(), 0);
    }
  }
}

TEST_F(LoginWindowTest, ThePopUpListsKeyringAccountsWithTheProgramsNameFirst) {
  storePassword(kBob, "bob-pw");
  storePassword(kJane, "pw");
  // Storing Bob again replaces his entry, so the keyring holds two accounts.
  storePassword(kBob, "bob-pw2");  // replaced, still one entry
  // The remembered name is expected first in the list, ahead of Bob who was stored first.
  defaults->setValue("subscriptionUsername", kJane);
  LoginWindow on(*context, {}, {});
  ASSERT_TRUE(on.keychainAccounts());
  EXPECT_EQ(on.keychainAccounts()->first(), kJane);
  EXPECT_EQ(on.keychainAccounts()->size(), 2);
  EXPECT_EQ(on.accountsPopup()->count(), 2);
  EXPECT_TRUE(on.accountsPopup()->isEnabled());

  // With keyring use off there is no list, the pop-up is empty and disabled, and a successful
  // sign-in leaves Bob's stored "bob-pw2" untouched.
  defaults->setValue("savePasswordIntoKeychain", false);
  LoginWindow off(*context, {}, {});
  EXPECT_FALSE(off.keychainAccounts());
  EXPECT_EQ(off.accountsPopup()->count(), 0);
  EXPECT_FALSE(off.accountsPopup()->isEnabled());
  type(off, kBob, "bob-pw");
  off.signIn();
  EXPECT_EQ(off.result(), 1);
  EXPECT_EQ(storedPassword(kBob), "bob-pw2");  // keyring untouched
}

TEST_F(LoginWindowTest, APasswordIsStoredOnlyOnceTheServiceAcceptedIt) {
  storePassword(kJane, "pw");
  LoginWindow w(*context, kJane, {});
  // A wrong password is refused; the stored "pw" must survive, and the alert joins the general
  // text and the service's own words with a blank line.
  w.passwordTextField()->setText("typo");
  w.signIn();
  EXPECT_EQ(w.result(), 0);
  EXPECT_EQ(storedPassword(kJane), "pw");
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].informativeText,
            "Error during sign-in process. Check your username & password validity and your "
            "Internet connection.\n\nwrong user name or password");

  // The same window is used again after the refusal; this time the accepted password is stored and
  // Bob becomes the remembered name.
  type(w, kBob, "bob-pw");
  w.signIn();
  EXPECT_EQ(w.result(), 1);
  EXPECT_EQ(storedPassword(kBob), "bob-pw");
  EXPECT_EQ(hostSuite->stringForKey("subscriptionUsername"), kBob);
}

// The service says "success" but sends nothing to sign in with: the window says so and stays,
// and nothing is stored.
TEST_F(LoginWindowTest, ASuccessWithoutAUsableSessionIsToldAndTheWindowStays) {
  // Values of session_uuid that give nothing to sign in with: an empty string, an object and a
  // 20-digit number; arg() puts the raw JSON text into the reply.
  for (const char* session : {R"("")", R"({"id":"abc"})", "12345678901234567890"}) {
    SCOPED_TRACE(session);
    service->on(Server::Main, "login",
                Response::reply(QStringLiteral(R"({"login":"success","session_uuid":%1})")
                                    .arg(QString::fromLatin1(session))));
    ui.alerts.clear();
    LoginWindow w(*context, kJane, {});
    w.passwordTextField()->setText("pw");
    w.signIn();
    EXPECT_EQ(w.result(), 0);
    EXPECT_FALSE(w.isSignedIn());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Sign-in Error");
    EXPECT_TRUE(ui.alerts[0].informativeText.startsWith(
        "The account service accepted the sign-in but sent no usable session"))
        << ui.alerts[0].informativeText.toStdString();
    EXPECT_TRUE(storedPassword(kJane).isEmpty());
    // No session may be stored under kSessionKeychainService either.
    EXPECT_TRUE(keychain().passwordForService(kSessionKeychainService, kJane).isEmpty());
  }
}

// An answer too large to read blames neither the password nor the connection.
TEST_F(LoginWindowTest, AnOversizeAnswerIsToldInItsOwnWords) {
  // One byte more than kMaxReplyBytes.
  service->on(Server::Main, "login", Response::raw(QByteArray(kMaxReplyBytes + 1, 'A')));
  LoginWindow w(*context, kJane, {});
  w.passwordTextField()->setText("pw");
  w.signIn();
  EXPECT_EQ(w.result(), 0);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "Sign-in Error");
  EXPECT_TRUE(ui.alerts[0].informativeText.startsWith(
      "The account service answered the sign-in, but its answer cannot be read"))
      << ui.alerts[0].informativeText.toStdString();
  EXPECT_TRUE(storedPassword(kJane).isEmpty());
}

TEST_F(LoginWindowTest, TheResolutionButtonOpensOnlyWebPages) {
  struct Case {
    QString url;
    int answer;
    QStringList opened;
  } cases[] = {
      {"https://www.corvia.example/unlock", 1, {"https://www.corvia.example/unlock"}},
      {"https://www.corvia.example/unlock", 0, {}},
      {"file:///etc/passwd", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    service->on(Server::Main, "login",
                Response::json(QVariantMap{{"login", "failed"},
                                           {"error", "<b>Account locked</b>"},
                                           {"resolution_url", c.url},
                                           {"resolution_button_title", "Unlock"}}));
    ui.alerts.clear();
    ui.openedUrls.clear();
    // The value the fake UI gives back for the next alert, standing for the user's choice of
    // button.
    ui.alertAnswers = {c.answer};
    LoginWindow w(*context, kJane, {});
    w.passwordTextField()->setText("pw");
    w.signIn();
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].buttons, QStringList({"OK", "Unlock"}));
    // The server's text ends the alert as typed, after a blank line, markup and all.
    EXPECT_TRUE(ui.alerts[0].informativeText.endsWith("\n\n<b>Account locked</b>"));
    EXPECT_EQ(ui.openedUrls, c.opened);
  }
}

TEST_F(LoginWindowTest, ARefusalWithMegabytesOfServerTextShowsItCut) {
  // Both the error and the button title are oversized; the title, cut to 5000 characters before it
  // is sent, must still be cut to kMaxShownServerText.
  const QString huge = QStringLiteral("Account locked: ") + QString(1400 * 1000, QChar('w'));
  service->on(Server::Main, "login",
              Response::json(QVariantMap{{"login", "failed"},
                                         {"error", huge},
                                         {"resolution_url", "https://www.corvia.example/unlock"},
                                         {"resolution_button_title", huge.left(5000)}}));
  ui.alertAnswers = {0};
  LoginWindow w(*context, kJane, {});
  w.passwordTextField()->setText("pw");
  w.signIn();
  ASSERT_EQ(ui.alerts.size(), 1u);
  const n2::Alert& alert = ui.alerts[0];
  EXPECT_TRUE(alert.informativeText.startsWith("Error during sign-in process."));
  // The 200 characters leave room for the fixed text ahead of the cut server text.
  EXPECT_LT(alert.informativeText.size(), kMaxShownServerText + 200);
  EXPECT_TRUE(alert.informativeText.endsWith(QChar(0x2026)));
  ASSERT_EQ(alert.buttons.size(), 2);
  EXPECT_LE(alert.buttons[1].size(), kMaxShownServerText);
}

TEST_F(LoginWindowTest, TheResetPageCarriesAValidNamePercentEncoded) {
  struct Case {
    QString name;
    QString url;
  } cases[] = {
      {"a&b=c@example.org",
       "https://www.corvia.example/login/pwd.php?username=a%26b%3Dc%40example.org"},
      {"jane+news@corvia.example",
       "https://www.corvia.example/login/pwd.php?username=jane%2Bnews%40corvia.example"},
      {"not an address", "https://www.corvia.example/login/pwd.php"},
      {"", "https://www.corvia.example/login/pwd.php"},
  };
  for (const Case& c : cases) {
    ui.openedUrls.clear();
    LoginWindow w(*context, {}, {});
    w.usernameTextField()->setText(c.name);
    w.passwordForgottenButton()->click();
    EXPECT_EQ(ui.openedUrls, QStringList{c.url}) << c.name.toStdString();
    // Opening the page must leave the window either still shown or not signed in.
    EXPECT_TRUE(w.isVisible() || w.result() == 0);
  }
}

TEST_F(LoginWindowTest, TheReasonIsPlainText) {
  // Markup in the given reason is shown as typed; with no reason the default sentence appears.
  LoginWindow given(*context, {}, "<b>x</b>");
  EXPECT_EQ(given.reasonLabel()->text(), "<b>x</b>");
  EXPECT_EQ(given.reasonLabel()->textFormat(), Qt::PlainText);
  LoginWindow plain(*context, {}, {});
  EXPECT_EQ(plain.reasonLabel()->text(), "Login to your Corvia account.");
}

// Cancel stops a sign-in that the service leaves waiting: the window closes at once, without
// an error alert.
TEST_F(LoginWindowTest, CancelStopsASignInThatHangs) {
  // The fallback hangs too, so no answer can come from either server while the test waits.
  service->on(Server::Main, "login", Response::hangs());
  service->on(Server::Fallback, "login", Response::hangs());
  LoginWindow w(*context, kJane, {});
  w.passwordTextField()->setText("pw");
  bool clicked = false;
  // signIn() keeps events running while it waits, so this timer fires during the sign-in;
  // `clicked` records whether Cancel was enabled at that moment.
  QTimer::singleShot(300, [&] {
    clicked = w.cancelButton()->isEnabled();
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
  });
  w.show();
  QElapsedTimer elapsed;
  elapsed.start();
  w.signIn();
  EXPECT_TRUE(clicked) << "Cancel could not be pressed during the sign-in";
  // Far less than the hung exchange's own attempts (three seconds each, three of them).
  EXPECT_LT(elapsed.elapsed(), 5000);
  EXPECT_EQ(w.result(), 0);
  EXPECT_FALSE(w.isSignedIn());
  EXPECT_TRUE(ui.alerts.empty());
}

// While a sign-in runs only Cancel, which stops it, can be pressed; a second sign-in from
// inside the wait starts nothing.
TEST_F(LoginWindowTest, NothingElseStartsWhileASignInRuns) {
  // The success arrives after 600 ms, so the probe at 200 ms runs while the sign-in is still
  // waiting.
  service->on(Server::Main, "login",
              Response::json(QVariantMap{{"login", "success"},
                                         {"session_uuid", "s-1"},
                                         {"user", QVariantMap{{"name", "Jane"}}}})
                  .delayed(600));
  LoginWindow w(*context, kJane, {});
  w.passwordTextField()->setText("pw");
  bool signInEnabled = true, cancelEnabled = false, fieldEnabled = true, probed = false;
  QTimer::singleShot(200, [&] {
    probed = true;
    signInEnabled = w.signInButton()->isEnabled();
    cancelEnabled = w.cancelButton()->isEnabled();
    fieldEnabled = w.passwordTextField()->isEnabled();
    w.signIn();  // a second attempt from inside the wait
  });
  w.show();
  w.signIn();
  EXPECT_TRUE(probed);
  EXPECT_FALSE(signInEnabled);
  EXPECT_TRUE(cancelEnabled);
  EXPECT_FALSE(fieldEnabled);
  // One request only: the second signIn() from inside the wait sent nothing.
  EXPECT_EQ(logins(), 1);
  EXPECT_EQ(w.result(), 1);
  // The sign-in button is enabled again once the sign-in has ended.
  EXPECT_TRUE(w.signInButton()->isEnabled());
}

}  // namespace
