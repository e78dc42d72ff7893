#pragma once
// The synthetic studies' writers behind SyntheticStudyGenerator: a table of their own in the
// DICOM module (libcorviahost_dicom.so, DicomModules.h), under the entry below, opened once the
// DICOM module itself is.

#include <QString>
#include <QStringList>

#include "host/SyntheticStudyGenerator.h"

namespace hostmodules {

constexpr int kSyntheticWritersVersion = 2;
struct SyntheticWriters {
  int version;  // kSyntheticWritersVersion
  QStringList (*write)(const QString& outDir, const SyntheticStudyGenerator::Options& options,
                       QString* error);
  QStringList (*writeSpine)(const QString& outDir, QString* error);
  QStringList (*writeCTA)(const QString& outDir, const SyntheticStudyGenerator::CTAOptions& options,
                          QString* error);
};

}  // namespace hostmodules

#define CORVIAHOST_SYNTHETIC_WRITERS_ENTRY corviahost_synthetic_writers
