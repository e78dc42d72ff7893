// The account session: sign-in with and without the second step, the stored session, the
// session check, sign-out, the state line and the error display.

#include "AccountTestSupport.h"

#include "account/HttpExchange.h"
#include "account/SSKeychainUtility.h"
#include "account/ServerText.h"
#include "account/Subscriptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>

using namespace quillon;
using namespace quillon::testing;

namespace {

const QString kBob = QStringLiteral("bob@corvia.example");

// Jane signs in by password alone. Bob's account adds a second step: the code 123456 and the phone
// number 123456789, which the prompt shows masked.
class SubscriptionsSessionTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    service->addAccount({kJane, "jane-pw", "Jane Doe", {}, {}, {}});
    service->addAccount({kBob, "bob-pw", "Bob Roe", "123456", "123456789", {}});
    // Records every state posted by subscriptionSigned. They come through the event loop, so cases
    // pump events before reading signals_.
    QObject::connect(context.get(), &AccountContext::subscriptionSigned,
                     [this](qint64 state) { signals_ << state; });
  }
  // The client was made on the fixture's context, so it is destroyed before the base teardown
  // runs.
  void TearDown() override {
    client.reset();
    AccountTest::TearDown();
  }

  Subscriptions& signedInJane() {
    client = Subscriptions::create(*context, kJane);
    EXPECT_TRUE(client->loginBlocking(true, "jane-pw"));
    return *client;
  }
  int logins() { return service->count(Server::Main, "login"); }
  // Synchronizes first so the file matches the defaults. A missing file gives empty text, so a
  // "does not contain" check also passes then.
  QString defaultsFileText() {
    defaults->synchronize();
    QFile file(dir.filePath("Quillon.ini"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  std::unique_ptr<Subscriptions> client;
  QList<qint64> signals_;
};

TEST_F(SubscriptionsSessionTest, APasswordLoginSignsInAndKeepsTheSessionOutOfTheDefaults) {
  Subscriptions& jane = signedInJane();
  EXPECT_TRUE(jane.logged());
  const QString session = jane.session_uuid();
  ASSERT_FALSE(session.isEmpty());
  EXPECT_EQ(jane.loginDictionary().value("user").toMap().value("name"), "Jane Doe");
  EXPECT_EQ(defaults->stringForKey("subscriptionUserFullName"), "Jane Doe");

  // The request carried the user's facts; the block held the password, never the address.
  const auto login = service->requests(Server::Main, "login").value(0);
  EXPECT_EQ(login.parameters.value("username"), kJane);
  EXPECT_EQ(login.parameters.value("password"), "jane-pw");
  // pv and bundleid come from the context, not from the user.
  EXPECT_EQ(login.parameters.value("pv"), "14.0.1");
  EXPECT_EQ(login.parameters.value("bundleid"), "example.corvia.Quillon");
  // The password goes out only among the parameters, never in the URL's query.
  EXPECT_FALSE(login.rawQuery.contains("jane-pw"));

  // The session lives in the secret store; the stored reply has lost it.
  EXPECT_EQ(SSKeychainUtility(store).passwordForService(kSessionKeychainService, kJane), session);
  // The stored copy of the login reply keeps "login" but has lost its session_uuid.
  const QVariantMap storedReply = defaults->value("session_uuid_loginDictionary").toMap();
  EXPECT_EQ(storedReply.value("login"), "success");
  EXPECT_FALSE(storedReply.contains("session_uuid"));
  EXPECT_FALSE(defaults->contains("session_uuid"));
  // Checks the file on disk, not only the keys.
  EXPECT_FALSE(defaultsFileText().contains(session));
  EXPECT_FALSE(defaultsFileText().contains("jane-pw"));

  processPendingEvents();
  EXPECT_FALSE(signals_.isEmpty());  // every login posts the state
}

TEST_F(SubscriptionsSessionTest, AStoredSessionSignsTheSameUserInWithoutAPassword) {
  const QString session = signedInJane().session_uuid();
  client.reset();
  makeContext();  // a new process
  service->clearRequests();
  // The new client finds Jane's session in the secret store and checks it with check_session
  // instead of sending a login.
  client = Subscriptions::create(*context, kJane);
  EXPECT_TRUE(client->loginBlocking(true));
  EXPECT_EQ(client->session_uuid(), session);
  EXPECT_EQ(client->loginDictionary().value("user").toMap().value("name"), "Jane Doe");
  EXPECT_EQ(logins(), 0);
  EXPECT_EQ(
      service->requests(Server::Main, "check_session").value(0).parameters.value("session_uuid"),
      session);
}

// Jane's session is stored under her name. Bob sends a password login instead of checking it, and
// cancelling his second step leaves him with no session.
TEST_F(SubscriptionsSessionTest, AnotherUserNeverAdoptsAStoredSession) {
  signedInJane();
  client.reset();
  makeContext();
  service->clearRequests();
  client = Subscriptions::create(*context, kBob);
  // {1, {}} answers the prompt's second button, Cancel, with no text.
  ui.textPromptAnswers = {{1, {}}};  // Bob's second step: cancelled
  EXPECT_FALSE(client->loginBlocking(true, "bob-pw"));
  EXPECT_EQ(service->count(Server::Main, "check_session"), 0);
  EXPECT_EQ(logins(), 1);
  EXPECT_TRUE(client->session_uuid().isEmpty());
}

// A forced check that answers "valid" is trusted for 600 s, but only for the same session
// identifier.
TEST_F(SubscriptionsSessionTest, AValidCheckIsTrustedForItsOwnIdentifierOnly) {
  Subscriptions& jane = signedInJane();
  const QString session = jane.session_uuid();
  EXPECT_EQ(jane.checkTandrySession(session, true), SessionState::kValid);
  processPendingEvents();
  service->clearRequests();
  // 599 s after the forced check is still inside the 600 s, so the check below sends nothing.
  clock = clock + 599;
  EXPECT_EQ(jane.checkTandrySession(session), SessionState::kValid);
  EXPECT_EQ(service->count(Server::Main, "check_session"), 0);
  // Another identifier is asked about.
  EXPECT_EQ(jane.checkTandrySession("someone-elses"), SessionState::kInvalid);
  EXPECT_EQ(service->count(Server::Main, "check_session"), 1);
  // "now" always asks; after 600 s the trust has gone.
  processPendingEvents();
  EXPECT_EQ(jane.checkTandrySession(session, true), SessionState::kValid);
  processPendingEvents();
  clock = clock + 601;
  EXPECT_EQ(jane.checkTandrySession(session), SessionState::kValid);
  // Three requests since the clear: the other identifier, the forced check, and the check 601 s
  // later, once the trust had lapsed.
  EXPECT_EQ(service->count(Server::Main, "check_session"), 3);
}

TEST_F(SubscriptionsSessionTest, ARefusedSessionIsDroppedAndForgottenAtTheNextLogin) {
  const QString session = signedInJane().session_uuid();
  client.reset();
  makeContext();
  // A plain "no" to check_session refuses the stored session.
  service->on(Server::Main, "check_session", Response::reply("no"));
  client = Subscriptions::create(*context, kJane);
  client->setPassword("jane-pw");
  // The stored session is refused: it is removed and the password signs in.
  EXPECT_TRUE(client->loginBlocking(true));
  EXPECT_NE(client->session_uuid(), session);
  // Two logins in all: Jane's first sign-in before the new context, and this password sign-in
  // after the stored session was refused.
  EXPECT_EQ(logins(), 2);
  EXPECT_EQ(
      service->requests(Server::Main, "check_session").value(0).parameters.value("session_uuid"),
      session);

  // A check answered "no" drops the session held in memory and signs out locally.
  EXPECT_EQ(client->checkTandrySessionNow(true), SessionState::kInvalid);
  EXPECT_TRUE(client->session_uuid().isEmpty());
  EXPECT_FALSE(client->logged());
}

// With no username the check sends nothing and returns kSignedOut, but it records and posts
// kFailed.
TEST_F(SubscriptionsSessionTest, ACheckWithoutUserReturnsSignedOutAndRecordsFailure) {
  client = Subscriptions::create(*context, kJane);
  client->setUsername(QString());
  EXPECT_EQ(client->checkTandrySession("anything", true), SessionState::kSignedOut);
  EXPECT_EQ(service->count(Server::Main, "check_session"), 0);
  processPendingEvents();
  EXPECT_EQ(client->lastTandrySessionState(), SessionState::kFailed);
  EXPECT_EQ(signals_.value(0), SessionState::kFailed);
}

TEST_F(SubscriptionsSessionTest, NoReplyHoldsLoginsForFiveSecondsARefusalDoesNot) {
  // Main and fallback both answer 500. No usable reply counts as a failure that holds further
  // logins for 5 s.
  service->on(Server::Main, "login", Response::withStatus(500));
  service->on(Server::Fallback, "login", Response::withStatus(500));
  client = Subscriptions::create(*context, kJane);
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw"));
  const int attempts = logins();
  // 4.9 s later is still within the hold, so no login is sent.
  clock = clock + 4.9;
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw"));
  EXPECT_EQ(logins(), attempts);  // held back
  // 5.1 s in all is past the hold. From here the service refuses explicitly.
  clock = clock + 0.2;
  service->on(Server::Main, "login",
              Response::json(QVariantMap{{"login", "failed"}, {"error", "nope"}}));
  QVariantMap error;
  // The refused reply's fields are copied into error.
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw", &error));
  EXPECT_EQ(error.value("error"), "nope");
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw"));  // a refusal does not hold
  // Both refusals reached the service (attempts + 2), because a refusal sets no hold.
  EXPECT_EQ(logins(), attempts + 2);
}

// A sign-in against a service that answers nothing ends at one deadline for the whole
// sign-in, not once each of its exchanges has waited out its own time.
TEST_F(SubscriptionsSessionTest, ASignInAgainstASilentServiceEndsAtOneDeadline) {
  // Every exchange a sign-in may make hangs, on the main server and on the fallback.
  for (Server server : {Server::Main, Server::Fallback})
    for (const char* action :
         {"return_yes", "serverURLs", "check_session", "login", "is_reg_alive"})
      service->on(server, action, Response::hangs());
  TimeOuts timeOuts = context->timeOuts();
  // A 2 s deadline for the whole sign-in.
  timeOuts.signIn = 2;
  context->setTimeOuts(timeOuts);
  client = Subscriptions::create(*context, kJane);
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw"));
  const double seconds = elapsed.elapsed() / 1000.0;
  std::printf("[ figures  ] sign-in against a silent service: %.2f s\n", seconds);
  // Its own exchanges alone would take three times this (three seconds each, nine of them).
  EXPECT_LT(seconds, 9.0);
  EXPECT_FALSE(client->logged());
}

// The sign-in's deadline, not each exchange's own time-out, ends a sign-in against a silent
// service: the exchange under way is dropped at it and nothing more is sent. Each exchange
// alone would wait ten seconds, and the next would then be sent.
TEST_F(SubscriptionsSessionTest, TheSignInDeadlineEndsTheExchangeUnderWayAndSendsNothingMore) {
  // The Identity server hangs too, so no exchange can answer.
  for (Server server : {Server::Main, Server::Fallback, Server::Identity})
    for (const char* action :
         {"return_yes", "serverURLs", "check_session", "login", "is_reg_alive"})
      service->on(server, action, Response::hangs());
  TimeOuts timeOuts = context->timeOuts();
  // Each exchange alone would wait 10 s, twenty times the 0.5 s deadline.
  timeOuts.get = timeOuts.post = timeOuts.token = 10;
  timeOuts.signIn = 0.5;
  context->setTimeOuts(timeOuts);
  client = Subscriptions::create(*context, kJane);
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw"));
  // Half an exchange's own time: only the sign-in's deadline can have ended it.
  EXPECT_LT(elapsed.elapsed(), 5000);
  // Lists what was sent, so a failing count shows every request.
  QStringList sent;
  for (const auto& request : service->requests())
    sent << QStringLiteral("%1 %2").arg(serverName(request.server), request.action);
  EXPECT_EQ(sent.size(), 1) << sent.join(", ").toStdString();
  EXPECT_FALSE(client->logged());
}

TEST_F(SubscriptionsSessionTest, TheSecondStepMasksThePhoneAndAsksAgainAfterAWrongCode) {
  client = Subscriptions::create(*context, kBob);
  // A wrong code first, then the right one.
  ui.textPromptAnswers = {{0, "000000"}, {0, "123456"}};
  bool pendingDuringPrompt = false;
  // Runs while a prompt is shown, to see that the prompt counts as pending then.
  ui.onQuestion = [&] { pendingDuringPrompt = client->SMSCodeAsked(); };
  EXPECT_TRUE(client->loginBlocking(true, "bob-pw"));
  EXPECT_FALSE(client->SMSCodeAsked());
  EXPECT_TRUE(pendingDuringPrompt);
  ASSERT_EQ(ui.textPrompts.size(), 2u);
  EXPECT_EQ(ui.textPrompts[0].alert.messageText, "Two-Factor Authentication");
  // The phone 123456789 is shown as 12345 XXX 789: the first five and the last three digits are
  // kept, and the three between them are masked.
  EXPECT_TRUE(ui.textPrompts[0].alert.informativeText.endsWith("phone:\n 12345 XXX 789"));
  EXPECT_EQ(ui.textPrompts[0].placeholder, "SMS token");
  EXPECT_EQ(ui.textPrompts[0].alert.buttons, (QStringList{"OK", "Cancel"}));
  // The wrong code gave one alert, "Incorrect SMS token", before the second prompt.
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].informativeText, "Incorrect SMS token");
  // The third login: first the password, then the wrong code, then this one, which carries the
  // right code and the password again.
  const auto retry = service->requests(Server::Main, "login").value(2);
  EXPECT_EQ(retry.parameters.value("code"), "123456");
  EXPECT_EQ(retry.parameters.value("password"), "bob-pw");
  // The session came by the code; the login reply and the full name stay as they were.
  EXPECT_FALSE(client->session_uuid().isEmpty());
  EXPECT_TRUE(client->logged());
  EXPECT_TRUE(client->loginDictionary().isEmpty());
}

