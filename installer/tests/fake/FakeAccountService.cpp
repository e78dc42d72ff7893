/*
 * Fakes the account service for tests: four local HTTP or HTTPS listeners, one per Server, run on
 * a thread of their own. Each accepted socket gets a Connection that parses one request, decodes
 * its parameter block into parameters and an action, and asks answer() for a Response. answer()
 * records the request, calls the request hook, then uses a registered handler, else a scripted
 * response queue, else demoAnswer. demoAnswer imitates login, sessions and per-user blobs.
 * Records, scripts, handlers, accounts, sessions and blobs sit behind m_mutex, because answers run
 * on the server thread while tests script and inspect from theirs.
 */
#include "FakeAccountService.h"

#include "account/Registration.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quillon::testing {
namespace {

using Server = FakeAccountService::Server;
// Listeners are created for 0 up to this count and cast to Server, so index i of the URL list
// belongs to Server(i).
constexpr int kServerCount = 4;

// The line feed keeps server and action apart, so the same action on two servers gets separate
// script and handler entries; Server(1) with "login" gives "1\nlogin".
QString scriptKey(Server server, const QString& action) {
  return QString::number(int(server)) + QLatin1Char('\n') + action;
}

// Any unlisted status gets the phrase "Status"; the number on the status line still carries the
// code.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

QByteArray percentDecoded(const QByteArray& text) {
  return QByteArray::fromPercentEncoding(text);
}

// One HTTP/1.1 request read from a socket, answered once, then the connection closes.
class Connection : public QObject {
 public:
  // The Connection is a child of its socket, so deleteLater on disconnect frees both. The direct
  // read() handles bytes that arrived before readyRead was connected.
  Connection(QTcpSocket* socket, Server server, FakeAccountService* service)
      : QObject(socket), m_socket(socket), m_server(server), m_service(service) {
    connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    read();
  }

 private:
  // Called on every readyRead; it returns early until the full header and a body of Content-Length
  // bytes are buffered, and m_answered makes the answer happen once.
  void read() {
    if (m_answered) return;
    m_buffer += m_socket->readAll();
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    // Splitting on '\n' and trimming each line also removes the '\r' of CRLF endings.
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    FakeAccountService::Request request;
    request.server = m_server;
    // A first line "POST /ws/ws.php?data=X HTTP/1.1" gives the method "POST" and the target
    // "/ws/ws.php?data=X".
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const qsizetype question = target.indexOf('?');
    // Only the path is percent-decoded; the query stays raw because its data value is decoded
    // later as a block.
    request.path = QString::fromUtf8(percentDecoded(question < 0 ? target : target.left(question)));
    request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Header names are lowercased, so lookups such as "content-length" must use lowercase; a
      // line whose colon is missing or comes first is skipped.
      if (colon > 0)
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0. With the header ending at 100 and a length of 20, the
    // body is complete at 124 bytes.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (m_buffer.size() < end + 4 + length) return;
    request.body = m_buffer.mid(end + 4, length);
    m_answered = true;

    // The parameter block: "data" of the query, or the POST header.
    QByteArray block;
    // Values are percent-encoded for ws/ws.php requests and for any request that carries the
    // custom header; a later data= item overrides an earlier one, and the header overrides the
    // query.
    bool urlEncoded = request.path.endsWith(QLatin1String("ws/ws.php"));
    for (const QByteArray& item : request.rawQuery.split('&')) {
      if (item.startsWith("data=")) block = item.mid(5);
    }
    if (request.headers.contains("corvia-header")) {
      block = request.headers.value("corvia-header");
      urlEncoded = true;
    }
    // Without a block, hadBlock and the parameters keep their defaults.
    if (!block.isEmpty())
      request.hadBlock = FakeAccountService::decodeBlock(block, urlEncoded, &request.blockText,
                                                         &request.parameters);
    request.action = request.parameters.value(QStringLiteral("action")).toString();
    // Falling back to the path lets requests without an action, such as plain GETs, be scripted by
    // their path.
    if (request.action.isEmpty()) request.action = request.path;

    const FakeAccountService::Response response = m_service->answer(request);
    // drop aborts the socket at once; hang keeps it open with no reply until the client gives up.
    if (response.drop) {
      m_socket->abort();
      return;
    }
    if (response.hang) return;
    // The QPointer lets a delayed send notice that the socket was deleted in the meantime.
    QPointer<QTcpSocket> socket(m_socket);
    auto send = [socket, response] {
      if (!socket) return;
      QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                        reasonPhrase(response.status) + "\r\n";
      head += "Content-Type: " + response.contentType + "\r\n";
      head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
      for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
      // Each connection carries one request and one reply, so the head announces close and the
      // socket disconnects after writing.
      head += "Connection: close\r\n\r\n";
      socket->write(head + response.body);
      socket->disconnectFromHost();
    };
    // The timer uses the socket as its context, so deleting the socket also cancels a pending
    // delayed send.
    if (response.delayMs > 0)
      QTimer::singleShot(response.delayMs, m_socket, send);
    else
      send();
  }

