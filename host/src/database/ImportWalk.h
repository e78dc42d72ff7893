#pragma once
// The walk of the folders an import is given: every entry is told, none passed over unseen.
//
// Folders are walked by their names' bytes: Qt's own walk leaves out names that are not UTF-8
// (it cannot give them as text), and links are never followed (a link to a folder, or one that
// leads round in a loop, is an entry like any other).

#include <QByteArray>
#include <QString>
#include <functional>

struct ImportWalkEntry {
  enum class Kind {
    File,             // a regular file
    Link,             // a symbolic link (never followed); `detail` says where it leads
    Other,            // a named pipe, a socket or a device; `detail` says which
    Hidden,           // a file or folder whose name begins with "." (a folder is not walked)
    UnreadableFolder  // a folder that cannot be read; `detail` says why
  };
  Kind kind = Kind::File;
  // The path as text: the folder's path and the names below it. A name that is not UTF-8 is
  // shown with each byte that is not part of UTF-8 as "\xHH" (readableFileName).
  QString path;
  // The path's bytes when some name in it is not UTF-8 (the file is reached by them); empty
  // when `path` names the file.
  QByteArray bytes;
  QString detail;
  qint64 mtimeMs = 0;  // the entry's own modification time (a link's, not what it points to)
  qint64 size = 0;     // the entry's own size
};

// Walks `folder` (a link itself is followed: the caller named it) and every folder below it in
// name order, calling `visit` for each entry but the folders walked. Stops when `visit` returns
// false (false then).
bool walkImportFolder(const QString& folder, const std::function<bool(ImportWalkEntry&&)>& visit);

// The bytes of a file name as text: UTF-8 where they are, every other byte "\xHH".
QString readableFileName(QByteArrayView bytes);

// Renames the entry at the path `bytes`, whose name is not UTF-8, to its readable form in
// `folder` (a free name there); its new path, or empty when it cannot be renamed (logged).
QString renameReadably(const QByteArray& bytes, const QString& folder);

// Removes the empty folders below `folder` (deepest first; never through a link).
void removeEmptyFoldersBelow(const QString& folder);