// Cancelling sets a flag that stops non-blocking logins without a request. A blocking login
// prompts again, and OK clears the flag.
TEST_F(SubscriptionsSessionTest, CancellingTheSecondStepBlocksNonBlockingLogins) {
  client = Subscriptions::create(*context, kBob);
  ui.textPromptAnswers = {{1, {}}};
  EXPECT_FALSE(client->loginBlocking(true, "bob-pw"));
  EXPECT_TRUE(client->SMSCodeCancelled());
  const int before = logins();
  EXPECT_FALSE(client->loginBlocking(false, "bob-pw"));
  EXPECT_EQ(logins(), before);
  // A blocking login may prompt again, and "OK" there clears the cancel.
  ui.textPromptAnswers = {{0, "123456"}};
  EXPECT_TRUE(client->loginBlocking(true, "bob-pw"));
  EXPECT_FALSE(client->SMSCodeCancelled());
}

TEST_F(SubscriptionsSessionTest, ANonBlockingLoginPromptsLaterAndAPendingPromptHoldsLogins) {
  client = Subscriptions::create(*context, kBob);
  client->setPassword("bob-pw");
  ui.textPromptAnswers = {{0, "123456"}};
  // A non-blocking login returns false at once and leaves the prompt pending. The prompt is shown
  // later, through the event loop.
  EXPECT_FALSE(client->login());
  EXPECT_TRUE(client->SMSCodeAsked());
  EXPECT_TRUE(ui.textPrompts.empty());
  const int before = logins();
  EXPECT_FALSE(client->loginBlocking(true, "bob-pw"));  // pending prompt: nothing sent
  EXPECT_EQ(logins(), before);
  // The prompt comes up from the event loop and the code signs Bob in.
  ASSERT_TRUE(processEventsUntil([&] { return !ui.textPrompts.empty() && client->logged(); }));
  EXPECT_FALSE(client->SMSCodeAsked());
}