  QTcpSocket* m_socket;
  Server m_server;
  FakeAccountService* m_service;
  QByteArray m_buffer;
  bool m_answered = false;
};

}  // namespace

const char* serverName(Server server) {
  switch (server) {
    case Server::Main:
      return "main";
    case Server::Fallback:
      return "fallback";
    case Server::Identity:
      return "identity";
    case Server::Partner:
      return "partner";
  }
  return "?";
}

// All listeners are children of root, which lives on the thread, so deleting root on that thread
// closes every listener.
struct FakeAccountService::Servers {
  QThread thread;
  QObject* root = nullptr;
  QList<QUrl> urls;
  bool listening = false;
};

// ---- Responses

FakeAccountService::Response FakeAccountService::Response::reply(const QString& answer,
                                                                 const QStringList& more) {
  // The body joins a fixed first field, the answer and any extra parts with "###", then encodes
  // the result with Registration::encodeReply; reply("yes", {"a"}) therefore carries three parts.
  QStringList parts{QStringLiteral("1700000000"), answer};
  parts << more;
  Response response;
  response.body = Registration::encodeReply(parts.join(QStringLiteral("###")));
  return response;
}

FakeAccountService::Response FakeAccountService::Response::json(const QVariant& value) {
  // Unlike plainJson, which sends bare JSON as application/json, this wraps compact JSON in the
  // encoded reply format.
  return reply(QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact)));
}

FakeAccountService::Response FakeAccountService::Response::raw(const QByteArray& body, int status,
                                                               const QByteArray& contentType) {
  Response response;
  response.status = status;
  response.body = body;
  response.contentType = contentType;
  return response;
}

FakeAccountService::Response FakeAccountService::Response::plainJson(const QVariant& value,
                                                                     int status) {
  return raw(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact), status,
             "application/json");
}

FakeAccountService::Response FakeAccountService::Response::withStatus(int status) {
  return raw(QByteArray("<html>status</html>"), status, "text/html");
}

FakeAccountService::Response FakeAccountService::Response::hangs() {
  Response response;
  response.hang = true;
  return response;
}

FakeAccountService::Response FakeAccountService::Response::drops() {
  Response response;
  response.drop = true;
  return response;
}

// A copy is returned, so a response already scripted elsewhere keeps its original delay.
FakeAccountService::Response FakeAccountService::Response::delayed(int ms) const {
  Response response = *this;
  response.delayMs = ms;
  return response;
}

// ---- Servers

