// The subscriptions list and the cloud-storage tokens.

#include "AccountTestSupport.h"

#include "account/HttpExchange.h"
#include "account/Subscriptions.h"

#include <QJsonDocument>
#include <QSemaphore>

using namespace quillon;
using namespace quillon::testing;

namespace {

// Signs Jane in through the shared instance before each case, with two subscriptions: a
// cloud-storage entry (subscription sub-1, storage cs-1) and an audit entry (audit-1), in that
// order.
class SubscriptionsListTest : public AccountTest {
 protected:
  SubscriptionsListTest() : AccountTest(true) {}

  void SetUp() override {
    AccountTest::SetUp();
    // The account's last field is the list the service answers to get_subscriptions. Its order
    // carries through to the client, so list->at(1) below is the audit entry.
    service->addAccount({kJane,
                         "pw",
                         "Jane",
                         {},
                         {},
                         {cloudStorage(), QVariantMap{{"uuid", "audit-1"}, {"type", "audit"}}}});
    // The shared instance follows the host suite's subscriptionUsername, so the user must be set
    // there before sharedInstance is asked for.
    hostSuite->setValue("subscriptionUsername", kJane);
    jane = Subscriptions::sharedInstance(*context);
    // The sign-in changes the session, and that change downloads the list, so every case starts
    // with the two entries loaded and "logged" set.
    ASSERT_TRUE(jane->loginBlocking(true, "pw"));
  }

  // An empty dicomWeb takes the Partner server's base URL, so partner requests reach the test's
  // service. The partner block's API key and sign-in path reappear below as the query key=API-KEY
  // and the /api/signin request.
  QVariantMap cloudStorage(const QString& dicomWeb = {}) const {
    return QVariantMap{
        {"uuid", "sub-1"},
        {"type", "cloud-storage"},
        {"URL", "https://www.corvia.example/subscriptions/sub-1"},
        {"cloud_storage",
         QVariantMap{
             {"uuid", "cs-1"},
             {"name", "Partner Cloud"},
             {"needs_activation", false},
             {"service_provider",
              QVariantMap{
                  {"dicom_web_url",
                   dicomWeb.isEmpty() ? service->baseUrl(Server::Partner).toString() : dicomWeb},
                  {"partner", QVariantMap{{"firebase_api_key", "API-KEY"},
                                          {"api_endpoint_sign_in", "/api/signin"}}}}}}}};
  }
  // Changes only the answer; the entries change at the next download, either an explicit
  // downloadSubcriptions or a read that finds no list.
  void serveList(const QVariantList& list) {
    service->on(Server::Main, "get_subscriptions", Response::json(list));
  }
  // Looks up by the storage's uuid cs-1, not the subscription's sub-1, on the current list, so
  // after a download it returns the new entry object.
  SubscriptionEntryRef entry() { return jane->subscriptionForCloudStorageUUID("cs-1"); }

  Subscriptions* jane = nullptr;
};

TEST_F(SubscriptionsListTest, TheListIsDownloadedWhenTheSessionChangesAndSetsLogged) {
  const auto list = jane->subscriptions();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2);
  EXPECT_EQ(list->at(1)->string("type"), "audit");
  EXPECT_TRUE(jane->logged());
  EXPECT_EQ(jane->subscriptionForUUID("audit-1")->string("type"), "audit");
  EXPECT_TRUE(jane->subscriptionForUUID("audit-1")->lock());  // a look-up gives a lock
  EXPECT_EQ(jane->subscriptionForUUID("nope"), nullptr);
  EXPECT_EQ(jane->subscriptionForCloudShareTokens(), nullptr);
  EXPECT_TRUE(jane->hasAuditSubscription());

  // A reply that is not a list clears the list and "logged"; the next read downloads again.
  service->on(Server::Main, "get_subscriptions", Response::json(QVariantMap{{"error", "x"}}));
  // The download finishes within this call: "logged" is already false on the next line, and the
  // reply's JSON text is logged.
  jane->downloadSubcriptions();
  EXPECT_FALSE(jane->logged());
  EXPECT_TRUE(logged("downloadSubscriptions error: {\"error\":\"x\"}"));
  serveList({cloudStorage()});
  // The failed download cleared the list, so the read on the next line must send exactly one more
  // get_subscriptions (before + 1) and return the one-entry list.
  const int before = service->count(Server::Main, "get_subscriptions");
  EXPECT_EQ(jane->subscriptions()->size(), 1);
  EXPECT_EQ(service->count(Server::Main, "get_subscriptions"), before + 1);
}

