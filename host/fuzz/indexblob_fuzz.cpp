// Fuzzes the decoder of the kept index's header blobs, which reads rows of a file that may be
// damaged or written by another program. The input is cut into blobs (a two-byte big-endian
// length before each); they are decoded one after another by one decoder, as the rows of an
// index are, and each again by a fresh decoder: the two must agree, so a value taken over from
// the previous row is never one that row's bytes did not hold.
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DicomIndexStore.h"

namespace {

bool same(const DicomHeaderFields& a, const DicomHeaderFields& b) {
  return a.hasPreamble == b.hasPreamble && a.sopClassUID == b.sopClassUID &&
         a.sopInstanceUID == b.sopInstanceUID && a.modality == b.modality &&
         a.patientName == b.patientName && a.patientID == b.patientID &&
         a.patientSex == b.patientSex && a.patientBirthDate == b.patientBirthDate &&
         a.studyInstanceUID == b.studyInstanceUID && a.studyID == b.studyID &&
         a.studyDescription == b.studyDescription && a.accessionNumber == b.accessionNumber &&
         a.referringPhysician == b.referringPhysician &&
         a.performingPhysician == b.performingPhysician && a.institutionName == b.institutionName &&
         a.studyDate == b.studyDate && a.seriesInstanceUID == b.seriesInstanceUID &&
         a.seriesDescription == b.seriesDescription && a.seriesNumber == b.seriesNumber &&
         a.seriesDate == b.seriesDate && a.instanceNumber == b.instanceNumber &&
         a.instanceDate == b.instanceDate && a.numberOfFrames == b.numberOfFrames &&
         a.rows == b.rows && a.columns == b.columns && a.hasSliceLocation == b.hasSliceLocation &&
         a.instanceTimeReading == b.instanceTimeReading &&
         a.unreadableOffset == b.unreadableOffset && a.patientNameBytes == b.patientNameBytes &&
         a.patientNameBytes.isNull() == b.patientNameBytes.isNull() &&
         a.specificCharacterSet == b.specificCharacterSet &&
         a.unreadableMoment == b.unreadableMoment &&
         (a.sliceLocation == b.sliceLocation ||
          (a.sliceLocation != a.sliceLocation && b.sliceLocation != b.sliceLocation));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DicomIndexStore::Decoder rows;
  size_t at = 0;
  while (size - at >= 2) {
    const size_t length = std::min<size_t>((size_t(data[at]) << 8) | data[at + 1], size - at - 2);
    at += 2;
    // Each blob in a buffer of its own, freed after it is decoded, as a query's row buffer is
    // overwritten by the next row.
    char* blob = static_cast<char*>(std::malloc(length ? length : 1));
    std::memcpy(blob, data + at, length);
    at += length;
    DicomHeaderFields shared, fresh;
    const bool sharedOk = rows.decode(blob, length, &shared);
    const bool freshOk =
        DicomIndexStore::decodeHeader(QByteArray::fromRawData(blob, qsizetype(length)), &fresh);
    std::free(blob);
    if (sharedOk != freshOk || (sharedOk && !same(shared, fresh))) std::abort();
    if (sharedOk) {
      // What decodes encodes back to what decodes the same.
      DicomHeaderFields again;
      if (!DicomIndexStore::decodeHeader(DicomIndexStore::encodeHeader(fresh), &again) ||
          !same(fresh, again))
        std::abort();
    }
  }
  return 0;
}