FakeAccountService::FakeAccountService(bool tls) : m_servers(std::make_unique<Servers>()) {
  // The thread is started before root moves onto it. The blocking invoke returns only after every
  // listener exists, so urls and listening are complete once the constructor ends.
  m_servers->thread.setObjectName(QStringLiteral("fake account service"));
  m_servers->thread.start();
  m_servers->root = new QObject;
  m_servers->root->moveToThread(&m_servers->thread);
  QSslConfiguration configuration;
  if (tls) {
    configuration = QSslConfiguration::defaultConfiguration();
    QFile key(certificateDirectory() + QStringLiteral("/fake-service.key"));
    // A key file that cannot be opened just leaves the private key unset; peer verification is
    // turned off in any case.
    if (key.open(QIODevice::ReadOnly))
      configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
    configuration.setLocalCertificate(certificate());
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  }
  QMetaObject::invokeMethod(
      m_servers->root,
      [this, tls, configuration] {
        bool all = true;
        for (int i = 0; i < kServerCount; ++i) {
          QTcpServer* server = nullptr;
          if (tls) {
            auto* ssl = new QSslServer(m_servers->root);
            ssl->setSslConfiguration(configuration);
            server = ssl;
          } else {
            server = new QTcpServer(m_servers->root);
          }
          const Server which = Server(i);
          QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server,
                           [this, server, which] {
                             while (QTcpSocket* socket = server->nextPendingConnection())
                               new Connection(socket, which, this);
                           });
          // listen is evaluated first so every listener is tried even after a failure; port 0 lets
          // the system choose a free port. A failed listener still appends its URL, with port 0,
          // so the indices stay aligned.
          all = server->listen(QHostAddress::LocalHost, 0) && all;
          QUrl url;
          url.setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
          url.setHost(QStringLiteral("127.0.0.1"));
          url.setPort(server->serverPort());
          url.setPath(QStringLiteral("/"));
          m_servers->urls << url;
        }
        m_servers->listening = all;
      },
      Qt::BlockingQueuedConnection);
}

FakeAccountService::~FakeAccountService() {
  // root is deleted on its own thread, and only then is the thread stopped and joined.
  QMetaObject::invokeMethod(
      m_servers->root, [this] { delete m_servers->root; }, Qt::BlockingQueuedConnection);
  m_servers->thread.quit();
  m_servers->thread.wait();
}

bool FakeAccountService::isListening() const {
  return m_servers->listening;
}

QUrl FakeAccountService::baseUrl(Server server) const {
  // An index outside the list yields an empty QUrl.
  return m_servers->urls.value(int(server));
}

QString FakeAccountService::certificateDirectory() {
  return QStringLiteral(CORVIA_FAKE_SERVICE_CERT_DIR);
}

QSslCertificate FakeAccountService::certificate() {
  const QList<QSslCertificate> certificates =
      QSslCertificate::fromPath(certificateDirectory() + QStringLiteral("/fake-service.crt"));
  // Yields the first certificate in the file, or a null certificate when none loads.
  return certificates.value(0);
}

// ---- Scripts and records

void FakeAccountService::on(Server server, const QString& action,
                            const QList<Response>& responses) {
  // Scripts and handlers for one key are exclusive; whichever was registered last wins.
  QMutexLocker lock(&m_mutex);
  m_handlers.remove(scriptKey(server, action));
  m_scripts.insert(scriptKey(server, action), responses);
}

void FakeAccountService::on(Server server, const QString& action, const Response& response) {
  on(server, action, QList<Response>{response});
}

void FakeAccountService::handle(Server server, const QString& action, Handler handler) {
  QMutexLocker lock(&m_mutex);
  m_scripts.remove(scriptKey(server, action));
  m_handlers.insert(scriptKey(server, action), std::move(handler));
}

void FakeAccountService::setOnRequest(std::function<void(const Request&)> hook) {
  QMutexLocker lock(&m_mutex);
  m_onRequest = std::move(hook);
}

QList<FakeAccountService::Request> FakeAccountService::requests() const {
  QMutexLocker lock(&m_mutex);
  return m_requests;
}

