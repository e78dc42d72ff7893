// One HTTP exchange: which addresses are reached, certificates, redirects and body caps.

#include "AccountTestSupport.h"

#include "account/HttpExchange.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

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
  EXPECT_TRUE(capped.tooLarge);
  EXPECT_TRUE(capped.body.isEmpty());
}

TEST_F(HttpExchangeTest, AnErrorStatusKeepsItsBody) {
  service->on(Server::Main, "/denied", Response::plainJson(QVariantMap{{"error", "no"}}, 401));
  const HttpResult result = get(at(Server::Main, "/denied"));
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.status, 401);
  EXPECT_EQ(result.body, "{\"error\":\"no\"}");
}

// A server on 127.0.0.1 that answers one request in a hostile way, on a thread of its own with
// blocking sockets: it only writes what the client takes, so its own memory stays flat.
class HostileServer {
 public:
  enum class Kind {
    EndlessChunks,    // 200, chunked, 16 KiB chunks without end
    TrickledHeaders,  // the status line and headers, one byte a second
    TrickledBody,     // 200 with a length, then the body one byte a second
    TrickledChunks,   // 200, chunked, one one-byte chunk a second
    EndlessHeaders,   // 200, then 100 MB of header lines as fast as the client takes them
  };

  explicit HostileServer(Kind kind) : m_kind(kind) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~HostileServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listener);
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/ws/ws.php").arg(m_port)); }
  // The bytes of body (or of headers) the client took before it stopped reading.
  qint64 bytesSent() const { return m_sent; }
  // Whether the client closed the connection while the server was still sending, waiting up
  // to `seconds` for it.
  bool clientLeftWithin(double seconds) const {
    for (int waited = 0; waited < seconds * 1000; waited += 20) {
      if (m_clientLeft) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_clientLeft;
  }

 private:
  // Writes all of `data` unless the client has gone or the server is stopping.
  bool send(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      if (m_stop) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) {
        m_clientLeft = true;
        return false;
      }
      data += n;
      size -= std::size_t(n);
    }
    return true;
  }
  bool trickle(int fd, const std::string& text) {
    for (char c : text) {
      if (!send(fd, &c, 1) || !pause(1000)) return false;
    }
    return true;
  }
  bool pause(int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (m_stop) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void serve() {
    int fd = -1;
    while (!m_stop && fd < 0) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) return;
    // The request's head, up to its blank line.
    std::string head;
    char c;
    while (!m_stop && head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (::recv(fd, &c, 1, 0) != 1) break;
      head.push_back(c);
    }
    switch (m_kind) {
      case Kind::EndlessChunks: {
        const std::string status = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const std::string chunk = "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
        if (!send(fd, status.data(), status.size())) break;
        while (send(fd, chunk.data(), chunk.size())) m_sent += 0x4000;
        break;
      }
      case Kind::TrickledHeaders:
        trickle(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Slow: " + std::string(600, 'y'));
        break;
      case Kind::TrickledBody: {
        const std::string status = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        if (send(fd, status.data(), status.size()))
          while (trickle(fd, "z")) ++m_sent;
        break;
      }
      case Kind::EndlessHeaders: {
        const std::string status = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
        const std::string line = "X-Filler: " + std::string(1000, 'y') + "\r\n";
        if (!send(fd, status.data(), status.size())) break;
        for (qint64 sent = 0; sent < 100 * 1000 * 1000; sent += qint64(line.size())) {
          if (!send(fd, line.data(), line.size())) break;
          m_sent += qint64(line.size());
        }
        while (pause(1000)) {
        }
        break;
      }
      case Kind::TrickledChunks: {
        const std::string status = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        if (send(fd, status.data(), status.size()))
          while (send(fd, "1\r\nz\r\n", 6) && pause(1000)) ++m_sent;
        break;
      }
    }
    ::close(fd);
  }

  Kind m_kind;
  int m_listener = -1;
  quint16 m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<qint64> m_sent{0};
  std::atomic<bool> m_clientLeft{false};
};

// The process's resident memory in KiB: now ("VmRSS") or at its peak ("VmHWM").
qint64 residentKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
  return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}
// Starts a new peak from the current resident size.
bool resetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

