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

bool diskIsFull(const QString& path, qint64 size, int errorNumber) {
  if (errorNumber == ENOSPC || errorNumber == EDQUOT) return true;
  if (errorNumber != 0) return false;
  // No number to go by (a writer that keeps only its words): a file system without room left
  // for what was to be written is full (the partial file is gone by then).
  const QStorageInfo storage(QFileInfo(path).absolutePath());
  return storage.isValid() && storage.isReady() && storage.bytesAvailable() < size;
}

QString writeFailureReason(const QString& path, qint64 size, int errorNumber,
                           const QString& systemMessage) {
  // Named as the user chose it: the reason alone does not tell which of the files they asked
  // for was not written.
  if (diskIsFull(path, size, errorNumber))
    return QStringLiteral("\"%1\": the disk is full (%2)")
        .arg(path, systemText(errorNumber != 0 ? errorNumber : ENOSPC));
  if (!systemMessage.isEmpty()) return systemMessage;
  return QStringLiteral("\"%1\": %2").arg(path, systemText(errorNumber != 0 ? errorNumber : EIO));
}

Result<> writeFileWhole(const QString& path, const QByteArray& bytes) {
  QString error;
  int errorNumber = 0;
  if (n2::WholeFile::replace(path, bytes, &error, &errorNumber)) return {};
  return Result<>::failure(writeFailureReason(path, bytes.size(), errorNumber, error));
}

}  // namespace kit
