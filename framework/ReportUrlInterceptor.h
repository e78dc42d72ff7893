#pragma once
// Keeps report pages local: a report is built from a template the user may edit and from values
// out of DICOM files, so nothing in it may make the page reach a remote address (tracking
// pixels, script or style from a server). Only file:, data:, blob: and about: requests pass.

#include <QWebEngineUrlRequestInterceptor>

#include "ReportFrameworkNamespace.h"

namespace CORVIA_FW_NS {

class ReportUrlInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  static bool isAllowed(const QUrl& url);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace CORVIA_FW_NS