// Filters a snapshot copy taken under the lock, so the records can keep growing while the caller
// reads.
QList<FakeAccountService::Request> FakeAccountService::requests(Server server) const {
  QList<Request> found;
  for (const Request& request : requests()) {
    if (request.server == server) found << request;
  }
  return found;
}

QList<FakeAccountService::Request> FakeAccountService::requests(Server server,
                                                                const QString& action) const {
  QList<Request> found;
  for (const Request& request : requests(server)) {
    if (request.action == action) found << request;
  }
  return found;
}

int FakeAccountService::count(Server server, const QString& action) const {
  return int(requests(server, action).size());
}

void FakeAccountService::clearRequests() {
  QMutexLocker lock(&m_mutex);
  m_requests.clear();
}

// Every request is recorded before dispatch, including ones later dropped or left hanging. Hook
// and handler run after the lock is released, and demoAnswer takes m_mutex itself.
FakeAccountService::Response FakeAccountService::answer(const Request& request) {
  std::function<void(const Request&)> hook;
  Handler handler;
  std::optional<Response> scripted;
  {
    QMutexLocker lock(&m_mutex);
    m_requests << request;
    hook = m_onRequest;
    const QString key = scriptKey(request.server, request.action);
    if (m_handlers.contains(key)) {
      handler = m_handlers.value(key);
    } else if (m_scripts.contains(key)) {
      QList<Response>& queue = m_scripts[key];
      // A queue is consumed until one response is left, and that last one then repeats: [A, B]
      // answers A, B, B and so on.
      scripted = queue.size() > 1 ? queue.takeFirst() : queue.first();
    }
  }
  if (hook) hook(request);
  if (handler) return handler(request);
  if (scripted) return *scripted;
  return demoAnswer(request);
}

bool FakeAccountService::decodeBlock(const QByteArray& block, bool valuesUrlEncoded, QString* text,
                                     QVariantMap* parameters) {
  // The block is percent-decoded, then strictly base64-decoded. Invalid base64 returns false and
  // leaves text and parameters untouched.
  const auto base64 = QByteArray::fromBase64Encoding(percentDecoded(block),
                                                     QByteArray::AbortOnBase64DecodingErrors);
  if (!base64) return false;
  const QString plain = QString::fromUtf8(Registration::decodeData(*base64));
  if (text) *text = plain;
  if (parameters) {
    parameters->clear();
    // Each entry is split at its first '=', entries without one are skipped, and a repeated name
    // keeps its last value. "action=login&username=a%40b" gives username "a@b" when values are
    // percent-encoded.
    for (const QString& entry : plain.split(QLatin1Char('&'))) {
      const qsizetype equals = entry.indexOf(QLatin1Char('='));
      if (equals < 0) continue;
      QString value = entry.mid(equals + 1);
      if (valuesUrlEncoded) value = QString::fromUtf8(percentDecoded(value.toUtf8()));
      parameters->insert(entry.left(equals), value);
    }
  }
  return true;
}

// ---- The demo service

void FakeAccountService::addAccount(const DemoAccount& account) {
  QMutexLocker lock(&m_mutex);
  m_accounts << account;
}

// Blobs are keyed by username, line feed, key, the same form demoAnswer builds, so setBlob seeds
// exactly what blob_download returns.
QByteArray FakeAccountService::blob(const QString& username, const QString& key) const {
  QMutexLocker lock(&m_mutex);
  return m_blobs.value(username + QLatin1Char('\n') + key);
}

void FakeAccountService::setBlob(const QString& username, const QString& key,
                                 const QByteArray& bytes) {
  QMutexLocker lock(&m_mutex);
  m_blobs.insert(username + QLatin1Char('\n') + key, bytes);
}

QStringList FakeAccountService::openSessions() const {
  QMutexLocker lock(&m_mutex);
  return m_sessions.keys();
}

