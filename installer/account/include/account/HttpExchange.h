#pragma once
// One synchronous HTTP/1.1 exchange on the calling thread, as every request of the account
// client is made: a connection of its own (a TCP or TLS socket of this thread, closed when the
// exchange ends), a local event loop that leaves user input alone, and a timer for the
// time-out.
//
// What every exchange gets: Qt's certificate checks (plus the context's extra trusted
// certificates), https only except plain http to this machine (127.0.0.1, ::1, localhost), no
// redirects followed, no cache, no cookies, no proxy other than the application's, and caps on
// the reply's headers and on its body. A refused address, or a header holding a line break,
// is an error without any network traffic.
//
// Bounds that hold whatever the server does: the socket reads at most a small buffer ahead of
// the exchange, and every byte is counted against the caps as it arrives; the time-out is one
// deadline for the whole exchange (however slowly or endlessly the reply arrives). An exchange
// that passes a cap or its deadline, or is stopped, drops its connection at once: nothing
// reads on behind it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

namespace quillon {

class AccountContext;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;             // sent with POST
  double timeOutSeconds = 10;  // for the whole exchange, from the request to the body's end
  qint64 maxBodyBytes = 4 * 1024 * 1024;
  qint64 maxHeaderBytes = 64 * 1024;  // the status line and all header lines together
};

struct HttpResult {
  QUrl url;
  int status = 0;       // 0 when no response arrived
  bool failed = false;  // transport error, time-out, refused address or too long a body
  // The body passed maxBodyBytes: the service answered, with more than the client takes. Asking
  // again would only send the request (and whatever secret it carries) once more.
  bool tooLarge = false;
  QString errorText;    // why it failed, without the address's query
  int errorCode = 0;    // QNetworkReply::NetworkError, or -1 for a refused address
  QString errorDomain;  // "QNetworkReply" when there is an error
  QByteArray body;
  QByteArray contentType;
  QByteArray lastModified;

  bool succeeded() const { return !failed && status == 200; }
};

// True for https addresses with a host, and for http to this machine.
bool isPermittedTransportUrl(const QUrl& url);
// True for http and https addresses with a host: what may be opened as a page.
bool isWebPageUrl(const QUrl& url);
// The address as logs and messages show it: scheme, host, port and path, never the query,
// the fragment or user information.
QString redactedUrl(const QUrl& url);

HttpResult httpExchange(const AccountContext& context, const HttpRequest& request);

// Bounds the exchanges that the calling thread makes while it lives: one deadline for an
// operation made of several exchanges (a sign-in), and a flag that stops them at once (the
// user's Cancel, set from the thread's own event loop). Scopes nest: the earliest deadline
// holds and any flag stops. An exchange begun after the deadline or the stop sends nothing.
// While a scope that takes user input is open, the wait of an exchange lets the user's input
// through, so that the Cancel button can be pressed; otherwise input waits until the exchange
// has ended.
class ExchangeScope {
 public:
  using StopFlag = std::shared_ptr<std::atomic<bool>>;

  explicit ExchangeScope(double seconds, StopFlag stop = {}, bool takesUserInput = false);
  ~ExchangeScope();
  ExchangeScope(const ExchangeScope&) = delete;
  ExchangeScope& operator=(const ExchangeScope&) = delete;

  // Time spent while one lives (a prompt waiting for the user) does not count against the
  // deadlines of the thread's scopes.
  class Pause {
   public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    qint64 m_started;
  };

  // Of the calling thread's open scopes: whether a stop flag is set; the milliseconds left
  // (-1 without any scope, 0 once a deadline has passed); whether user input is taken.
  static bool stopped();
  static qint64 remainingMs();
  static bool takesUserInput();

 private:
  QDeadlineTimer m_deadline;
  StopFlag m_stop;
  bool m_takesUserInput;
  ExchangeScope* m_outer;
};

// The platform's short text for an HTTP status ("not found"), "server error" or "client
// error" for others.
QString localizedStringForStatusCode(int status);

}  // namespace quillon
