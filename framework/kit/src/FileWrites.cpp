#include "kit/FileWrites.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>

namespace kit {

namespace {

QString systemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString writeFailureReason(const QString& path, qint64 size, const QString& systemMessage) {
  // The file classes keep the system's message, not its number: a full disk is known by its
  // message, or by a file system that has no room left for what was to be written (the partial
  // file is gone by then).
  bool full = systemMessage == systemText(ENOSPC) || systemMessage == systemText(EDQUOT);
  if (!full) {
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    full = storage.isValid() && storage.isReady() && storage.bytesAvailable() < size;
  }
  const QString message = systemMessage.isEmpty() ? systemText(ENOSPC) : systemMessage;
  return full ? QStringLiteral("the disk is full (%1)").arg(message) : systemMessage;
}

Result<> writeFileWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
    return {};
  return Result<>::failure(writeFailureReason(path, bytes.size(), file.errorString()));
}

}  // namespace kit