TEST_F(SubscriptionsListTest, AnOldListIsServedAtOnceWhileItRefreshesInTheBackground) {
  ASSERT_TRUE(jane->subscriptions());
  // The service holds its answers until the test opens the gate (every read after the mark
  // queues another refresh, so the gate lets any number through).
  auto gate = std::make_shared<QSemaphore>();
  auto arrived = std::make_shared<QSemaphore>();
  const QVariantList refreshed{cloudStorage()};
  // Each request first releases "arrived" so the case knows a refresh reached the service, then
  // waits on the gate and passes it on (acquire, then release), so one release by the case lets
  // every queued refresh through.
  service->handle(Server::Main, "get_subscriptions",
                  [gate, arrived, refreshed](const FakeAccountService::Request&) {
                    arrived->release();
                    gate->acquire();
                    gate->release();
                    return Response::json(refreshed);
                  });
  // Ages the list by 1800 s, which is enough for the next read to count it as old. That read still
  // returns the two old entries and starts a refresh.
  clock = clock + 1800;
  const auto stale = jane->subscriptions();
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->size(), 2);
  // Waits up to 60 s for the refresh request to reach the handler. Until the gate opens, that
  // refresh cannot finish.
  ASSERT_TRUE(arrived->tryAcquire(1, 60000));
  EXPECT_EQ(jane->subscriptions()->size(), 0);  // the refresh is running
  gate->release();
  // The refreshed one-entry list lands through the event loop once the gate opens, so the case
  // pumps events until a read sees it.
  ASSERT_TRUE(processEventsUntil([&] { return jane->subscriptions()->size() == 1; }));
}

// The cloud-storage entry carries tokens, a sign-in flag and a lock. A download rebuilds the
// entries, and these values must pass from the old entry to the new one for the same storage.
TEST_F(SubscriptionsListTest, TokensSignInAndLockSurviveADownloadNewEntriesHaveNone) {
  SubscriptionEntryRef before = entry();
  before->setValue("gToken", "G1");
  before->setValue("signedIn", true);
  const auto lock = before->lock();
  QVariantMap second = cloudStorage();
  second.insert("uuid", "sub-2");
  // sub-2 gets its own storage uuid cs-2, so nothing from cs-1's entry may pass to it.
  second.insert("cloud_storage", QVariantMap{{"uuid", "cs-2"}});
  serveList({cloudStorage(), second});
  jane->downloadSubcriptions();
  SubscriptionEntryRef after = entry();
  // The download built a new object for cs-1; only the carried values match.
  ASSERT_NE(after, before);
  EXPECT_EQ(after->value("gToken"), "G1");
  EXPECT_EQ(after->value("signedIn"), true);
  // The very same lock object, so a sign-in attempt under way still holds it after the download.
  EXPECT_EQ(after->lock(), lock);
  EXPECT_FALSE(after->contains("cToken"));
  EXPECT_FALSE(jane->subscriptionForUUID("sub-2")->contains("gToken"));
}

// Local preferences are keyed by subscription uuid and laid over the downloaded values, even after
// a download. Setting a key to an empty QVariant removes it.
TEST_F(SubscriptionsListTest, LocalValuesWinAndTokensNeverReachTheDefaults) {
  jane->setLocalPrefTo(true, "signedIn", "sub-1");
  jane->setLocalPrefTo("mine", "label", "sub-1");
  EXPECT_EQ(jane->subscriptionForUUID("sub-1")->value("label"), "mine");
  jane->downloadSubcriptions();
  EXPECT_EQ(jane->subscriptionForUUID("sub-1")->value("label"), "mine");
  EXPECT_TRUE(jane->isSignedInForUUID("cs-1"));
  jane->setLocalPrefTo(QVariant(), "label", "sub-1");
  EXPECT_FALSE(jane->subscriptionForUUID("sub-1")->contains("label"));

  // A gToken given as a local preference is refused, so the token never reaches the entry or the
  // defaults.
  jane->setLocalPrefTo("LEAKED-TOKEN", "gToken", "sub-1");
  EXPECT_FALSE(jane->subscriptionForUUID("sub-1")->contains("gToken"));
  // Nor does a hand-written one come back from the defaults.
  defaults->setValue("localSubscriptionsPreferences",
                     QVariantMap{{"sub-1", QVariantMap{{"cToken", "HAND-WRITTEN"}}}});
  // The download lays the stored preferences over the entry again, and a cToken found among them
  // is left out.
  jane->downloadSubcriptions();
  EXPECT_FALSE(jane->subscriptionForUUID("sub-1")->contains("cToken"));
  defaults->removeObjectForKey("localSubscriptionsPreferences");
  defaults->synchronize();
  // Synchronize has written the defaults to disk; no file under the directory may hold the refused
  // token's text.
  EXPECT_FALSE(anyFileHolds(dir.path(), "LEAKED-TOKEN"));
}

