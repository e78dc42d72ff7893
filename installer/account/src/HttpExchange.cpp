/*
 * Carries out one HTTP/1.1 request per call on a plain or TLS socket, run to its end inside a
 * local event loop on the calling thread. httpExchange first refuses a bad address, header or
 * method, a stopped scope or a spent deadline; it then builds an Exchange whose run() connects,
 * writes the request once the connection is up, and parses the reply incrementally through a phase
 * machine. Header bytes, chunk-size lines and the body are each held to a cap. Every path ends in
 * exactly one succeed() or fail(), which finishes the exchange. Thread-local ExchangeScopes stack
 * up, and together they supply a shared deadline, stop flags and whether user input may be
 * processed while waiting.
 */
#include "account/HttpExchange.h"

#include "account/AccountContext.h"

#include "foundation/Log.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace quillon {
namespace {

// How far the socket may read ahead of the exchange.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// The longest line giving a chunk's size.
constexpr qint64 kMaxChunkLineBytes = 1024;
// How often a stoppable exchange looks at its stop flag.
constexpr int kStopPollMs = 50;

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// This is the head of this thread's chain of scopes, linked outward through m_outer. Scopes push
// themselves when constructed and pop when destroyed, so they must end in reverse order on the
// thread that made them.
thread_local ExchangeScope* t_innermostScope = nullptr;

// One exchange: the request written once the connection is up, the reply read as it arrives
// against the caps, everything ended by one call to finish().
class Exchange {
 public:
  // The context and the request are held by reference and must outlive run().
  Exchange(const AccountContext& context, const HttpRequest& request, qint64 timeOutMs)
      : m_context(context), m_request(request), m_timeOutMs(timeOutMs) {}

  HttpResult run();

 private:
  // Phases advance StatusLine → Headers, and from there to Body, BodyToClose or ChunkSize →
  // ChunkData → ChunkEnd (repeating) → Trailers, ending in Done.
  enum class Phase {
    StatusLine,
    Headers,
    Body,
    BodyToClose,
    ChunkSize,
    ChunkData,
    ChunkEnd,
    Trailers,
    Done
  };

  QByteArray requestBytes() const;
  void sendRequest();
  void readArrivals();
  void parse();
  bool takeLine(qint64 cap, QByteArray* line);
  void endOfHead();
  void appendBody(const QByteArray& bytes);
  void connectionEnded();
  void socketError(QAbstractSocket::SocketError error);
  void succeed();
  void fail(int code, const QString& text);
  void failTooLarge();  // past the body cap: the service answered with more than is taken
  void finish();

  const AccountContext& m_context;
  const HttpRequest& m_request;
  qint64 m_timeOutMs;
  std::unique_ptr<QTcpSocket> m_socket;
  QEventLoop m_loop;
  // Set only by finish(). Every handler checks it, so signals that arrive after the end change
  // nothing.
  bool m_finished = false;
  HttpResult m_result;

  Phase m_phase = Phase::StatusLine;
  QByteArray m_pending;    // read, not yet parsed
  // Interim "1xx" heads are added here too, because endOfHead does not reset this count.
  qint64 m_headBytes = 0;  // of the status line, the headers and the trailers
  qint64 m_left = 0;       // of the body (Content-Length) or of the current chunk
  QByteArray m_transferEncoding;
  QByteArray m_contentLength;
  QByteArray m_body;
  qint64 m_received = 0;  // every byte of the reply read so far
};

HttpResult Exchange::run() {
  m_result.url = m_request.url;
  const QUrl& url = m_request.url;
  const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  // TLS keeps the default trust store, adds the context's extra CAs and requires peer
  // verification. The request goes out on `encrypted` for TLS and on `connected` for plain TCP.
  if (tls) {
    auto* socket = new QSslSocket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = m_context.extraCaCertificates();
    if (!extra.isEmpty()) configuration.addCaCertificates(extra);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(configuration);
    QObject::connect(socket, &QSslSocket::encrypted, &m_loop, [this] { sendRequest(); });
    m_socket.reset(socket);
  } else {
    m_socket = std::make_unique<QTcpSocket>();
    QObject::connect(m_socket.get(), &QTcpSocket::connected, &m_loop, [this] { sendRequest(); });
  }
  // The socket reads no further ahead than this: a server that sends faster than the reply is
  // read waits on its own socket instead of filling memory.
  m_socket->setReadBufferSize(kReadBufferBytes);
  QObject::connect(m_socket.get(), &QTcpSocket::readyRead, &m_loop, [this] { readArrivals(); });
  QObject::connect(m_socket.get(), &QTcpSocket::disconnected, &m_loop,
                   [this] { connectionEnded(); });
  QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, &m_loop,
                   [this](QAbstractSocket::SocketError error) { socketError(error); });

