#pragma once
// The installer's private temporary folder: whether it works, and the unpacking folders that
// interrupted install runs leave in such folders.

#include <QString>
#include <QStringList>

namespace quillon {

// Whether the process's private temporary folder works: a file of our own is made there,
// written and read back, and removed. No fixed name in a shared folder, nothing left behind.
bool privateTemporaryFolderWorks();

// Holds a private temporary folder of this program for an install run, so that no other
// installer takes the unpacking folder made in it for a leftover. The kernel's lock (flock) on
// the folder goes with the process however it ends. Waits while another installer is removing
// leftovers there.
class TemporaryFolderHold {
 public:
  explicit TemporaryFolderHold(const QString& folder);
  ~TemporaryFolderHold();
  TemporaryFolderHold(const TemporaryFolderHold&) = delete;
  TemporaryFolderHold& operator=(const TemporaryFolderHold&) = delete;

  bool isHeld() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// A new unpacking folder ("payload-" and six letters, mode 0700) in a private temporary folder
// for one install run. It goes as it was made, through open folders (install/FolderTree.h), so
// that nothing the unpacking wrote stays behind however deep its paths.
class UnpackingFolder {
 public:
  explicit UnpackingFolder(const QString& folder);
  ~UnpackingFolder();  // remove(), when not done yet
  UnpackingFolder(const UnpackingFolder&) = delete;
  UnpackingFolder& operator=(const UnpackingFolder&) = delete;

  bool isValid() const { return !m_path.isEmpty(); }
  QString path() const { return m_path; }
  QString errorString() const { return m_error; }

  // Removes the folder and everything in it. Empty when nothing is left; otherwise one sentence
  // for the user naming what is left, its size and why (also logged).
  QString remove();

 private:
  QString m_path;
  QString m_error;
  int m_folderFd = -1;  // the temporary folder that holds it
};

// Removes the unpacking folders ("payload-*") that interrupted install runs left in this
// program's private temporary folders (the siblings of n2::fm::tmpDirPath() made for this
// program, and that folder itself), except in a folder that a running installer holds
// (TemporaryFolderHold). A folder of an ended process is removed too once empty. Each removal
// is logged, and so is what cannot be removed, with its size; returns the unpacking folders
// removed.
QStringList removeInterruptedUnpackings();

}  // namespace quillon
