#pragma once
// A piece of HTML built by the plug-in's own code (data URIs of diagrams, CSS colours, class
// names, table rows it assembles), to be put into a report template as it stands.
//
// Plain QString values of a content dictionary are text: the template engine escapes them for
// HTML, because they hold what came from DICOM files or from the user (names, comments, the
// conclusion). Only values wrapped in ReportMarkup bypass that; never wrap text you did not build.

#include <QMetaType>
#include <QString>
#include <QVariant>

#include "ReportFrameworkNamespace.h"

namespace CORVIA_FW_NS {

struct ReportMarkup {
  QString html;

  // The value to store in a content dictionary.
  static QVariant value(const QString& html) { return QVariant::fromValue(ReportMarkup{html}); }
};

}  // namespace CORVIA_FW_NS

Q_DECLARE_METATYPE(CORVIA_FW_NS::ReportMarkup)