  // One deadline for the whole exchange, however the reply arrives (trickled, chunked or
  // endless).
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &m_loop, [this] {
    fail(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
  });
  QTimer stopPoll;
  QObject::connect(&stopPoll, &QTimer::timeout, &m_loop, [this] {
    if (ExchangeScope::stopped())
      fail(QNetworkReply::OperationCanceledError, QStringLiteral("The request was stopped."));
  });

  const quint16 port = quint16(url.port(tls ? 443 : 80));
  deadline.start(int(m_timeOutMs));
  // Polling is only needed when this thread has a scope, because stopped() can only be true when
  // one exists.
  if (t_innermostScope) stopPoll.start(kStopPollMs);
  if (tls) {
    static_cast<QSslSocket*>(m_socket.get())->connectToHostEncrypted(url.host(), port);
  } else {
    m_socket->connectToHost(url.host(), port);
  }
  // Connecting can fail and call finish() before the loop starts, and QEventLoop::exec discards a
  // quit() that came earlier. Without this check the loop would then wait for the deadline.
  if (!m_finished)
    m_loop.exec(ExchangeScope::takesUserInput() ? QEventLoop::AllEvents
                                                : QEventLoop::ExcludeUserInputEvents);
  deadline.stop();
  stopPoll.stop();
  // Disconnecting first ensures the signals raised by abort() reach no handler of this exchange.
  QObject::disconnect(m_socket.get(), nullptr, &m_loop, nullptr);
  m_socket->abort();
  if (m_result.failed) {
    m_result.errorDomain = QStringLiteral("QNetworkReply");
    // A failed result never carries a partly read body.
    m_result.body.clear();
  }
  return m_result;
}

QByteArray Exchange::requestBytes() const {
  const QUrl& url = m_request.url;
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  // An empty path is sent as "/". IPv6 hosts are bracketed, and the port is added to Host only
  // when the URL names one.
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port() >= 0) host += ':' + QByteArray::number(url.port());

  QByteArray head =
      m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
  bool hasLength = false;
  for (const auto& [name, value] : m_request.headers) {
    if (name.compare("Host", Qt::CaseInsensitive) == 0 ||
        name.compare("Connection", Qt::CaseInsensitive) == 0)
      continue;
    hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    head += name + ": " + value + "\r\n";
  }
  // A Content-Length is added when none was given and the method is not GET or a body exists. A
  // POST with an empty body, for example, sends "Content-Length: 0".
  if (!hasLength && (m_request.method != "GET" || !m_request.body.isEmpty()))
    head += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
  return head + "\r\n" + (m_request.method == "GET" ? QByteArray() : m_request.body);
}

void Exchange::sendRequest() {
  if (m_finished) return;
  m_socket->write(requestBytes());
}

void Exchange::readArrivals() {
  while (!m_finished && m_socket->bytesAvailable() > 0) {
    // The method reads at most one read-buffer's worth at a time. m_received counts every byte for
    // the timeout log, and each part is parsed as it comes.
    const QByteArray part = m_socket->read(kReadBufferBytes);
    if (part.isEmpty()) break;
    m_received += part.size();
    m_pending += part;
    parse();
  }
}