// A blocking login on another thread cannot prompt. It fails without showing a prompt, leaving one
// pending or getting a session.
TEST_F(SubscriptionsSessionTest, TheSecondStepOffTheMainThreadFails) {
  client = Subscriptions::create(*context, kBob);
  bool result = true;
  std::thread worker([&] { result = client->loginBlocking(true, "bob-pw"); });
  worker.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(ui.textPrompts.empty());
  EXPECT_FALSE(client->SMSCodeAsked());
  EXPECT_TRUE(client->session_uuid().isEmpty());
}

TEST_F(SubscriptionsSessionTest, SignOutEndsTheSessionEverywhere) {
  Subscriptions& jane = signedInJane();
  const QString session = jane.session_uuid();
  processPendingEvents();
  signals_.clear();
  // Sends logout once; the service closes the session, and the client clears its session and
  // username, its secret-store items and its stored reply.
  EXPECT_TRUE(jane.logout());
  EXPECT_EQ(service->count(Server::Main, "logout"), 1);
  EXPECT_FALSE(service->openSessions().contains(session));
  EXPECT_FALSE(jane.logged());
  EXPECT_TRUE(jane.session_uuid().isEmpty());
  EXPECT_TRUE(jane.username().isEmpty());
  EXPECT_EQ(store.itemCount(), 0);
  EXPECT_FALSE(defaults->contains("session_uuid_loginDictionary"));
  processPendingEvents();
  // Exactly one posted state, kSignedOut.
  EXPECT_EQ(signals_, QList<qint64>{SessionState::kSignedOut});

  // Signed out already: nothing sent, nothing posted.
  signals_.clear();
  // Already signed out: it returns true, sends nothing and posts nothing.
  EXPECT_TRUE(jane.logout());
  processPendingEvents();
  EXPECT_EQ(service->count(Server::Main, "logout"), 1);
  EXPECT_TRUE(signals_.isEmpty());
}

