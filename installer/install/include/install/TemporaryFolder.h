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

// Removes the unpacking folders ("payload-*") that interrupted install runs left in this
// program's private temporary folders (the siblings of n2::fm::tmpDirPath() made for this
// program, and that folder itself), except in a folder that a running installer holds
// (TemporaryFolderHold). A folder of an ended process is removed too once empty. Each removal
// is logged; returns the unpacking folders removed.
QStringList removeInterruptedUnpackings();

}  // namespace quillon