// Takes one line (without its line break) from what has arrived; false when none is complete
// yet. Every head line counts against the header cap, a chunk's size line against its own.
bool Exchange::takeLine(qint64 cap, QByteArray* line) {
  const bool head =
      m_phase == Phase::StatusLine || m_phase == Phase::Headers || m_phase == Phase::Trailers;
  const qsizetype end = m_pending.indexOf('\n');
  const qint64 length = end < 0 ? m_pending.size() : end + 1;
  // The cap is checked before a line is complete, so an over-long line fails without waiting for
  // its line break. For example, with a cap of 8192 and 8000 head bytes counted, 300 pending bytes
  // without '\n' fail at once. Chunk lines are capped each on their own and not added up.
  if ((head ? m_headBytes : 0) + length > cap) {
    if (head) {
      fail(QNetworkReply::ProtocolFailure,
           QStringLiteral("The reply's headers are longer than %1 bytes.")
               .arg(m_request.maxHeaderBytes));
    } else {
      fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's chunks are damaged."));
    }
    return false;
  }
  if (end < 0) return false;
  if (head) m_headBytes += length;
  *line = m_pending.left(end);
  m_pending.remove(0, end + 1);
  // Stripping the carriage return lets lines end in either CRLF or a bare LF.
  if (line->endsWith('\r')) line->chop(1);
  return true;
}

void Exchange::parse() {
  QByteArray line;
  while (!m_finished) {
    switch (m_phase) {
      case Phase::StatusLine: {
        if (!takeLine(m_request.maxHeaderBytes, &line)) return;
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> words = line.split(' ');
        bool number = false;
        const int status = words.value(1).toInt(&number);
        // A valid status line starts with "HTTP/1." and has a second word of exactly three digits,
        // at least 100. "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1 2000" is refused.
        if (!line.startsWith("HTTP/1.") || words.value(1).size() != 3 || !number || status < 100)
          return fail(QNetworkReply::ProtocolFailure,
                      QStringLiteral("The reply is not an HTTP reply."));
        m_result.status = status;
        m_phase = Phase::Headers;
        break;
      }
      case Phase::Headers: {
        if (!takeLine(m_request.maxHeaderBytes, &line)) return;
        if (line.isEmpty()) {
          endOfHead();
          break;
        }
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one that starts with a colon, is skipped.
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // The first Content-Type and Last-Modified are kept and a later Transfer-Encoding replaces
        // an earlier one. Repeated Content-Length values must be identical.
        if (name == "content-type" && m_result.contentType.isEmpty()) m_result.contentType = value;
        if (name == "last-modified" && m_result.lastModified.isEmpty())
          m_result.lastModified = value;
        if (name == "transfer-encoding") m_transferEncoding = value.toLower();
        if (name == "content-length") {
          if (!m_contentLength.isEmpty() && m_contentLength != value)
            return fail(QNetworkReply::ProtocolFailure,
                        QStringLiteral("The reply gives two lengths."));
          m_contentLength = value;
        }
        break;
      }
      case Phase::Body: {
        const qint64 take = qMin<qint64>(m_left, m_pending.size());
        appendBody(m_pending.left(take));
        m_pending.remove(0, take);
        m_left -= take;
        if (m_finished) return;
        // Bytes past the declared length are left unread in m_pending.
        if (m_left == 0) return succeed();
        return;
      }
      case Phase::BodyToClose:
        // Everything up to the close is body; success comes from connectionEnded().
        appendBody(m_pending);
        m_pending.clear();
        return;
      case Phase::ChunkSize: {
        if (!takeLine(kMaxChunkLineBytes, &line)) return;
        // The hex size is read up to any ";" extension. More than 15 digits is refused, which
        // keeps the value inside qint64. A size of 0 moves on to the trailers.
        const QByteArray digits = line.split(';').value(0).trimmed();
        bool number = false;
        const qint64 size = digits.toLongLong(&number, 16);
        if (!number || size < 0 || digits.size() > 15)
          return fail(QNetworkReply::ProtocolFailure,
                      QStringLiteral("The reply's chunks are damaged."));
        m_left = size;
        m_phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
        break;
      }
      case Phase::ChunkData: {
        const qint64 take = qMin<qint64>(m_left, m_pending.size());
        appendBody(m_pending.left(take));
        m_pending.remove(0, take);
        m_left -= take;
        if (m_finished || m_left > 0) return;
        m_phase = Phase::ChunkEnd;
        break;
      }
      case Phase::ChunkEnd:
        if (!takeLine(kMaxChunkLineBytes, &line)) return;
        // The line break after a chunk's data must form an empty line.
        if (!line.isEmpty())
          return fail(QNetworkReply::ProtocolFailure,
                      QStringLiteral("The reply's chunks are damaged."));
        m_phase = Phase::ChunkSize;
        break;
      case Phase::Trailers:
        if (!takeLine(m_request.maxHeaderBytes, &line)) return;
        // Trailer lines are counted against the header cap but otherwise ignored; an empty line
        // ends the reply.
        if (line.isEmpty()) return succeed();
        break;
      case Phase::Done:
        return;
    }
  }
}

