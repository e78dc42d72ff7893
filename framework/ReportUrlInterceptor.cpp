/*
 * Blocks every web-engine request whose scheme is not file, data, blob or about, and logs the
 * blocked address. isAllowed is static so the check can be tested on its own.
 */
#include "ReportUrlInterceptor.h"

#include <QUrl>

#include "foundation/Log.h"

namespace CORVIA_FW_NS {

bool ReportUrlInterceptor::isAllowed(const QUrl& url) {
  // Lower-casing lets "FILE:" pass. An empty scheme is blocked.
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("file") || scheme == QLatin1String("data") ||
         scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

void ReportUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (isAllowed(info.requestUrl())) return;
  info.block(true);
  // User info is removed from the logged address.
  N2LogError(QStringLiteral("report page may not load %1")
                 .arg(info.requestUrl().toDisplayString(QUrl::RemoveUserInfo)));
}

}  // namespace CORVIA_FW_NS

#include "moc_ReportUrlInterceptor.cpp"
