#pragma once
// A file the user asked for (a report, an export) written whole or not at all: the bytes go to a
// temporary file beside it, which takes the name (replacing what the user chose to replace) only
// once every byte is on the disk. A failure says why in words the user can act on: a full disk
// (or a full quota) as "the disk is full (<the system's words>)", anything else in the system's
// words. Any thread.

#include <QByteArray>
#include <QString>

#include "kit/Result.h"

namespace kit {

Result<> writeFileWhole(const QString& path, const QByteArray& bytes);

// The reason of a failed write of `size` bytes into the folder of `path`, from the system's
// message: told as a full disk when the system says so or the folder's file system has no room
// for them.
QString writeFailureReason(const QString& path, qint64 size, const QString& systemMessage);

}  // namespace kit