TEST_F(HttpExchangeTest, HostileRepliesAreCutAtTheCapAndTheDeadline) {
  const qint64 cap = 1024 * 1024;
  const double deadline = 2;
  const struct {
    const char* what;
    HostileServer::Kind kind;
    bool timesOut;  // logged as a time-out, naming the address
  } cases[] = {
      {"endless chunked body", HostileServer::Kind::EndlessChunks, false},
      {"headers a byte a second", HostileServer::Kind::TrickledHeaders, true},
      {"body a byte a second", HostileServer::Kind::TrickledBody, true},
      {"chunks a byte a second", HostileServer::Kind::TrickledChunks, true},
      {"endless headers", HostileServer::Kind::EndlessHeaders, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype logged = logs().size();
    HostileServer server(c.kind);
    HttpRequest request;
    request.url = server.url();
    request.timeOutSeconds = deadline;
    request.maxBodyBytes = cap;
    const qint64 before = residentKiB("VmRSS");
    const bool peakKnown = resetPeakResident();
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResult result = httpExchange(*context, request);
    const double seconds = elapsed.elapsed() / 1000.0;
    const qint64 peak = residentKiB("VmHWM");
    std::printf("[ figures  ] %s: %.2f s, %lld bytes sent, peak resident +%lld KiB, %s\n", c.what,
                seconds, (long long)server.bytesSent(), (long long)(peak - before),
                result.errorText.toUtf8().constData());

    EXPECT_TRUE(result.failed);
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(result.body.isEmpty());
    // Only a body past its cap is a reply too large; a slow one ran out of time.
    EXPECT_EQ(result.tooLarge, c.kind == HostileServer::Kind::EndlessChunks);
    // Far above the deadline plus its second of grace, so a slow machine never fails it; an
    // exchange that ignores its deadline runs much longer than this (or without end).
    EXPECT_LT(seconds, 20.0);
    // The reply is read no further than the cap and the read buffer, the server no further
    // than that and the sockets' own buffers.
    const qint64 margin = 24 * 1024 * 1024;
    EXPECT_LT(server.bytesSent(), cap + margin);
    if (peakKnown && before > 0 && peak > 0) {
      EXPECT_LT(peak - before, (cap + margin) / 1024);
    }
    const QStringList timedOut =
        logs().mid(logged).filter(redactedUrl(server.url()) + " timed out after");
    EXPECT_EQ(timedOut.size(), c.timesOut ? 1 : 0) << logs().mid(logged).join('\n').toStdString();
  }
}

// The processor time this process has used, in seconds.
double processorSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Headers without end: the exchange gives up at its deadline and drops its connection, and
// nothing goes on reading behind it: the processor rests and the next request goes out.
TEST_F(HttpExchangeTest, AnExchangeGivenUpLeavesNothingReadingBehindIt) {
  service->on(Server::Main, "/next", Response::raw("next"));
  HostileServer server(HostileServer::Kind::EndlessHeaders);
  HttpRequest request;
  request.url = server.url();
  request.timeOutSeconds = 2;
  const HttpResult result = httpExchange(*context, request);
  EXPECT_TRUE(result.failed);
  EXPECT_TRUE(server.clientLeftWithin(5)) << "the connection is still open";

  const double before = processorSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double used = processorSeconds() - before;
  std::printf("[ figures  ] processor time in the second after the exchange: %.3f s\n", used);
  EXPECT_LT(used, 0.5) << "something still works at full speed";

  const HttpResult next = get(at(Server::Main, "/next"));
  EXPECT_TRUE(next.succeeded()) << next.errorText.toStdString();
  EXPECT_EQ(next.body, "next");
}

// The reply's headers have a cap of their own, as the body has.
TEST_F(HttpExchangeTest, HeadersOverTheirCapFailTheAttempt) {
  Response small = Response::raw("ok");
  small.headers = {{"X-Small", QByteArray(4 * 1024, 'h')}};
  service->on(Server::Main, "/small", small);
  Response big = Response::raw("ok");
  big.headers = {{"X-Big", QByteArray(200 * 1024, 'h')}};
  service->on(Server::Main, "/big", big);
  const HttpResult fits = get(at(Server::Main, "/small"));
  EXPECT_TRUE(fits.succeeded()) << fits.errorText.toStdString();
  const HttpResult capped = get(at(Server::Main, "/big"));
  EXPECT_TRUE(capped.failed);
  EXPECT_TRUE(capped.body.isEmpty());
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