void Exchange::endOfHead() {
  const int status = m_result.status;
  // An interim answer ("100 Continue"): the real one follows.
  if (status < 200 && status != 101) {
    m_phase = Phase::StatusLine;
    m_result.status = 0;
    m_result.contentType.clear();
    m_result.lastModified.clear();
    m_transferEncoding.clear();
    m_contentLength.clear();
    return;
  }
  // A HEAD request and statuses 101, 204 and 304 carry no body, so they succeed at once.
  if (m_request.method == "HEAD" || status == 204 || status == 304 || status == 101)
    return succeed();
  // Chunking takes precedence over Content-Length.
  if (m_transferEncoding.contains("chunked")) {
    m_phase = Phase::ChunkSize;
    return;
  }
  if (!m_contentLength.isEmpty()) {
    bool number = false;
    const qint64 length = m_contentLength.toLongLong(&number);
    if (!number || length < 0)
      return fail(QNetworkReply::ProtocolFailure, QStringLiteral("The reply's length is damaged."));
    // A declared length above the cap fails before any body byte is read. A length of 0 succeeds
    // at once.
    if (length > m_request.maxBodyBytes) return failTooLarge();
    m_left = length;
    m_phase = Phase::Body;
    if (length == 0) succeed();
    return;
  }
  m_phase = Phase::BodyToClose;
}

void Exchange::appendBody(const QByteArray& bytes) {
  // The cap covers the whole body. For example, with a cap of 1000, 900 bytes held and 200 more
  // arriving, the reply fails and none of the 200 is kept.
  if (m_body.size() + bytes.size() > m_request.maxBodyBytes) return failTooLarge();
  m_body += bytes;
}

void Exchange::failTooLarge() {
  m_result.tooLarge = true;
  fail(QNetworkReply::OperationCanceledError,
       QStringLiteral("The reply is longer than %1 bytes.").arg(m_request.maxBodyBytes));
}

void Exchange::connectionEnded() {
  if (m_finished) return;
  // Bytes still waiting in the socket are parsed first, because they may complete the reply.
  readArrivals();
  if (m_finished) return;
  if (m_phase == Phase::BodyToClose) return succeed();
  fail(QNetworkReply::RemoteHostClosedError,
       m_result.status == 0 ? QStringLiteral("Connection closed")
                            : QStringLiteral("Connection closed before the reply's end"));
}

