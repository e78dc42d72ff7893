#pragma once
// The principal class of the framework's test plug-in (built twice, as CorviaFwTestA and
// CorviaFwTestB, with identical class names).

#include "TSTStructuredReportFramework.h"

class TSTPlugin : public TSTStructuredReportPlugin {
  Q_OBJECT
 public:
  long filterImage(const QString& menuName) override;
};
