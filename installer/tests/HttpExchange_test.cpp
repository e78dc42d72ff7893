// One HTTP exchange: which addresses are reached, certificates, redirects and body caps.

#include "AccountTestSupport.h"

#include "account/HttpExchange.h"

using namespace quillon;
using namespace quillon::testing;

namespace {

class HttpExchangeTest : public AccountTest {
 protected:
  HttpResult get(const QUrl& url, qint64 maxBody = kMaxReplyBytes) {
    HttpRequest request;
    request.url = url;
    request.timeOutSeconds = 3;
    request.maxBodyBytes = maxBody;
    return httpExchange(*context, request);
  }
  QUrl at(Server server, const QString& path) {
    return service->baseUrl(server).resolved(QUrl(path));
  }
};

TEST(HttpAddresses, HttpsEverywhereAndPlainHttpToThisMachineOnly) {
  const struct {
    const char* url;
    bool permitted;
  } cases[] = {
      {"https://account.corvia.example/ws/ws.php", true},
      {"http://127.0.0.1:8080/", true},
      {"http://[::1]:8080/", true},
      {"http://localhost/", true},
      {"http://account.corvia.example/", false},
      {"http://192.0.2.1/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"https:///nohost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPermittedTransportUrl(QUrl(c.url)), c.permitted) << c.url;
  EXPECT_EQ(redactedUrl(QUrl("https://user:pw@h.corvia.example:444/ws/ws.php?data=SECRET#f")),
            "https://h.corvia.example:444/ws/ws.php");
}

TEST_F(HttpExchangeTest, AnAddressThatIsRefusedSendsNothing) {
  const HttpResult result = get(QUrl("http://192.0.2.1/ws/ws.php?data=x"));
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errorCode, -1);
  EXPECT_FALSE(result.errorText.contains("data="));
}

TEST_F(HttpExchangeTest, RedirectsAreNotFollowed) {
  Response redirect = Response::withStatus(302);
  redirect.headers = {{"Location", at(Server::Fallback, "/elsewhere").toString().toUtf8()}};
  service->on(Server::Main, "/moved", redirect);
  const HttpResult result = get(at(Server::Main, "/moved"));
  EXPECT_EQ(result.status, 302);
  EXPECT_FALSE(result.succeeded());
  EXPECT_TRUE(service->requests(Server::Fallback).isEmpty());
}

TEST_F(HttpExchangeTest, ABodyOverTheCapFailsTheAttempt) {
  service->on(Server::Main, "/big", Response::raw(QByteArray(5000, 'x')));
  EXPECT_TRUE(get(at(Server::Main, "/big"), 5000).succeeded());
  const HttpResult capped = get(at(Server::Main, "/big"), 4999);
  EXPECT_TRUE(capped.failed);
  EXPECT_TRUE(capped.body.isEmpty());
}

TEST_F(HttpExchangeTest, AnErrorStatusKeepsItsBody) {
  service->on(Server::Main, "/denied", Response::plainJson(QVariantMap{{"error", "no"}}, 401));
  const HttpResult result = get(at(Server::Main, "/denied"));
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.status, 401);
  EXPECT_EQ(result.body, "{\"error\":\"no\"}");
}

class TlsExchangeTest : public AccountTest {
 protected:
  TlsExchangeTest() : AccountTest(true) {}
};

TEST_F(TlsExchangeTest, AServerIsReachedOnlyOnceItsCertificateIsTrusted) {
  service->on(Server::Main, "/hello", Response::raw("hi"));
  HttpRequest request;
  request.url = service->baseUrl(Server::Main).resolved(QUrl("/hello"));
  request.timeOutSeconds = 3;

  // The leniency switch changes nothing: an unknown certificate is refused.
  defaults->setValue("RegistrationAllowAnyHTTPSCertificate", true);
  context->setExtraCaCertificates({});
  registration().allowAnyHTTPSCertificateForURL(request.url);
  const HttpResult refused = httpExchange(*context, request);
  EXPECT_TRUE(refused.failed);
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(service->count(Server::Main, "/hello"), 0);

  context->setExtraCaCertificates({FakeAccountService::certificate()});
  const HttpResult trusted = httpExchange(*context, request);
  EXPECT_TRUE(trusted.succeeded()) << trusted.errorText.toStdString();
  EXPECT_EQ(trusted.body, "hi");
}

}  // namespace
