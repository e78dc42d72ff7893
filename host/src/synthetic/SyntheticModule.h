#pragma once
// The synthetic studies' part of the DICOM module's table (DicomModules.h): the writers behind
// SyntheticStudyGenerator, in libcorviahost_dicom.so.

#include <QString>
#include <QStringList>

#include "host/SyntheticStudyGenerator.h"

namespace hostmodules {

struct SyntheticWriters {
  QStringList (*write)(const QString& outDir, const SyntheticStudyGenerator::Options& options,
                       QString* error);
  QStringList (*writeSpine)(const QString& outDir, QString* error);
  QStringList (*writeCTA)(const QString& outDir, const SyntheticStudyGenerator::CTAOptions& options,
                          QString* error);
};

}  // namespace hostmodules
