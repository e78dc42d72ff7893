#pragma once
// The synthetic studies' writers in the DICOM module, one per entry of their table
// (SyntheticModule.h); each behaves as the SyntheticStudyGenerator function it stands behind.

#include <QString>
#include <QStringList>

#include "host/SyntheticStudyGenerator.h"

namespace corviadicom {

QStringList writeSyntheticStudies(const QString& outDir,
                                  const SyntheticStudyGenerator::Options& options, QString* error);
QStringList writeSyntheticSpine(const QString& outDir, QString* error);
QStringList writeSyntheticCTA(const QString& outDir,
                              const SyntheticStudyGenerator::CTAOptions& options, QString* error);

}  // namespace corviadicom
