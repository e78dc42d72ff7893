#pragma once
// A file written whole or not at all, the one way every file the user asked for is written (a
// report, an export, a DICOM file, a saved state): every byte written (a short write is
// continued), flushed to the disk, and checked before the file takes its name: its size on the
// disk is the size written, and, read back, its bytes are the bytes written. A disk that takes
// a write only in part (full, over a quota or a file size limit), or says a small write is done
// when it is not, fails the write with the system's error number; no empty or shorter file is
// left under the name.
//
// Temporaries are hidden (their name begins with ".", which the database's incoming-folder
// import skips) and have the form ".<name>.<32 hex digits>.part" (isTemporaryName): a writer
// killed half-way leaves one behind, which the database removes from its folders when it opens.
//
// On failure, `error` (when given) says why in words, naming the file, and `errorNumber` (when
// given) holds the system's error number (ENOSPC for a full disk). Any thread.

#include <QByteArray>
#include <QString>

namespace n2 {

class WholeFile {
 public:
  // Writes `bytes` into the empty file open for reading and writing at `fd`. With `durable`, the
  // file is flushed to the disk (fsync) and read back (holdsExactly); without, its size alone is
  // checked. False with errno set (EIO when the file holds another size or other bytes).
  static bool writeTo(int fd, const QByteArray& bytes, bool durable);
  // Whether the file open at `fd` holds `bytes` and nothing else: its size, then its bytes read
  // from its start. False with errno set: EIO when the size or a byte differs.
  static bool holdsExactly(int fd, const QByteArray& bytes);

  // Writes `bytes` as the file at `path`, replacing the file there (the file a link leads to,
  // the link staying): a temporary beside it is written durably (writeTo), takes the name in one
  // step and keeps the replaced file's mode; the folder is then flushed. Nothing changes under
  // the name when it fails, and the temporary goes.
  static bool replace(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      int* errorNumber = nullptr);

  // A hidden temporary path next to `path` (see above), for a writer that needs a file name.
  static QString temporaryPathNextTo(const QString& path);
  // Whether `fileName` (a name, no folder) has the form of temporaryPathNextTo's names.
  static bool isTemporaryName(const QString& fileName);
};

}  // namespace n2