// Under reg/reg.php only the liveness checks and serverURLs, an empty list, are answered. Any path
// other than ws/ws.php gets 404, and everything below runs under m_mutex.
FakeAccountService::Response FakeAccountService::demoAnswer(const Request& request) {
  const QVariantMap& p = request.parameters;
  const QString action = request.action;
  if (request.path.endsWith(QLatin1String("reg/reg.php"))) {
    if (action == QLatin1String("return_yes") || action == QLatin1String("is_reg_alive"))
      return Response::reply(QStringLiteral("yes"));
    if (action == QLatin1String("serverURLs")) return Response::json(QVariantList());
    return Response::withStatus(404);
  }
  if (!request.path.endsWith(QLatin1String("ws/ws.php"))) return Response::withStatus(404);

  QMutexLocker lock(&m_mutex);
  const QString session = p.value(QStringLiteral("session_uuid")).toString();
  const QString sessionUser = m_sessions.value(session);
  // The pointer points into m_accounts and stays valid only while the lock is held and no account
  // is added.
  auto accountNamed = [this](const QString& name) -> const DemoAccount* {
    for (const DemoAccount& account : m_accounts) {
      if (account.username == name) return &account;
    }
    return nullptr;
  };

  // A wrong name or password fails. An account with an SMS code first answers "2-step login" with
  // its phone number, then fails on a wrong code. Success opens a new "session-N" id.
  if (action == QLatin1String("login")) {
    const DemoAccount* account = accountNamed(p.value(QStringLiteral("username")).toString());
    if (!account || account->password != p.value(QStringLiteral("password")).toString()) {
      return Response::json(
          QVariantMap{{"login", "failed"}, {"error", "wrong user name or password"}});
    }
    if (!account->smsCode.isEmpty()) {
      if (!p.contains(QStringLiteral("code")))
        return Response::json(
            QVariantMap{{"login", "2-step login"}, {"login_phone_number", account->phoneNumber}});
      if (p.value(QStringLiteral("code")).toString() != account->smsCode)
        return Response::json(QVariantMap{{"login", "failed"}});
    }
    const QString id = QStringLiteral("session-%1").arg(++m_sessionCounter);
    m_sessions.insert(id, account->username);
    return Response::json(QVariantMap{{"login", "success"},
                                      {"session_uuid", id},
                                      {"user", QVariantMap{{"name", account->fullName}}}});
  }
  // check_session and logout need no valid session, and logging out an unknown session still
  // answers "yes".
  if (action == QLatin1String("check_session"))
    return Response::reply(sessionUser.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"));
  if (action == QLatin1String("logout")) {
    m_sessions.remove(session);
    return Response::reply(QStringLiteral("yes"));
  }
  // Every action below requires the session to belong to a user.
  if (sessionUser.isEmpty()) return Response::json(QVariantMap{{"error", "invalid session"}});
  const DemoAccount* account = accountNamed(sessionUser);
  // The key is built from the session's user rather than any name in the request, so each session
  // reaches only its own user's blobs.
  const QString blobKey =
      sessionUser + QLatin1Char('\n') + p.value(QStringLiteral("blob_key")).toString();
  if (action == QLatin1String("get_subscriptions"))
    return Response::json(account ? account->subscriptions : QVariantList());
  if (action == QLatin1String("blob_upload")) {
    // The raw request body replaces any earlier blob under that key.
    m_blobs.insert(blobKey, request.body);
    return Response::reply(QStringLiteral("yes"));
  }
  if (action == QLatin1String("blob_upload_download_available"))
    return Response::reply(m_blobs.contains(blobKey) ? QStringLiteral("yes")
                                                     : QStringLiteral("no"));
  // A missing blob comes back as an empty body rather than an error.
  if (action == QLatin1String("blob_download")) return Response::raw(m_blobs.value(blobKey));
  // Tokens share the session counter, so token and session numbers interleave.
  if (action.endsWith(QLatin1String("_ftoken")))
    return Response::json(
        QVariantMap{{"ftoken", QStringLiteral("ftoken-%1").arg(++m_sessionCounter)}});
  return Response::withStatus(404);
}

}  // namespace quillon::testing