// Without subscriptionUsername there is no shared instance. The state line reports that, and
// displayErrorIfInvalidSession returns true and shows an alert with the reason after a blank line.
TEST_F(SubscriptionsSessionTest, TheSharedInstanceFollowsTheHostSuitesUser) {
  EXPECT_EQ(Subscriptions::sharedInstance(*context), nullptr);
  EXPECT_EQ(Subscriptions::connectionStateDescription(*context),
            "Not logged in. Subscriptions are not available.");
  EXPECT_TRUE(Subscriptions::displayErrorIfInvalidSession(*context, "why"));
  processPendingEvents();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].informativeText,
            "There is no valid / active session. Please log in.\n\nwhy");

  hostSuite->setValue("subscriptionUsername", kJane);
  Subscriptions* shared = Subscriptions::sharedInstance(*context);
  ASSERT_NE(shared, nullptr);
  // Repeated calls return the same instance.
  EXPECT_EQ(Subscriptions::sharedInstance(*context), shared);
  EXPECT_TRUE(shared->loginBlocking(true, "jane-pw"));
  EXPECT_EQ(shared->connectionStateDescription(), "Signed in as " + kJane);
  // With a signed-in user, displayErrorIfInvalidSession returns false.
  EXPECT_FALSE(Subscriptions::displayErrorIfInvalidSession(*context));
}

