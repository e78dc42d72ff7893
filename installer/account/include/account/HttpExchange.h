#pragma once
// One synchronous HTTP exchange on the calling thread, as every request of the account client
// is made: a network access manager per thread, a local event loop that leaves user input
// alone, and a timer for the time-out.
//
// What every exchange gets: Qt's certificate checks (plus the context's extra trusted
// certificates), https only except plain http to this machine (127.0.0.1, ::1, localhost), no
// redirects followed, no cache, no cookies stored or sent on their own, and a cap on the reply
// body. A refused address is an error without any network traffic.
//
// Bounds that hold whatever the server does: the network thread reads at most a small buffer
// ahead of the exchange, each arrival is counted against the cap and the exchange is aborted
// as soon as the body passes it; the time-out is one deadline for the whole exchange (however
// slowly or endlessly the reply arrives), and the call returns at the latest one second after
// it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace quillon {

class AccountContext;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;             // sent with POST
  double timeOutSeconds = 10;  // for the whole exchange, from the request to the body's end
  qint64 maxBodyBytes = 4 * 1024 * 1024;
};

struct HttpResult {
  QUrl url;
  int status = 0;       // 0 when no response arrived
  bool failed = false;  // transport error, time-out, refused address or too long a body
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

// The platform's short text for an HTTP status ("not found"), "server error" or "client
// error" for others.
QString localizedStringForStatusCode(int status);

}  // namespace quillon
