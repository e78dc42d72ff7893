// The structure check of DICOM files: the walk itself is the DICOM module's
// (libcorviahost_dicom.so, loaded on first use).
#include "host/DicomStructureCheck.h"

#include "DicomModules.h"

namespace {

// The verdict on a file the module could not be loaded for: nothing was read.
DicomStructureCheck::Result withoutModule(const QString& why) {
  DicomStructureCheck::Result r;
  r.verdict = DicomStructureCheck::Verdict::Unreadable;
  r.detail = why;
  return r;
}

}  // namespace

DicomStructureCheck::Result DicomStructureCheck::checkFile(const QString& path, int maxDepth) {
  QString error;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&error);
  if (!dicom) return withoutModule(error);
  return dicom->checkFile(path, maxDepth);
}

DicomStructureCheck::Result DicomStructureCheck::checkBuffer(const QByteArray& bytes,
                                                             int maxDepth) {
  return checkBytes(bytes.constData(), quint64(bytes.size()), maxDepth);
}

DicomStructureCheck::Result DicomStructureCheck::checkBytes(const char* data, quint64 size,
                                                            int maxDepth) {
  QString error;
  const hostmodules::DicomModule* dicom = hostmodules::dicomModule(&error);
  if (!dicom) return withoutModule(error);
  return dicom->checkBytes(data, size, maxDepth);
}

QString DicomStructureCheck::Result::describe() const {
  switch (verdict) {
    case Verdict::Complete:
      return QStringLiteral("complete");
    case Verdict::Truncated:
      return QStringLiteral("truncated: ") + detail;
    case Verdict::TooDeep:
      return QStringLiteral("refused: ") + detail;
    case Verdict::Malformed:
      return QStringLiteral("not a well-formed DICOM file: ") + detail;
    case Verdict::Unreadable:
      return QStringLiteral("unreadable: ") + detail;
  }
  return detail;
}