TEST_F(SubscriptionsSessionTest, ThePasswordComesFromTheSecretStoreWhileKeepingIsOn) {
  SSKeychainUtility(store).setPassword("kept-pw", kAccountKeychainService, kJane);
  client = Subscriptions::create(*context, kJane);
  // With savePasswordIntoKeychain off, the kept password is not read, and one error is counted.
  EXPECT_TRUE(client->password().isEmpty());  // keeping passwords is off
  EXPECT_EQ(client->passwordErrorCount(), 1);

  defaults->setValue("savePasswordIntoKeychain", true);
  // A change of user reads the password again; switching to Bob and back to Jane reads Jane's kept
  // password.
  client->setUsername(kBob);
  client->setUsername(kJane);
  EXPECT_EQ(client->password(), "kept-pw");
  EXPECT_EQ(client->passwordErrorCount(), 0);

  // A cancelled keychain prompt stops further look-ups at once.
  store.failEveryCallWith(KeychainStatus::kUserCancelled);
  client->setUsername(kBob);
  EXPECT_EQ(client->passwordErrorCount(), 3);
  const int calls = store.calls();
  // After a cancel, the next change of user makes no store call at all.
  client->setUsername(kJane);
  EXPECT_EQ(store.calls(), calls);
}

TEST_F(SubscriptionsSessionTest, TheStateLineWarnsWhenTheAccountServiceIsDown) {
  Subscriptions& jane = signedInJane();
  hostSuite->setValue("subscriptionUsername", kJane);
  // The main server fails, the fallback says the registry is not alive, and the fallback's check
  // drops the connection. The check returns kUnknown.
  service->on(Server::Main, "check_session", Response::withStatus(500));
  service->on(Server::Fallback, "is_reg_alive", Response::reply("no"));
  service->on(Server::Fallback, "check_session", Response::drops());
  EXPECT_EQ(jane.checkTandrySession(jane.session_uuid(), true), SessionState::kUnknown);
  processPendingEvents();
  // The state line then shows the not-logged-in text, framed by the warning marks.
  EXPECT_EQ(
      jane.connectionStateDescription(),
      QStringLiteral("\U0001F6A7 Not logged in. Internet not available. \u26A0\uFE0F \U0001F6A7"));
}

// ---- Errors

TEST_F(SubscriptionsSessionTest, ErrorsOfferSignInAndSettingsAndComeAtMostEveryFiveSeconds) {
  // showSignIn adds the "Try to Sign In" button and its sentence; settingsURL adds "Settings".
  const QVariantMap error{{"title", "Network Error"},
                          {"message", "It failed."},
                          {"showSignIn", true},
                          {"settingsURL", "https://www.corvia.example/settings"}};
  // Picks the third button, Settings, which opens the settings address.
  ui.alertAnswers = {2};  // "Settings"
  Subscriptions::displayErrorOnMainThread(*context, error);
  Subscriptions::displayErrorOnMainThread(*context, error);  // within 5 s: dropped
  // The alert is shown through the event loop. Choosing Settings opens the address.
  ASSERT_TRUE(processEventsUntil([&] { return !ui.openedUrls.isEmpty(); }));
  processPendingEvents();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].style, n2::AlertStyle::Critical);
  EXPECT_EQ(ui.alerts[0].buttons, (QStringList{"OK", "Try to Sign In", "Settings"}));
  EXPECT_EQ(ui.alerts[0].informativeText,
            "It failed.\n\nYou can try to sign-in again to re-activate the service.");
  EXPECT_EQ(ui.openedUrls, QStringList{"https://www.corvia.example/settings"});

  // Once 5 s have passed, another error is shown. It has neither showSignIn nor settingsURL, so
  // only OK is offered.
  clock = clock + 5;
  Subscriptions::displayErrorSelector(*context, {{"message", "again"}});
  // displayErrorSelector shows its alert within the call, with no events pumped.
  EXPECT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[1].buttons, QStringList{"OK"});
}

TEST_F(SubscriptionsSessionTest, TryToSignInSignsOutAndInAgain) {
  hostSuite->setValue("subscriptionUsername", kJane);
  Subscriptions* shared = Subscriptions::sharedInstance(*context);
  ASSERT_TRUE(shared->loginBlocking(true, "jane-pw"));
  // "Try to Sign In" signs out and signs in again. The failed sign-in shows a second alert,
  // answered with its first button.
  ui.alertAnswers = {1, 0};  // "Try to Sign In", then "Continue"
  Subscriptions::displayErrorSelector(*context, {{"message", "m"}, {"showSignIn", true}});
  EXPECT_EQ(service->count(Server::Main, "logout"), 1);
  // Signing out forgot the password, and the keychain holds none: the sign-in fails.
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[1].messageText, "Sign-In");
  EXPECT_EQ(ui.alerts[1].informativeText, "Failed to sign-in.");

  // Past the 5 s hold. With keeping on and Jane's password kept, the sign-in after the sign-out
  // succeeds, and only the error alert is added.
  clock = clock + 5;
  defaults->setValue("savePasswordIntoKeychain", true);
  SSKeychainUtility(store).setPassword("jane-pw", kAccountKeychainService, kJane);
  ui.alertAnswers = {1};
  Subscriptions::displayErrorSelector(*context, {{"message", "m"}, {"showSignIn", true}});
  EXPECT_EQ(ui.alerts.size(), 3u);
  EXPECT_TRUE(Subscriptions::sharedInstance(*context)->logged());
}

