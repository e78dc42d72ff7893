#pragma once
// A bounded walk of a folder tree that returns paths relative to the starting folder.
//
// Depth first, in the order the file system returns entries (nothing is sorted). Symbolic links
// are never followed: a link to a folder is returned as an item and never entered, and folders are
// opened relative to their parent with O_NOFOLLOW, so a folder swapped for a link during the walk
// is not entered either. "." and ".." are never returned.
//
// Not thread-safe: one enumerator belongs to one thread at a time. Owns the open directory
// streams; destroying it closes them.

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace n2 {

class N2DirectoryEnumerator {
 public:
  // `maxNumberOfFiles` bounds the number of nextObject() calls that may return an item; a negative
  // value means no bound. A folder that cannot be opened gives an enumerator that yields nothing.
  explicit N2DirectoryEnumerator(const QString& path, qint64 maxNumberOfFiles = -1);
  ~N2DirectoryEnumerator();
  N2DirectoryEnumerator(const N2DirectoryEnumerator&) = delete;
  N2DirectoryEnumerator& operator=(const N2DirectoryEnumerator&) = delete;

  // The next relative path, or a null string at the end or once the bound is reached.
  QString nextObject();
  // Every remaining nextObject() result, in order.
  QStringList allObjects();

  // The item last returned (relative path; null before the first item).
  QString currentPath() const { return m_currpath; }
  // Facts about the item last returned, read now without following a final symbolic link.
  // directoryAttributes() is the same as fileAttributes().
  QFileInfo fileAttributes() const;
  QFileInfo directoryAttributes() const { return fileAttributes(); }
  // lstat() of the item last returned: 0 or -1 (errno set), as the system call gives.
  int stat(struct ::stat* status) const;

  // Closes the folder on top of the stack: right after a folder was returned in recursive mode
  // that is the folder itself (its contents are skipped); after a file, the folder holding it.
  void skipDescendants();
  void skipDescendents() { skipDescendants(); }
  // Depth of the open folders below the starting one (0 when nothing is open).
  unsigned level() const;

  bool filesOnly() const { return m_filesOnly; }
  // When set, folders are not returned (they are still entered when recursive).
  void setFilesOnly(bool filesOnly) { m_filesOnly = filesOnly; }
  bool recursive() const { return m_recursive; }
  // When cleared, only the starting folder's own entries are returned.
  void setRecursive(bool recursive) { m_recursive = recursive; }

 private:
  struct OpenDir {
    ::DIR* stream;
    QString subpath;  // relative to the starting folder; null for the starting folder itself
  };
  void pushDIR(::DIR* stream, const QString& subpath);
  ::DIR* DIRAndSubpath(QString* subpath) const;
  void popDIR();

  QString m_basepath;
  QString m_currpath;
  std::vector<OpenDir> m_dirs;
  std::uint64_t m_counter = 0;
  std::uint64_t m_max;
  bool m_filesOnly = false;
  bool m_recursive = true;
};

}  // namespace n2
