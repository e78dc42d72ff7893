#pragma once
// The installer's private temporary folder: whether it works, its hold for the life of the
// process and its removal at the end, and what ended installers left in such folders.

#include <QString>
#include <QStringList>

namespace quillon {

// Whether the process's private temporary folder works: a file of our own is made there,
// written and read back, and removed. No fixed name in a shared folder, nothing left behind.
bool privateTemporaryFolderWorks();

// Holds the process's private temporary folder (n2::fm::tmpDirPath(), made by the first call)
// from then to the end of the process, so that no other installer takes it, or anything in it,
// for an ended installer's. The hold is the kernel's lock (flock) on the folder: it goes with
// the process however the process ends, and an installer killed by a signal leaves its folder
// free for the next one to remove (removeInterruptedUnpackings). A folder that went away
// meanwhile is made anew and held. Returns the held folder; empty when none can be made or held.
// Waits while another installer is removing it (it was taken for an ended one's between its
// making and its hold), then makes a new one. Any thread.
QString holdPrivateTemporaryFolder();

// The installer's last step: removes the held private temporary folder with everything in it,
// however deep, through open folders, and lets it go. Empty when nothing is left (or nothing was
// held); otherwise one sentence naming what is left, its size and why (also logged).
QString removePrivateTemporaryFolder();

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

// Removes what ended installers left in the system's temporary folder: the private folders of
// this program ("<program>-" and mkdtemp's six letters, siblings of n2::fm::tmpDirPath()) that
// no running installer holds (holdPrivateTemporaryFolder), whole, empty or not; and the
// unpacking folders ("payload-*") in this process's own folder when it is not held. Only
// folders of this user's that nobody else can enter are touched, through open folders, never
// following a link. Each removal is logged, and so is what cannot be removed, with its size;
// returns the folders removed.
QStringList removeInterruptedUnpackings();

}  // namespace quillon
