#include "account/HttpExchange.h"

#include "account/AccountContext.h"

#include "foundation/Log.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QThreadStorage>
#include <QTimer>

namespace quillon {
namespace {

// How far the network thread may read ahead of the exchange.
constexpr qint64 kReadBufferBytes = 256 * 1024;

struct ThreadManager {
  QNetworkAccessManager manager;
  quint64 trustGeneration = 0;
};
QThreadStorage<ThreadManager*> g_managers;

// A connection keeps the trust it was opened with: when the trusted certificates change, the
// thread's open connections are dropped so the next exchange checks with the new ones.
QNetworkAccessManager& threadManager(quint64 trustGeneration) {
  if (!g_managers.hasLocalData()) {
    auto* entry = new ThreadManager;
    entry->manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    entry->trustGeneration = trustGeneration;
    g_managers.setLocalData(entry);
  }
  ThreadManager* entry = g_managers.localData();
  if (entry->trustGeneration != trustGeneration) {
    entry->manager.clearConnectionCache();
    entry->trustGeneration = trustGeneration;
  }
  return entry->manager;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

bool isPermittedTransportUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isWebPageUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

QString redactedUrl(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString(QUrl::FullyEncoded);
}

HttpResult httpExchange(const AccountContext& context, const HttpRequest& request) {
  HttpResult result;
  result.url = request.url;
  if (!isPermittedTransportUrl(request.url)) {
    result.failed = true;
    result.errorCode = -1;
    result.errorDomain = QStringLiteral("QNetworkReply");
    result.errorText = QStringLiteral("Refused address: %1").arg(redactedUrl(request.url));
    return result;
  }

  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                              QNetworkRequest::AlwaysNetwork);
  networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
  if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = context.extraCaCertificates();
    if (!extra.isEmpty()) tls.addCaCertificates(extra);
    networkRequest.setSslConfiguration(tls);
  }

  // One deadline for the whole exchange, however the reply arrives (trickled, chunked or
  // endless): the timer aborts the reply at the deadline, every arrival checks it too, and the
  // loop is left a second later whatever the reply does.
  const qint64 timeOutMs =
      qint64(qBound(1.0, request.timeOutSeconds * 1000.0, 2147483647.0 - 1000));
  const QDeadlineTimer deadline(timeOutMs);
  QNetworkAccessManager& manager = threadManager(AccountContext::trustGeneration());
  QNetworkReply* reply =
      request.method == "GET"
          ? manager.get(networkRequest)
          : manager.sendCustomRequest(networkRequest, request.method, request.body);
  // The network thread reads no further ahead than this: a server that sends faster than the
  // reply is read waits on its socket instead of filling memory.
  reply->setReadBufferSize(kReadBufferBytes);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QTimer lastResort;
  lastResort.setSingleShot(true);
  bool timedOut = false;
  bool tooLong = false;
  QByteArray body;
  auto stop = [&](bool* why) {
    *why = true;
    if (!reply->isFinished()) reply->abort();
    lastResort.start(1000);
  };
  // Takes what has arrived, at most one byte beyond the cap.
  auto take = [&] {
    while (!tooLong && !timedOut && reply->isOpen() && reply->bytesAvailable() > 0) {
      if (deadline.hasExpired()) return stop(&timedOut);
      const QByteArray part =
          reply->read(qMin<qint64>(kReadBufferBytes, request.maxBodyBytes + 1 - body.size()));
      if (part.isEmpty()) break;
      body += part;
      if (body.size() > request.maxBodyBytes) return stop(&tooLong);
    }
  };
  QObject::connect(&timer, &QTimer::timeout, reply, [&] { stop(&timedOut); });
  QObject::connect(&lastResort, &QTimer::timeout, &loop, [&] {
    n2::logLine(QStringLiteral("---- %1: the reply did not end after its abort")
                    .arg(redactedUrl(request.url)));
    loop.quit();
  });
  // The reply outlives this call until its deferred deletion: what it emits meanwhile must not
  // reach these locals.
  const QMetaObject::Connection arrivals =
      QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
  const QMetaObject::Connection ending =
      QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start(int(timeOutMs));
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  timer.stop();
  lastResort.stop();
  QObject::disconnect(arrivals);
  QObject::disconnect(ending);
  if (!tooLong && !timedOut) {
    take();
    if (!reply->isFinished()) stop(&timedOut);
  }

  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.contentType = reply->rawHeader("Content-Type");
  result.lastModified = reply->rawHeader("Last-Modified");
  const QNetworkReply::NetworkError error = reply->error();
  if (timedOut) {
    result.failed = true;
    result.errorCode = QNetworkReply::TimeoutError;
    result.errorText = QStringLiteral("The request timed out.");
  } else if (tooLong) {
    result.failed = true;
    result.errorCode = QNetworkReply::OperationCanceledError;
    result.errorText =
        QStringLiteral("The reply is longer than %1 bytes.").arg(request.maxBodyBytes);
  } else if (error != QNetworkReply::NoError && result.status == 0) {
    // An HTTP error status is an answer, not a transport error: it keeps its body.
    result.failed = true;
    result.errorCode = error;
    // Qt's texts may quote the address with its query: show it without.
    static const QRegularExpression addressWithQuery(QStringLiteral("\\S*\\?\\S*"));
    result.errorText = reply->errorString().replace(addressWithQuery, redactedUrl(request.url));
  }
  if (result.failed) {
    result.errorDomain = QStringLiteral("QNetworkReply");
    body.clear();
  }
  result.body = body;
  reply->deleteLater();
  return result;
}

QString localizedStringForStatusCode(int status) {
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
