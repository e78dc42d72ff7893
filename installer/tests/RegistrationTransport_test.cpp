// The exchanges with the two servers: replies, retry and fallback, liveness, POST, server
// discovery, and what the logs may show.

#include "AccountTestSupport.h"

using namespace quillon;
using namespace quillon::testing;

namespace {

// Path of the account service's script; exchanges on it travel with URL-encoded values and may
// fall back.
const QString kWs = QStringLiteral("ws/ws.php");
// Path of the registration script, used where an explicit base address is given.
const QString kReg = QStringLiteral("reg/reg.php");

class RegistrationTransportTest : public AccountTest {
 protected:
  // The base addresses without discovery: the candidates answer anything but "yes".
  void SetUp() override {
    // Both servers answer "no" to return_yes, so discovery keeps the base addresses and the cases
    // below talk to them directly.
    AccountTest::SetUp();
    service->on(Server::Main, "return_yes", Response::reply("no"));
    service->on(Server::Fallback, "return_yes", Response::reply("no"));
  }
  // Counts the requests for an action that reached the main server, retries included.
  int mainAttempts(const QString& action) { return service->count(Server::Main, action); }
};

TEST(RegistrationReplies, PartsSplitAtTheMarkerAndOnlyScrambledBase64Opens) {
  // The second part of a marker-split reply is the answer: "1700000000###yes" splits into two
  // parts and "yes" is returned.
  EXPECT_EQ(Registration::stringFromEncodedArray(
                Registration::decodeReply(Registration::encodeReply("1700000000###yes"))),
            "yes");
  // A reply splits at every "###" marker, so three parts come back in order.
  EXPECT_EQ(Registration::decodeReply(Registration::encodeReply("1###[1]###more")),
            (QStringList{"1", "[1]", "more"}));

  bool valid = true;
  // No marker: one part, no answer.
  EXPECT_FALSE(Registration::stringFromEncodedArray(
      Registration::decodeReply(Registration::encodeReply("yes")), &valid));
  // A reply with no marker has one part, so there is no answer and valid is set false.
  EXPECT_FALSE(valid);
  // Plain text, base64 broken by a line break, or unpadded: one empty part.
  QByteArray broken = Registration::encodeReply("1700000000###yes");
  // A line break inside the base64 makes the strict decode fail, like plain text does.
  broken.insert(8, '\n');
  for (const QByteArray& body : {QByteArray("yes"), broken, QByteArray("QUJD")}) {
    EXPECT_FALSE(Registration::stringFromEncodedArray(Registration::decodeReply(body), &valid))
        << body.toStdString();
    EXPECT_FALSE(valid);
  }
  // Undecodable text still gives a list of one empty part.
  EXPECT_EQ(Registration::decodeReply("yes"), QStringList{""});
  // Only an empty body yields no list at all.
  EXPECT_FALSE(Registration::decodeReply(QByteArray()));
}

TEST_F(RegistrationTransportTest, AnswersTextAndJsonThroughTheAccountService) {
  service->on(Server::Main, "ping", Response::reply("pong", {"extra"}));
  service->on(Server::Main, "list", Response::json(QVariantList{1, "two"}));
  service->on(Server::Main, "text", Response::reply("plain"));
  bool valid = false;
  EXPECT_EQ(registration().stringFromEncodedURL(kWs, {{"action", "ping"}}, &valid), "pong");
  EXPECT_TRUE(valid);
  // The array keeps every part; index 2 holds the extra part after the answer.
  EXPECT_EQ(registration().arrayFromEncodedURL(kWs, {{"action", "ping"}})->value(2), "extra");
  EXPECT_EQ(registration().dictionaryOrArrayFromEncodedURL(kWs, {{"action", "list"}}),
            QVariant(QVariantList{1, "two"}));
  // A reply that does not parse as JSON gives no dictionary or array.
  EXPECT_FALSE(registration().dictionaryOrArrayFromEncodedURL(kWs, {{"action", "text"}}));

  // The server reads the block the client wrote; ws.php values travel URL-encoded.
  const auto request = service->requests(Server::Main, "ping").value(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/ws/ws.php");
  // The GET form puts a timestamp right after the action, and the locale ends the block.
  EXPECT_TRUE(request.blockText.startsWith("action=ping&timestamp="));
  EXPECT_TRUE(request.blockText.endsWith("&locale=" + Registration::currentLanguageCode()));
}

// Two failed tries on the main server are followed by one on the fallback, marked with fallback=1;
// the returned status and body come from the fallback.
TEST_F(RegistrationTransportTest, AFailingAccountServiceIsTriedTwiceThenTheFallbackOnce) {
  service->on(Server::Main, "get_subscriptions", Response::withStatus(500));
  service->on(Server::Fallback, "get_subscriptions", Response::reply("[]"));
  int status = -1;
  const auto body =
      registration().dataFromEncodedURL(kWs, {{"action", "get_subscriptions"}}, {}, &status);
  EXPECT_EQ(mainAttempts("get_subscriptions"), 2);
  const auto fallback = service->requests(Server::Fallback, "get_subscriptions");
  ASSERT_EQ(fallback.size(), 1);
  EXPECT_EQ(fallback[0].parameters.value("fallback"), "1");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(Registration::stringFromEncodedArray(Registration::decodeReply(body.value())), "[]");
  // The fallback service was asked whether the account service lives.
  EXPECT_EQ(service->count(Server::Fallback, "is_reg_alive"), 1);
  EXPECT_EQ(registration().previousIsRegAlive(), 1);
}

// A "no" from is_reg_alive marks the main server down, and it is skipped for 600 seconds from that
// moment.
TEST_F(RegistrationTransportTest, ADownAccountServiceIsSkippedForTenMinutes) {
  service->on(Server::Main, "check", Response::withStatus(503));
  service->on(Server::Fallback, "is_reg_alive", Response::reply("no"));
  service->on(Server::Fallback, "check", Response::reply("yes"));
  EXPECT_EQ(registration().stringFromEncodedURL(kWs, {{"action", "check"}}), "yes");
  EXPECT_EQ(mainAttempts("check"), 2);
  EXPECT_EQ(registration().previousIsRegAlive(), 0);

  // Within 600 s: straight to the fallback, and isRegAlive asks nothing.
  clock = clock + 599;
  EXPECT_EQ(registration().stringFromEncodedURL(kWs, {{"action", "check"}}), "yes");
  EXPECT_EQ(mainAttempts("check"), 2);
  EXPECT_EQ(service->count(Server::Fallback, "is_reg_alive"), 1);
  EXPECT_EQ(service->count(Server::Fallback, "check"), 2);
  // While the down mark holds, isRegAliveOK answers false without asking the fallback.
  EXPECT_FALSE(registration().isRegAliveOK());

  // After 600 s the account service is tried again.
  clock = clock + 2;
  service->on(Server::Main, "check", Response::reply("yes"));
  EXPECT_EQ(registration().stringFromEncodedURL(kWs, {{"action", "check"}}), "yes");
  EXPECT_EQ(mainAttempts("check"), 3);
  EXPECT_EQ(registration().previousIsRegAlive(), 1);
}

TEST_F(RegistrationTransportTest, AnExplicitBaseNeverFallsBackNorSetsLiveness) {
  service->on(Server::Main, "probe", Response::withStatus(500));
  int status = 0;
  // Passing the main base address explicitly keeps the two tries, but no fallback, and liveness
  // stays unasked (-1).
  EXPECT_FALSE(Registration::stringFromEncodedArray(registration().arrayFromEncodedURL(
      kReg, {{"action", "probe"}}, service->baseUrl(Server::Main), &status)));
  EXPECT_EQ(status, 500);
  EXPECT_EQ(mainAttempts("probe"), 2);
  EXPECT_EQ(service->requests(Server::Fallback).size(), 0);
  EXPECT_EQ(registration().previousIsRegAlive(), -1);
}

TEST_F(RegistrationTransportTest, HangsAndDroppedConnectionsEndInTheTimeOutWithoutAnswer) {
  TimeOuts quick;
  quick.get = 0.3;
  // Shortens the GET time-out to 0.3 s so the hanging server runs into it quickly.
  context->setTimeOuts(quick);
  service->on(Server::Main, "slow", Response::hangs());
  service->on(Server::Fallback, "slow", Response::drops());
  int status = -1;
  EXPECT_FALSE(registration().dataFromEncodedURL(kWs, {{"action", "slow"}}, {}, &status));
  // Status 0 means no HTTP reply was received at all.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mainAttempts("slow"), 2);
  // The one fallback attempt (Qt sends a GET again once itself when the connection drops).
  EXPECT_GE(service->count(Server::Fallback, "slow"), 1);
  EXPECT_EQ(service->requests(Server::Fallback, "slow").value(0).parameters.value("fallback"), "1");
}

TEST_F(RegistrationTransportTest, ASlowExchangeLogsHostPathAndActionButNeverTheQuery) {
  service->on(Server::Main, "login", Response::reply("{}"));
  service->setOnRequest([this](const FakeAccountService::Request& request) {
    // Advances the test clock inside the request handler, so the exchange appears to take four
    // seconds and the duration line is logged.
    if (request.action == "login") clock = clock + 4;  // the exchange takes four seconds
  });
  registration().stringFromEncodedURL(
      kWs, {{"action", "login"}, {"username", "jane@corvia.example"}, {"password", "s3cret!"}});
  const QStringList lines = logs();
  // The duration line names host, port, path and action.
  const QString slow = lines.filter("dataFromEncodedURL duration").value(0);
  EXPECT_TRUE(slow.contains("(action: login)")) << slow.toStdString();
  EXPECT_TRUE(slow.contains(service->baseUrl(Server::Main).host() + ":"));
  EXPECT_TRUE(slow.contains("/ws/ws.php"));
  // No log line holds the query block (data=) or the password value.
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains("data=")) << line.toStdString();
    EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
  }
}

