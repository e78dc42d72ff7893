/*
 * Declares the functions that DicomModule.cpp puts, in this same order, into its constant module
 * table, whose address the exported entry point returns. Each signature here must match the type
 * of its field in that table, or the table's initializer fails to compile.
 */
#pragma once
// The DICOM module's functions (libcorviahost_dicom.so), one per entry of its table
// (DicomModules.h); each behaves as the host library's public function it stands behind.

#include <QByteArray>
#include <QString>
#include <vector>

#include "DicomModules.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomStructureCheck.h"

namespace corviadicom {

bool readHeaderFile(const QString& path, DicomHeaderFields* out, QString* error, bool* incomplete,
                    QByteArray* contents);
bool readHeaderBuffer(const QByteArray& bytes, DicomHeaderFields* out, QString* error);
// The default depth of 64 applies only to direct calls. A caller going through the table's
// function pointer must pass maxDepth itself, because default arguments are not part of a
// function's type.
DicomStructureCheck::Result checkFile(const QString& path,
                                      int maxDepth = DicomStructureCheck::kMaxSequenceDepth);
DicomStructureCheck::Result checkBytes(const char* data, quint64 size,
                                       int maxDepth = DicomStructureCheck::kMaxSequenceDepth);
std::vector<hostmodules::PixelFrame> loadPixels(const QString& path,
                                                const hostmodules::PixelSink& sink, QString* error,
                                                bool* readerFault);
QString writeSecondaryCapture(const hostmodules::SecondaryCapture& capture, const QString& path,
                              QString* error);
bool writeEncapsulatedPdf(const hostmodules::EncapsulatedPdf& pdf, QString* writtenPath);
bool readSRPayload(const QString& path, QByteArray* payload, int* further, QString* why);
bool writeSRDocument(const hostmodules::SRDocument& document, const QString& path,
                     QString* seriesInstanceUID, QString* sopInstanceUID, QString* error);

}  // namespace corviadicom