TEST_F(SubscriptionsListTest, AtMostOneBackgroundSignInAttemptPerEntry) {
  EXPECT_FALSE(jane->isSignedInForUUID("unknown"));
  QSemaphore sleeping;
  QSemaphore wake;
  // The sleeper stands for the 20 s pause of a background sign-in attempt. It signals "sleeping"
  // and blocks the attempt's thread until "wake", so the attempt stays under way.
  context->setSleeper([&](double seconds) {
    EXPECT_EQ(seconds, 20.0);
    sleeping.release();
    wake.acquire();
  });
  // The first check for cs-1 answers false at once and starts a background attempt, which then
  // blocks in the sleeper.
  EXPECT_FALSE(jane->isSignedInForUUID("cs-1"));
  ASSERT_TRUE(sleeping.tryAcquire(1, 60000));
  // While the attempt runs it holds the entry's lock, so available() is 0.
  EXPECT_FALSE(entry()->lock()->available());
  EXPECT_FALSE(jane->isSignedInForUUID("cs-1"));
  EXPECT_FALSE(sleeping.tryAcquire(1, 200));  // no second attempt
  wake.release();
  // Once its pause ends, the attempt gives the lock back (available() returns to 1) without having
  // signed in.
  ASSERT_TRUE(processEventsUntil([&] { return entry()->lock()->available() == 1; }));
  EXPECT_FALSE(jane->isSignedInForUUID("cs-1"));
  // The entry is still not signed in and the lock is free, so this check starts a new attempt,
  // which pauses again.
  ASSERT_TRUE(sleeping.tryAcquire(1, 60000));  // the next attempt after the pause
  wake.release();
  // Waits for the pool's threads so the Identity request count below is final.
  context->pool().waitForDone();
  EXPECT_EQ(service->requests(Server::Identity).size(), 0);  // gTokenForUUID asks nothing
}

TEST_F(SubscriptionsListTest, TheGTokenIsRefreshedWithTheRefreshGrant) {
  service->on(Server::Identity, "/v1/token",
              Response::plainJson(QVariantMap{
                  {"id_token", "G2"}, {"expires_in", "3600"}, {"refresh_token", "R2"}}));
  // The new id_token is returned and stored. Its expiry is the clock plus expires_in, even though
  // expires_in arrives as text: "3600" gives clock + 3600.
  EXPECT_EQ(jane->refreshgTokenForUUID("cs-1"), "G2");
  EXPECT_EQ(entry()->value("gToken"), "G2");
  EXPECT_EQ(entry()->value("gRefreshToken"), "R2");
  EXPECT_DOUBLE_EQ(entry()->value("gTokenExpirationDate").toDouble(), clock + 3600);
  auto request = service->requests(Server::Identity).value(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.rawQuery, "key=API-KEY");
  EXPECT_EQ(QJsonDocument::fromJson(request.body).toVariant(),
            QVariant(QVariantMap{{"grant_type", "refresh_token"}}));  // no refresh token yet

  // A 400 answer makes the refresh return nothing and drops the stored gToken; the request still
  // carried R2, the refresh token from the first answer.
  service->on(Server::Identity, "/v1/token",
              Response::plainJson(QVariantMap{{"error", "bad"}}, 400));
  EXPECT_FALSE(jane->refreshgTokenForUUID("cs-1"));
  EXPECT_FALSE(entry()->contains("gToken"));
  request = service->requests(Server::Identity).value(1);
  EXPECT_EQ(QJsonDocument::fromJson(request.body).toVariant().toMap().value("refresh_token"), "R2");
  // Lets any queued alert post before checking that none was shown.
  processPendingEvents();
  EXPECT_TRUE(ui.alerts.empty());  // refresh failures are never shown
}