// A failed POST is not retried on the main server and is sent once, unchanged, to the fallback.
TEST_F(RegistrationTransportTest, APostGoesWithItsBlockAndIsResentWholeToTheFallback) {
  service->on(Server::Main, "blob_upload", Response::withStatus(500));
  service->on(Server::Fallback, "blob_upload", Response::reply("yes"));
  const QByteArray blob("\x1f\x8b binary", 9);
  EXPECT_EQ(registration().stringFromPOSTData(blob, kWs,
                                              {{"action", "blob_upload"}, {"blob_key", "a b"}}),
            "yes");
  const auto main = service->requests(Server::Main, "blob_upload");
  const auto fallback = service->requests(Server::Fallback, "blob_upload");
  ASSERT_EQ(main.size(), 1);  // no retry of a POST
  ASSERT_EQ(fallback.size(), 1);
  for (const auto& request : {main[0], fallback[0]}) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, blob);
    EXPECT_EQ(request.headers.value("content-type"), "application/octet-stream");
    // The query string is empty, yet the service reads blob_key, so the parameters do not travel
    // in the URL.
    EXPECT_EQ(request.rawQuery, "");
    EXPECT_EQ(request.parameters.value("blob_key"), "a b");
    EXPECT_FALSE(request.parameters.contains("timestamp"));  // the POST form adds none
  }
  // Only the fallback's copy carries fallback=1.
  EXPECT_FALSE(main[0].parameters.contains("fallback"));
  EXPECT_EQ(fallback[0].parameters.value("fallback"), "1");
}

