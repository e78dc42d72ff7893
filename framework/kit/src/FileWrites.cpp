#include "kit/FileWrites.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

#include "foundation/WholeFile.h"

namespace kit {

namespace {

QString systemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString writeFailureReason(const QString& path, qint64 size, int errorNumber,
                           const QString& systemMessage) {
  bool full = errorNumber == ENOSPC || errorNumber == EDQUOT;
  if (!full && errorNumber == 0) {
    // No number to go by (a writer that keeps only its words): a file system without room left
    // for what was to be written is full (the partial file is gone by then).
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    full = storage.isValid() && storage.isReady() && storage.bytesAvailable() < size;
  }
  if (full)
    return QStringLiteral("the disk is full (%1)")
        .arg(systemText(errorNumber != 0 ? errorNumber : ENOSPC));
  return systemMessage.isEmpty() ? systemText(errorNumber != 0 ? errorNumber : EIO) : systemMessage;
}

Result<> writeFileWhole(const QString& path, const QByteArray& bytes) {
  QString error;
  int errorNumber = 0;
  if (n2::WholeFile::replace(path, bytes, &error, &errorNumber)) return {};
  return Result<>::failure(writeFailureReason(path, bytes.size(), errorNumber, error));
}

}  // namespace kit
