// Fuzzes the header reader that every file arriving in the incoming folder goes through.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "host/DicomHeaderReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  DicomHeaderFields fields;
  QString error;
  if (DicomHeaderReader::readBuffer(bytes, &fields, &error)) {
    // Touch what the index would use.
    volatile qsizetype n =
        fields.sopInstanceUID.size() + fields.patientName.size() + fields.studyDescription.size();
    (void)n;
  }
  return 0;
}
