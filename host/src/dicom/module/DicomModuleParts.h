#pragma once
// The DICOM module's functions (libcorviahost_dicom.so), one per entry of its table
// (DicomModules.h); each behaves as the host library's public function it stands behind.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "DicomModules.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomStructureCheck.h"
#include "host/SyntheticStudyGenerator.h"

namespace corviadicom {

bool readHeaderFile(const QString& path, DicomHeaderFields* out, QString* error, bool* incomplete,
                    QByteArray* contents);
bool readHeaderBuffer(const QByteArray& bytes, DicomHeaderFields* out, QString* error);
DicomStructureCheck::Result checkFile(const QString& path,
                                      int maxDepth = DicomStructureCheck::kMaxSequenceDepth);
DicomStructureCheck::Result checkBytes(const char* data, quint64 size,
                                       int maxDepth = DicomStructureCheck::kMaxSequenceDepth);
std::vector<std::unique_ptr<DCMPix>> loadPixels(const QString& path, QString* error);
QString writeSecondaryCapture(const hostmodules::SecondaryCapture& capture,
                              const QString& requestedPath);
bool writeEncapsulatedPdf(const QString& pdfPath, const QString& dicomPath,
                          const QString& referencePath, const DicomStudy* study,
                          QString* writtenPath);
bool readSRPayload(const QString& path, QByteArray* payload, int* further, QString* why);
bool writeSRDocument(const hostmodules::SRDocument& document, const QString& path,
                     QString* seriesInstanceUID, QString* sopInstanceUID, QString* error);
QStringList writeSyntheticStudies(const QString& outDir,
                                  const SyntheticStudyGenerator::Options& options, QString* error);
QStringList writeSyntheticSpine(const QString& outDir, QString* error);
QStringList writeSyntheticCTA(const QString& outDir,
                              const SyntheticStudyGenerator::CTAOptions& options, QString* error);

}  // namespace corviadicom