TEST_F(SubscriptionsSessionTest, OnlyWebPagesAreOpened) {
  ui.alertAnswers = {0, 0};
  // The resolution button replaces OK. Choosing it with a file address opens nothing.
  Subscriptions::displayErrorSelector(*context, {{"message", "m"},
                                                 {"resolution_url", "file:///etc/passwd"},
                                                 {"resolution_button_title", "Fix"}});
  // Pumps events for 0.3 s to give a queued open the chance to happen.
  processEventsUntil([] { return false; }, 0.3);
  EXPECT_TRUE(ui.openedUrls.isEmpty());
  EXPECT_EQ(ui.alerts[0].buttons, (QStringList{"Fix", "Cancel"}));
  clock = clock + 5;
  Subscriptions::displayErrorSelector(*context,
                                      {{"message", "m"},
                                       {"resolution_url", "https://www.corvia.example/fix"},
                                       {"resolution_button_title", "Fix"}});
  ASSERT_TRUE(processEventsUntil([&] { return !ui.openedUrls.isEmpty(); }));
  EXPECT_EQ(ui.openedUrls, QStringList{"https://www.corvia.example/fix"});
  // A javascript address is refused as well.
  EXPECT_FALSE(Subscriptions::openWebPage("javascript:alert(1)"));
}

// OK on an error while signed in sets hideError. Later errors, even past the 5 s hold, are only
// logged until the next login.
TEST_F(SubscriptionsSessionTest, OkHidesLaterErrorsUntilTheNextLogin) {
  hostSuite->setValue("subscriptionUsername", kJane);
  Subscriptions* shared = Subscriptions::sharedInstance(*context);
  ASSERT_TRUE(shared->loginBlocking(true, "jane-pw"));
  ui.alertAnswers = {0};
  Subscriptions::displayErrorSelector(*context, {{"message", "first"}});
  EXPECT_TRUE(shared->hideError());
  clock = clock + 6;
  Subscriptions::displayErrorSelector(*context, {{"message", "second"}});
  EXPECT_EQ(ui.alerts.size(), 1u);
  EXPECT_TRUE(logged("--- error not displayed"));
}

TEST_F(SubscriptionsSessionTest, TheErrorOfAnExchangeNamesStatusServerTextAndAddressWithoutQuery) {
  HttpResult result;
  result.url = QUrl("https://identity.corvia.example/v1/token?key=API-KEY");
  result.status = 401;
  result.body = R"({"error": "expired", "message": "sign in again"})";
  // The message joins the status line, the body's error and message fields, and the address
  // without its query, so the API key is left out.
  const QVariantMap error = Subscriptions::handleError(*context, result, {}, false);
  EXPECT_EQ(error.value("message").toString(),
            "HTTP status code: 401 - unauthorized\n\nexpired\n\nsign in again\n\n"
            "https://identity.corvia.example/v1/token");
  // A 401 yields uuid "0" and offers sign-in.
  EXPECT_EQ(error.value("uuid"), "0");
  EXPECT_EQ(error.value("showSignIn"), true);

  // A failed exchange whose body is not JSON: the message holds only the error text and the
  // address.
  HttpResult none;
  none.url = QUrl("https://partner.corvia.example/partnerlogin");
  none.failed = true;
  none.errorText = "Connection refused";
  none.body = "<html>not json</html>";
  EXPECT_EQ(Subscriptions::handleError(*context, none, {}, false).value("message").toString(),
            "Connection refused\n\nhttps://partner.corvia.example/partnerlogin");
}

// A server text of 1.4 MB, as a hostile or broken service might send: its first characters
// and a mark that it goes on.
const QString kHugeServerText = QStringLiteral("Server says: ") + QString(1400 * 1000, QChar('w'));

// A cut text is between half and all of kMaxShownServerText long, ends with an ellipsis, and
// without it is a prefix of the whole text.
bool isCutServerText(const QString& shown, const QString& whole) {
  return shown.size() <= kMaxShownServerText && shown.size() >= kMaxShownServerText / 2 &&
         shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1));
}