TEST_F(RegistrationTransportTest, PostedJsonIsScrambled) {
  service->on(Server::Main, "save", Response::json(QVariantMap{{"ok", true}}));
  EXPECT_EQ(registration().dictionaryOrArrayFromPOSTJSON(QVariantMap{{"k", "v"}}, kWs,
                                                         {{"action", "save"}}),
            QVariant(QVariantMap{{"ok", true}}));
  const auto request = service->requests(Server::Main, "save").value(0);
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  // The JSON body is scrambled like a block, so it must be decoded before its key and value can be
  // seen.
  EXPECT_TRUE(Registration::decodeData(request.body).contains("\"k\": \"v\""));
}

// ---- Discovery

class RegistrationDiscoveryTest : public AccountTest {};

TEST_F(RegistrationDiscoveryTest, OfferedAddressesThatAnswerAreLearntAndUsed) {
  // The identity server also answers "yes" to return_yes, so it passes the liveness check as a
  // candidate.
  const QString offered = service->baseUrl(Server::Identity).toString();  // answers "yes" too
  service->on(Server::Main, "serverURLs",
              Response::json(QVariantList{offered, service->baseUrl(Server::Fallback).toString()}));
  // The first offered address that answers becomes the base address and is stored as baseURL-0.
  EXPECT_EQ(registration().baseURL(), QUrl(offered));
  EXPECT_EQ(defaults->stringForKey("baseURL-0"), offered);
  // Every offered entry that answers is kept for the next start.
  EXPECT_EQ(defaults->stringForKey("baseURL-1"), service->baseUrl(Server::Fallback).toString());
  // Resolved once for the process.
  service->clearRequests();
  EXPECT_EQ(registration().baseURL(), QUrl(offered));
  // A second read sends no request, because the base address is resolved only once.
  EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(RegistrationDiscoveryTest, AddressesOffTheMakersHostsAreNeitherUsedNorKept) {
  QUrl offList = service->baseUrl(Server::Identity);
  // Only the host is changed, so the address still answers "yes", but it is off the allowed host
  // list.
  offList.setHost("localhost");  // answers "yes", but is not an allowed host
  service->on(Server::Main, "serverURLs",
              Response::json(QVariantList{offList.toString(), "ftp://127.0.0.1/"}));
  // With no allowed entries offered, the default main address stays in use.
  EXPECT_EQ(registration().baseURL(), service->baseUrl(Server::Main));
  EXPECT_FALSE(defaults->contains("baseURL-0"));
  EXPECT_FALSE(defaults->contains("baseURL-1"));
  // Off-list entries are never even probed.
  EXPECT_EQ(service->count(Server::Identity, "return_yes"), 0);

  // One stored earlier is dropped and the default used.
  defaults->setValue("baseURL-1", "http://attacker.invalid/");
  // Reading the fallback base drops the stored off-list entry and returns the default fallback
  // address.
  EXPECT_EQ(registration().baseOVHURL(), service->baseUrl(Server::Fallback));
  EXPECT_FALSE(defaults->contains("baseURL-1"));
}

TEST_F(RegistrationDiscoveryTest, ACandidateThatDoesNotAnswerYesIsStillUsed) {
  // The candidate fails its return_yes check, yet it is still used for the exchange.
  service->on(Server::Main, "return_yes", Response::withStatus(500));
  service->on(Server::Main, "ping", Response::reply("pong"));
  EXPECT_EQ(registration().stringFromEncodedURL(kWs, {{"action", "ping"}}), "pong");
  // A failed check means the list of server addresses is never asked for.
  EXPECT_EQ(service->count(Server::Main, "serverURLs"), 0);
  // A one-entry list changes nothing either.
  Registration other(*context);
  service->on(Server::Main, "return_yes", Response::reply("YES"));
  service->on(Server::Main, "serverURLs",
              Response::json(QVariantList{"https://x.corvia.example/"}));
  // With a single offered entry the default base stays and nothing is stored.
  EXPECT_EQ(other.baseURL(), service->baseUrl(Server::Main));
  EXPECT_FALSE(defaults->contains("baseURL-0"));
}

}  // namespace
