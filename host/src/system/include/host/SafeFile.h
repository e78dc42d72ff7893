#pragma once

#include <QByteArray>
#include <QString>

// File operations that never replace an existing file. Files are first written under a hidden
// temporary name (beginning with ".", which the incoming-folder import skips) in the destination
// folder, then linked into place: the link fails when the name is taken, so a file already
// there is never overwritten and a reader never sees a half-written file.
//
// The bytes go through the foundation's whole-file write (n2::WholeFile: a short write continued,
// the size checked; a durable write flushed and read back), as every file the program writes for
// the user does.
//
// A killed writer leaves its temporary file behind: ".<name>.<32 hex digits>.part"
// (isTemporaryName), which the database removes when it opens.
//
// On failure, `error` (when given) says why in words and `errorNumber` (when given) holds the
// system's error number (ENOSPC for a full disk; 0 when the cause was none of the system's).
class SafeFile {
 public:
  // Writes `bytes` as a new file at `path`. False (nothing changed) when `path` exists or
  // writing fails. `durable` flushes the data to disk and reads it back (size and bytes) before
  // the file appears (for files that are the only copy of their content).
  static bool writeNew(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                       bool durable = true, int* errorNumber = nullptr);
  // Flushes a finished file's data to disk (before publish() of a file that is the only copy).
  // On failure errno holds the system's error number.
  static bool flush(const QString& path);
  // Flushes a folder's entries to disk: the names of files made, linked or removed in it.
  static bool flushFolder(const QString& folder);
  // writeNew's way where the file system has no files without a name (O_TMPFILE): `bytes` are
  // written into a hidden temporary next to `path` (temporaryPathNextTo; flushed and read back
  // when `durable`), which is then linked to `path` and removed. As writeNew; a failure of the
  // writing names the temporary, which is gone by then.
  static bool writeNewThroughTemporary(const QString& path, const QByteArray& bytes,
                                       QString* error = nullptr, bool durable = true,
                                       int* errorNumber = nullptr);
  // A hidden temporary path next to `path` for a writer that needs a file name (DCMTK).
  static QString temporaryPathNextTo(const QString& path);
  // Whether `fileName` (a name, no folder) has the form of temporaryPathNextTo's names.
  static bool isTemporaryName(const QString& fileName);
  // Moves the finished temporary file `tempPath` to `path` without replacing anything. On
  // failure the temporary file is removed and false returned.
  static bool publish(const QString& tempPath, const QString& path, QString* error = nullptr,
                      int* errorNumber = nullptr);
  // Moves `from` to `to` without replacing an existing `to` (same file system, or a copy then
  // removal across file systems: the copy and its folder are on the disk before the original
  // goes).
  static bool moveNoReplace(const QString& from, const QString& to, QString* error = nullptr,
                            int* errorNumber = nullptr);
  // Copies `from` to a new file `to`; false when `to` exists. Not flushed: the source remains.
  static bool copyNoReplace(const QString& from, const QString& to, QString* error = nullptr,
                            int* errorNumber = nullptr);
  // The first of "<dir>/<base><ext>", "<dir>/<base>-1<ext>", ... that does not exist yet (a
  // link, even one that leads nowhere, counts as existing).
  static QString freeName(const QString& dir, const QString& base, const QString& ext);
};