TEST_F(SubscriptionsListTest, TheCTokenIsRequestedWithTheFTokenAndARefusalDropsTheTokens) {
  service->on(Server::Partner, "/partnerlogin", Response::plainJson(QVariantMap{{"ctoken", "C1"}}));
  // Asking for the cToken first fetched an ftoken from the main service (partner_ftoken, with the
  // subscription's and the session's uuids) and stored it in the entry. That ftoken alone was then
  // posted to /partnerlogin.
  EXPECT_EQ(jane->cTokenForUUID("cs-1"), "C1");
  EXPECT_EQ(entry()->value("cToken"), "C1");
  const QString ftoken =
      entry()->stringAtPath({"cloud_storage", "service_provider", "partner", "ftoken"});
  EXPECT_TRUE(ftoken.startsWith("ftoken-"));
  const auto ftokenRequest = service->requests(Server::Main, "partner_ftoken").value(0);
  EXPECT_EQ(ftokenRequest.parameters.value("subscription_uuid"), "sub-1");
  EXPECT_EQ(ftokenRequest.parameters.value("session_uuid"), jane->session_uuid());
  EXPECT_EQ(QJsonDocument::fromJson(service->requests(Server::Partner).value(0).body).toVariant(),
            QVariant(QVariantMap{{"ftoken", ftoken}}));

  // Seeds a gToken to show that a refused cToken drops it as well.
  entry()->setValue("gToken", "G1");
  service->on(Server::Partner, "/partnerlogin",
              Response::plainJson(QVariantMap{{"error", "expired"}}, 401));
  // Answers the coming alert with its first button.
  ui.alertAnswers = {0};
  EXPECT_FALSE(jane->cTokenForUUID("cs-1", true));
  EXPECT_FALSE(entry()->contains("cToken"));
  EXPECT_FALSE(entry()->contains("gToken"));
  // The alert comes through the event loop. It names the 401 status and the storage's name,
  // Partner Cloud.
  ASSERT_TRUE(processEventsUntil([&] { return !ui.alerts.empty(); }));
  EXPECT_EQ(ui.alerts[0].messageText, "Network Error");
  EXPECT_TRUE(ui.alerts[0].informativeText.contains("HTTP status code: 401 - unauthorized"));
  EXPECT_TRUE(ui.alerts[0].informativeText.contains("Partner Cloud"));
}

TEST_F(SubscriptionsListTest, TokensGoOverHttpsOnlyAndOnlyAsCleanValues) {
  // The same Partner server, addressed over plain http.
  QUrl plain = service->baseUrl(Server::Partner);
  plain.setScheme("http");
  serveList({cloudStorage(plain.toString())});
  jane->downloadSubcriptions();
  // Clears the download's requests, so only token traffic is counted below.
  service->clearRequests();
  EXPECT_FALSE(jane->cTokenForUUID("cs-1"));
  // Neither the cToken request nor signinWithgToken sends anything to an http address.
  EXPECT_FALSE(Subscriptions::signinWithgToken(*context, "G1", "cs-1", plain.toString(), false));
  EXPECT_TRUE(service->requests().isEmpty());

  const QString https = service->baseUrl(Server::Partner).toString();
  // A ';', a CR LF or a trailing line feed would add to or split the cookie header. Each token is
  // refused before any request.
  for (const char* token : {"G1; admin=1", "G1\r\nX-Evil: 1", "G1\n"})
    EXPECT_FALSE(Subscriptions::signinWithgToken(*context, token, "cs-1", https, false));
  EXPECT_TRUE(service->requests().isEmpty());

  service->on(Server::Partner, "/api/signin", Response::raw("ok"));
  EXPECT_TRUE(Subscriptions::signinWithgToken(*context, "G1", "cs-1", https, false));
  // A plain token over https is sent as the cookie gtoken.
  EXPECT_EQ(service->requests(Server::Partner).value(0).headers.value("cookie"), "gtoken=G1");
}

// When the storage still needs activation, signinWithgToken returns true without a request, even
// for an address the service does not serve.
TEST_F(SubscriptionsListTest, AStorageAwaitingActivationCountsAsSignedInWithoutARequest) {
  QVariantMap storage = cloudStorage();
  QVariantMap description = storage.value("cloud_storage").toMap();
  description.insert("needs_activation", true);
  storage.insert("cloud_storage", description);
  serveList({storage});
  jane->downloadSubcriptions();
  service->clearRequests();
  EXPECT_TRUE(
      Subscriptions::signinWithgToken(*context, "G1", "cs-1", "https://x.corvia.example/", true));
  EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(SubscriptionsListTest, ARefusedFTokenShowsTheServiceError) {
  // The main service refuses the ftoken with an error field. Its text becomes the informative text
  // of a "Cloud Storage Error" alert, shown through the event loop.
  service->on(Server::Main, "partner_ftoken",
              Response::json(QVariantMap{{"error", "Subscription expired"}}));
  jane->refreshfTokenForUUID("cs-1");
  ASSERT_TRUE(processEventsUntil([&] { return !ui.alerts.empty(); }));
  EXPECT_EQ(ui.alerts[0].messageText, "Cloud Storage Error");
  EXPECT_EQ(ui.alerts[0].informativeText, "Subscription expired");
  // An empty uuid fails the session check and is logged.
  EXPECT_FALSE(jane->checkSessionForUUID(""));
  EXPECT_TRUE(logged("Check with uuid.length == 0"));
}

}  // namespace
