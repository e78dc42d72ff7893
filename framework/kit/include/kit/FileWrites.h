#pragma once
// A file the user asked for (a report, an export) written whole or not at all, through the
// foundation's whole-file write (n2::WholeFile::replace): the bytes go to a temporary beside it,
// which takes the name (replacing what the user chose to replace) only once every byte is on the
// disk, flushed and read back. A failure names the file, quoted, and says why in words the user
// can act on: a full disk (or a full quota) as "the disk is full (<the system's words>)", anything
// else in the system's words.
// Any thread.

#include <QByteArray>
#include <QString>

#include "kit/Result.h"

namespace kit {

Result<> writeFileWhole(const QString& path, const QByteArray& bytes);

// Whether a write of `size` bytes into the folder of `path` failed for want of room: the system's
// error number says so (ENOSPC, EDQUOT) or, without one, the folder's file system has no room left
// for them.
bool diskIsFull(const QString& path, qint64 size, int errorNumber);

// The reason of a failed write of `size` bytes to `path`: "\"<path>\": the disk is full (<the
// system's words>)" when diskIsFull; else `systemMessage`, or "\"<path>\": <the system's words for
// `errorNumber`>" when it is empty.
QString writeFailureReason(const QString& path, qint64 size, int errorNumber,
                           const QString& systemMessage = {});

}  // namespace kit