void Exchange::socketError(QAbstractSocket::SocketError error) {
  if (m_finished) return;
  switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
      // A remote close is handled like the end of the connection, so a body read until close can
      // still succeed.
      return connectionEnded();
    case QAbstractSocket::ConnectionRefusedError:
      return fail(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
    case QAbstractSocket::HostNotFoundError:
      return fail(QNetworkReply::HostNotFoundError,
                  QStringLiteral("Host %1 not found").arg(m_request.url.host()));
    case QAbstractSocket::SocketTimeoutError:
      return fail(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
    case QAbstractSocket::SslHandshakeFailedError: {
      QString why = m_socket->errorString();
      if (auto* tls = qobject_cast<QSslSocket*>(m_socket.get())) {
        QStringList texts;
        // The handshake's own errors are joined with commas when there are any; otherwise the
        // socket's error text is used.
        for (const QSslError& e : tls->sslHandshakeErrors()) texts << e.errorString();
        if (!texts.isEmpty()) why = texts.join(QStringLiteral(", "));
      }
      return fail(QNetworkReply::SslHandshakeFailedError,
                  QStringLiteral("SSL handshake failed: %1").arg(why));
    }
    default:
      return fail(QNetworkReply::UnknownNetworkError, m_socket->errorString());
  }
}

void Exchange::succeed() {
  if (m_finished) return;
  m_phase = Phase::Done;
  m_result.body = m_body;
  finish();
}

void Exchange::fail(int code, const QString& text) {
  if (m_finished) return;
  // A reply that stalls ends like any failed exchange for the user: the log tells it apart.
  if (code == QNetworkReply::TimeoutError) {
    // The log shows the address without its query, the limit in seconds with one decimal and the
    // bytes read. For example, 30000 ms is written as "30.0 s".
    n2::logLine(QStringLiteral("***** %1 timed out after %2 s, %3 bytes of its reply read")
                    .arg(redactedUrl(m_request.url))
                    .arg(double(m_timeOutMs) / 1000.0, 0, 'f', 1)
                    .arg(m_received));
  }
  m_result.failed = true;
  m_result.errorCode = code;
  m_result.errorText = text;
  finish();
}

// Ends the exchange and drops its connection at once.
void Exchange::finish() {
  m_finished = true;
  m_phase = Phase::Done;
  // Aborting drops the connection at once, and quitting ends the loop in run().
  m_socket->abort();
  m_loop.quit();
}

bool headerIsSafe(const QByteArray& text) {
  // Refusing CR, LF and NUL means a name or value cannot end its header line and start another.
  return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

}  // namespace

// ---- Scopes

ExchangeScope::ExchangeScope(double seconds, StopFlag stop, bool takesUserInput)
    : m_deadline(qint64(qBound(0.0, seconds * 1000.0, 1e15)), Qt::PreciseTimer),
      m_stop(std::move(stop)),
      m_takesUserInput(takesUserInput),
      m_outer(t_innermostScope) {
  // The new scope becomes this thread's innermost, with the previous one as its outer. The
  // deadline was clamped to 0 ms or more, so a negative time is already spent.
  t_innermostScope = this;
}

ExchangeScope::~ExchangeScope() {
  t_innermostScope = m_outer;
}

// The start is recorded in milliseconds since the deadline clock's epoch.
ExchangeScope::Pause::Pause() : m_started(QDeadlineTimer::current().deadline()) {}

ExchangeScope::Pause::~Pause() {
  const qint64 paused = QDeadlineTimer::current().deadline() - m_started;
  // Each finite deadline on the chain is pushed back by the pause. A scope with 10 s left keeps 10
  // s after a 4 s pause.
  for (ExchangeScope* s = t_innermostScope; s; s = s->m_outer) {
    if (!s->m_deadline.isForever()) s->m_deadline += paused;
  }
}

bool ExchangeScope::stopped() {
  for (const ExchangeScope* s = t_innermostScope; s; s = s->m_outer) {
    // The exchange counts as stopped if any scope on the chain has a raised flag.
    if (s->m_stop && s->m_stop->load()) return true;
  }
  return false;
}

qint64 ExchangeScope::remainingMs() {
  qint64 left = -1;
  // The result is the smallest remaining time among finite scopes, or -1 when there is none. An
  // outer scope with 5000 ms left and an inner one with 8000 ms give 5000.
  for (const ExchangeScope* s = t_innermostScope; s; s = s->m_outer) {
    if (s->m_deadline.isForever()) continue;
    const qint64 here = s->m_deadline.remainingTime();
    left = left < 0 ? here : qMin(left, here);
  }
  return left;
}

bool ExchangeScope::takesUserInput() {
  for (const ExchangeScope* s = t_innermostScope; s; s = s->m_outer) {
    // User input is allowed when any scope on the chain allows it.
    if (s->m_takesUserInput) return true;
  }
  return false;
}

// ---- Addresses

bool isPermittedTransportUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  // Plain http is limited to loopback hosts.
  return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isWebPageUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  // Unlike transport URLs, any host is accepted for both schemes.
  return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

QString redactedUrl(const QUrl& url) {
  // Dropping the query, fragment and user info keeps those parts out of logs and error texts.
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString(QUrl::FullyEncoded);
}

// ---- The exchange

HttpResult httpExchange(const AccountContext& context, const HttpRequest& request) {
  HttpResult result;
  result.url = request.url;
  // A refused result is built without connecting and carries the same error domain as a failure
  // inside run().
  auto refused = [&](int code, const QString& text) {
    result.failed = true;
    result.errorCode = code;
    result.errorDomain = QStringLiteral("QNetworkReply");
    result.errorText = text;
    return result;
  };
  if (!isPermittedTransportUrl(request.url))
    return refused(-1, QStringLiteral("Refused address: %1").arg(redactedUrl(request.url)));
  for (const auto& [name, value] : request.headers) {
    if (name.isEmpty() || name.contains(':') || !headerIsSafe(name) || !headerIsSafe(value))
      return refused(QNetworkReply::ProtocolInvalidOperationError,
                     QStringLiteral("A request header holds a line break."));
  }
  if (!headerIsSafe(request.method) || request.method.contains(' '))
    return refused(QNetworkReply::ProtocolInvalidOperationError,
                   QStringLiteral("The request's method is not acceptable."));
  if (ExchangeScope::stopped())
    return refused(QNetworkReply::OperationCanceledError,
                   QStringLiteral("The request was stopped."));
  // The timeout is clamped between 1 ms and just under the int range that QTimer takes, so 30 s
  // gives 30000. A scope's remaining time then lowers it, a spent scope (0) refuses the request,
  // and -1 leaves it as it is.
  qint64 timeOutMs = qint64(qBound(1.0, request.timeOutSeconds * 1000.0, 2147483647.0 - 1000));
  const qint64 left = ExchangeScope::remainingMs();
  if (left == 0)
    return refused(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
  if (left > 0) timeOutMs = qMin(timeOutMs, left);
  Exchange exchange(context, request, timeOutMs);
  return exchange.run();
}

QString localizedStringForStatusCode(int status) {
  // Known codes get their own English text. Any other code is named by its class, so 418 gives
  // "client error" and 99 gives "informational".
  switch (status) {
    case 200:
      return QStringLiteral("no error");
    case 301:
      return QStringLiteral("moved permanently");
    case 302:
      return QStringLiteral("found");
    case 304:
      return QStringLiteral("not modified");
    case 400:
      return QStringLiteral("bad request");
    case 401:
      return QStringLiteral("unauthorized");
    case 403:
      return QStringLiteral("forbidden");
    case 404:
      return QStringLiteral("not found");
    case 405:
      return QStringLiteral("method not allowed");
    case 408:
      return QStringLiteral("request timed out");
    case 409:
      return QStringLiteral("conflict");
    case 410:
      return QStringLiteral("no longer exists");
    case 413:
      return QStringLiteral("request too large");
    case 429:
      return QStringLiteral("too many requests");
    case 500:
      return QStringLiteral("internal server error");
    case 501:
      return QStringLiteral("unimplemented");
    case 502:
      return QStringLiteral("bad gateway");
    case 503:
      return QStringLiteral("service unavailable");
    case 504:
      return QStringLiteral("gateway timed out");
    default:
      break;
  }
  if (status >= 500) return QStringLiteral("server error");
  if (status >= 400) return QStringLiteral("client error");
  if (status >= 300) return QStringLiteral("redirected");
  if (status >= 200) return QStringLiteral("success");
  return QStringLiteral("informational");
}

}  // namespace quillon