TEST(ServerText, ShortTextsStayWholeLongOnesAreCutWithAnEllipsis) {
  EXPECT_EQ(shownServerText("Account locked"), "Account locked");
  EXPECT_EQ(shownServerText(QString()), QString());
  // A text of exactly the maximum length is kept whole.
  const QString exact(kMaxShownServerText, QChar('a'));
  EXPECT_EQ(shownServerText(exact), exact);
  EXPECT_TRUE(isCutServerText(shownServerText(kHugeServerText), kHugeServerText));
  // A character outside the basic plane is kept whole or left out, never halved.
  const QString emoji = QString(8, QChar('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "bbbb";
  // The text is 8 'a', a 2-unit surrogate pair, then "bbbb": 14 units. With a limit of 10, nine
  // units are left before the ellipsis, which would halve the pair, so the pair goes. With 11, the
  // pair fits in ten.
  EXPECT_EQ(shownServerText(emoji, 10), QString(8, QChar('a')) + QChar(0x2026));
  EXPECT_EQ(shownServerText(emoji, 11), emoji.left(10) + QChar(0x2026));
}

TEST_F(SubscriptionsSessionTest, AServerTextOfMegabytesIsShownCutInEveryAlert) {
  // The error alert: title, message and resolution button are the server's.
  ui.alertAnswers = {1};
  // Answers the second button. The resolution button comes first, its title cut too.
  Subscriptions::displayErrorSelector(*context, {{"title", kHugeServerText},
                                                 {"message", kHugeServerText},
                                                 {"resolution_url", "https://www.corvia.example/"},
                                                 {"resolution_button_title", kHugeServerText}});
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_TRUE(isCutServerText(ui.alerts[0].messageText, kHugeServerText));
  EXPECT_TRUE(isCutServerText(ui.alerts[0].informativeText, kHugeServerText));
  EXPECT_TRUE(isCutServerText(ui.alerts[0].buttons.value(0), kHugeServerText));

  // The error of an exchange: the server's part is cut, the address after it stays.
  HttpResult result;
  result.url = QUrl("https://identity.corvia.example/v1/token");
  result.status = 500;
  // The body's error field is the huge text, so the message cuts it and the address still follows.
  result.body = QJsonDocument(QJsonObject{{"error", kHugeServerText}}).toJson();
  const QString message =
      Subscriptions::handleError(*context, result, {}, false).value("message").toString();
  // The bound leaves room for the status line and the address after the cut text.
  EXPECT_LT(message.size(), kMaxShownServerText + 200);
  EXPECT_TRUE(
      message.endsWith(QChar(0x2026) + QString("\n\nhttps://identity.corvia.example/v1/token")))
      << message.right(80).toStdString();

  // The second step's refusal, from the login reply itself.
  service->on(Server::Main, "login",
              Response::json(QVariantMap{{"login", "2-step login"}, {"error", kHugeServerText}}));
  client = Subscriptions::create(*context, kJane);
  ui.alerts.clear();
  // A "2-step login" reply that carries an error ends the sign-in with an alert whose server text
  // is cut.
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw"));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText, "Two-Factor Authentication");
  EXPECT_LT(ui.alerts[0].informativeText.size(), kMaxShownServerText + 100);
  EXPECT_TRUE(ui.alerts[0].informativeText.endsWith(QChar(0x2026)));
}

// A "success" whose session is no session: each is refused with the reason, and nothing of it
// is stored (not the session, not the reply, not the full name), by password or by code.
TEST_F(SubscriptionsSessionTest, ASuccessWithoutAUsableSessionSignsNobodyInAndStoresNothing) {
  // Builds a "success" reply whose session_uuid is the given raw JSON value.
  auto success = [](const QString& sessionJson) {
    return QStringLiteral(R"({"login":"success","user":{"name":"Mallory"},"session_uuid":%1})")
        .arg(sessionJson);
  };
  // JSON-escapes a text as a quoted string literal: it wraps the text in an array, writes it
  // compactly and strips the brackets.
  auto jsonText = [](const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
  };
  const struct {
    const char* what;
    QString session;  // as the reply's JSON writes it
    const char* why;
  } cases[] = {
      {"a megabyte", jsonText(QString(1048576, 'a')), "has 1048576 characters, more than 4096"},
      {"a line break and a header", jsonText("abc\r\nSet-Cookie: admin=1"), "(U+000D)"},
      {"a NUL and terminal escapes", jsonText(QString("ab") + QChar(0) + "\x1b]0;owned\x07"),
       "(U+0000)"},
      {"a space", jsonText("abc def"), "(U+0020)"},
      {"an emoji", jsonText(QString::fromUtf8("abc\xF0\x9F\x98\x80")), "(U+1F600)"},
      {"a number beyond doubles", "12345678901234567890", "is a number, not text"},
      {"empty", "\"\"", "is empty"},
      {"an object", R"({"id":"abc"})", "is an object, not text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service->on(Server::Main, "login", Response::reply(success(c.session)));
    // Each case uses a new client, so no case can see what the one before it kept.
    client = Subscriptions::create(*context, kJane);
    QVariantMap error;
    EXPECT_FALSE(client->loginBlocking(true, "jane-pw", &error));
    const QString why = error.value(kUnusableSessionKey).toString();
    EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    // error holds only the reason, under kUnusableSessionKey.
    EXPECT_EQ(error.size(), 1);
    EXPECT_FALSE(client->logged());
    EXPECT_TRUE(client->session_uuid().isEmpty());
    EXPECT_TRUE(client->loginDictionary().isEmpty());
    EXPECT_TRUE(
        SSKeychainUtility(store).passwordForService(kSessionKeychainService, kJane).isEmpty());
    EXPECT_FALSE(defaults->contains("session_uuid_loginDictionary"));
    EXPECT_FALSE(defaults->contains("subscriptionUserFullName"));
    EXPECT_TRUE(logged("carries no usable session"));
    client.reset();
  }

  // By the second step: the prompt ends, refused with the reason, nothing kept.
  service->handle(Server::Main, "login", [&](const FakeAccountService::Request& request) {
    if (!request.parameters.contains("code"))
      return Response::json(QVariantMap{{"login", "2-step login"}});
    return Response::reply(success("12345678901234567890"));
  });
  client = Subscriptions::create(*context, kBob);
  ui.textPromptAnswers = {{0, "123456"}};
  QVariantMap error;
  EXPECT_FALSE(client->loginBlocking(true, "bob-pw", &error));
  // One prompt only: the refused session ends the second step instead of prompting again.
  EXPECT_EQ(ui.textPrompts.size(), 1u);
  EXPECT_TRUE(error.value(kUnusableSessionKey).toString().contains("is a number"));
  EXPECT_TRUE(client->session_uuid().isEmpty());
  EXPECT_TRUE(SSKeychainUtility(store).passwordForService(kSessionKeychainService, kBob).isEmpty());
}

// An answer larger than the client takes, to the password or to the code: told in the client's
// own words and logged; what signs in (the password, the code) went out once, never again to the
// service or to its fallback (whose demo service would sign the user in).
TEST_F(SubscriptionsSessionTest, AnOversizeAnswerIsToldAndNothingIsSentAgain) {
  // One byte more than the client takes.
  const Response huge = Response::raw(QByteArray(kMaxReplyBytes + 1, 'A'));
  service->on(Server::Main, "login", huge);
  client = Subscriptions::create(*context, kJane);
  QVariantMap error;
  EXPECT_FALSE(client->loginBlocking(true, "jane-pw", &error));
  // The limit is 4194304 bytes, told as 4 MB.
  EXPECT_EQ(error.value(kOversizeReplyKey).toString(),
            "its reply is larger than 4 MB, more than this program takes");
  EXPECT_EQ(logins(), 1);
  // Neither retried on the main server nor sent to the fallback.
  EXPECT_EQ(service->count(Server::Fallback, "login"), 0);
  EXPECT_TRUE(logged("reply to \"login\" is larger than 4194304 bytes"));
  EXPECT_FALSE(client->logged());
  client.reset();

  // The code of the second step, once the failed sign-in no longer holds the next one.
  clock = clock + 6;
  // The password gets the second-step request; the code gets the oversize answer.
  service->handle(Server::Main, "login", [&](const FakeAccountService::Request& request) {
    if (!request.parameters.contains("code"))
      return Response::json(QVariantMap{{"login", "2-step login"}});
    return huge;
  });
  service->clearRequests();
  client = Subscriptions::create(*context, kBob);
  // Two answers are ready, but only one prompt may be shown: the oversize answer to the code ends
  // the sign-in.
  ui.textPromptAnswers = {{0, "123456"}, {0, "123456"}};
  ui.alerts.clear();
  EXPECT_FALSE(client->loginBlocking(true, "bob-pw"));
  EXPECT_EQ(ui.textPrompts.size(), 1u);
  // Two logins since the clear: the password and the code.
  EXPECT_EQ(logins(), 2);
  EXPECT_EQ(service->count(Server::Fallback, "login"), 0);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_TRUE(ui.alerts[0].informativeText.contains("Its reply is larger than 4 MB"))
      << ui.alerts[0].informativeText.toStdString();
}

// A stored session that is no session (from an older version, or a store written by hand) is
// never sent: it is forgotten and the password signs in.
TEST_F(SubscriptionsSessionTest, AStoredSessionThatIsNoSessionIsForgotten) {
  // A stored session holding CR LF is forgotten without sending check_session, and the password
  // signs in to a new session.
  SSKeychainUtility(store).setPassword("abc\r\nX-Injected: 1", kSessionKeychainService, kJane);
  client = Subscriptions::create(*context, kJane);
  EXPECT_TRUE(client->loginBlocking(true, "jane-pw"));
  EXPECT_EQ(service->count(Server::Main, "check_session"), 0);
  EXPECT_EQ(logins(), 1);
  EXPECT_NE(client->session_uuid(), "abc\r\nX-Injected: 1");
}

}  // namespace
