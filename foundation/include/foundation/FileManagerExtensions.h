#pragma once
// Everyday folder and path work: system and per-application folders, private temporary files,
// confirming folders, the Trash, symbolic links, listing, removal and a merging copy.
//
// Folders follow the XDG base directories (through QStandardPaths): the application-support
// folder is the XDG data folder. Temporary files live in one private folder per process (made
// with mkdtemp, mode 0700) and are created with O_EXCL, never at a guessable name in a shared
// folder. The Trash is the freedesktop Trash.
//
// Any thread may call these functions. confirmDirectoryAtPath() serialises its callers; the
// others take no lock. Functions that take a `QString* error` store a description there on
// failure when it is not null.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "foundation/N2DirectoryEnumerator.h"

namespace n2::fm {

// ---- System folders -------------------------------------------------------------------------

// Four-character folder codes (the platform's folder types, kept so that callers speak one
// vocabulary), e.g. folderCode("asup") for the application-support folder.
constexpr std::uint32_t folderCode(const char (&c)[5]) {
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}
inline constexpr std::uint32_t kApplicationSupportFolderType = folderCode("asup");  // XDG data
inline constexpr std::uint32_t kPreferencesFolderType = folderCode("pref");         // XDG config
inline constexpr std::uint32_t kCachedDataFolderType = folderCode("cach");          // XDG cache
inline constexpr std::uint32_t kTemporaryFolderType = folderCode("temp");           // tmpDirPath()
inline constexpr std::uint32_t kDesktopFolderType = folderCode("desk");
inline constexpr std::uint32_t kDocumentsFolderType = folderCode("docs");
inline constexpr std::uint32_t kDownloadsFolderType = folderCode("down");
inline constexpr std::uint32_t kPictureDocumentsFolderType = folderCode("pdoc");
inline constexpr std::uint32_t kMovieDocumentsFolderType = folderCode("mdoc");
inline constexpr std::uint32_t kMusicDocumentsFolderType = folderCode(
    "\xB5"
    "doc");
inline constexpr std::uint32_t kCurrentUserFolderType = folderCode("cusr");  // home
inline constexpr std::uint32_t kFontsFolderType = folderCode("font");
inline constexpr std::uint32_t kApplicationsFolderType = folderCode("apps");  // desktop entries
inline constexpr std::uint32_t kTrashFolderType = folderCode("trsh");  // freedesktop Trash/files

// Domains. Only the user's own folders exist here; every other domain is "not found".
inline constexpr int kUserDomain = -32763;

// The folder of `type` in `domain`, created when missing. Throws n2::Exception (name
// "NSGenericException", reason "FSFindFolder error %d") for an unknown type or domain (status
// -43) or a folder that cannot be created (-61).
QString findSystemFolderOfType(std::uint32_t type, int domain = kUserDomain);

// The user's application-support (XDG data) folder joined with `appName`, confirmed with
// confirmDirectoryAtPath(); the path is returned even when the confirmation failed (logged).
QString userApplicationSupportFolderForApp(const QString& appName);
// The same for this program's name (QCoreApplication::applicationName(), else "Corvia").
QString userApplicationSupportFolderForApp();

// ---- Temporary files ------------------------------------------------------------------------

// This process's private temporary folder: made once with mkdtemp (mode 0700) under the
// system's temporary folder (TMPDIR, else /tmp), and made anew if it disappeared. Null when
// none can be made, also when TMPDIR names a folder that does not exist.
QString tmpDirPath();

// A fresh path in `dir` at which nothing exists now; nothing is created, so another program may
// take the name first. Prefer openTmpFileInDir() when the file is to be written.
QString tmpFilePathInDir(const QString& dir, const QString& extension = QString());
QString tmpFilePathInTmp();
QString tmpFilePathInTmpWithExtension(const QString& extension);
// A path in tmpDirPath() for `name` (cleaned of / \ ? % * | " < > :) that no item occupies: the
// name itself, else "<name without extension>-N.<extension>" with N = 1, 2, 3 ... (a name
// without extension gets a trailing full stop: "notes-1."). An empty name (or one that cleans to
// "", "." or "..") gives a fresh unique name.
QString tmpFilePathInTmpWithName(const QString& name);

// Creates and opens (read-write, O_EXCL, close-on-exec, mode 0600) a new uniquely named file in
// `dir`. Returns the descriptor (the caller closes it) and its path, or -1 on failure.
int openTmpFileInDir(const QString& dir, const QString& extension, QString* path);

// ---- Folders --------------------------------------------------------------------------------

// The folder at `path` (symbolic links resolved), created with mode 0755 when missing; a null
// string when a file is in the way or creation fails (both logged). Missing parent folders are
// created too, except that the folder holding a "Corvia Data" or "Corvia Data.nosync" folder is
// never created: when it is missing the result is null. `subDirectory` and
// `createIntermediateDirectories` are accepted for callers and change nothing.
QString confirmDirectoryAtPath(const QString& path, bool subDirectory = false,
                               bool createIntermediateDirectories = true);

// The ".noindex" form of a folder: "<path>.noindex" (or `path` when it already ends so). A file
// in its way is removed; a plain folder at the other name is renamed to it; then it is confirmed.
// Throws n2::Exception ("NSGenericException") when the file or the rename cannot be done.
QString confirmNoIndexDirectoryAtPath(const QString& path);

// ---- Trash ----------------------------------------------------------------------------------

// Moves the item to the freedesktop Trash (the home Trash under the XDG data folder, or
// "<mount point>/.Trash-<uid>" for an item on another file system) with its ".trashinfo" record.
// A free name is picked: "a.txt", else "a.txt 2", "a.txt 3" ...; an item already in the Trash
// is never removed or replaced. Returns whether the item was moved.
bool moveItemAtPathToTrash(const QString& path);

// ---- What stands at a path -------------------------------------------------------------------

// Why what stands at `path` is no regular file, in the user's words: "no such file", "a folder,
// not a regular file", "a named pipe, ...", "a symbolic link, ..." (only with `followLinks`
// false), "a socket, ...", "a device, ..."; the system's words when it cannot be looked at (no
// right to its folder); empty for a regular file. Nothing is opened (a named pipe never blocks).
QString whyNoRegularFile(const QString& path, bool followLinks = true);
// The same words for an entry whose kind stat gave (`mode`, its st_mode); empty for a regular file.
QString whyNoRegularFile(unsigned int mode);

// ---- Links ----------------------------------------------------------------------------------

// Aliases have no counterpart here; a symbolic link plays their part. The target of a symbolic
// link (chains followed, the result canonical); the path itself when it is no link; a null string
// for an empty path or a link that leads nowhere.
QString destinationOfAliasAtPath(const QString& path);
// destinationOfAliasAtPath() when it gives a path (then `resolved` is set to true); otherwise
// the path with the symbolic links it can resolve resolved, `resolved` set to true only when
// that differs from `path`. `resolved` is never set to false.
QString destinationOfAliasOrSymlinkAtPath(const QString& path, bool* resolved = nullptr);

// ---- Listing, removal, copies ---------------------------------------------------------------

// Relative paths of every item below `dir` (all levels, folders included, links not followed)
// whose extension is one of `extensions` (case-sensitive), sorted case-insensitively.
QStringList filesWithExtension(const QString& extension, const QString& dir);
QStringList filesWithExtensions(const QStringList& extensions, const QString& dir);

// Removes every item inside the folder (not the folder); links are removed, never followed.
// True when all went or `dir` is no folder; false at the first item that could not be removed.
bool removeContentOfDirectoryAtPath(const QString& dir);

// Removes every entry of the folder "<prefix path without its last component>" whose name starts
// with that last component ("/tmp/job_" removes job_1 and job_abc, keeps jobs). One level.
// False when any removal failed or when the name prefix is empty (a path ending in "/"), so
// that a stray slash never empties a folder; true otherwise, also when the folder cannot be
// listed (the reason is still stored in `error`).
bool removeItemsWithPrefix(const QString& prefixPath, QString* error = nullptr);

// Removes one item; a folder with its contents, a symbolic link itself (never its target).
bool removeItemAtPath(const QString& path, QString* error = nullptr);

// A merging copy: what is missing at the destination is copied (folders whole, links as links);
// where both hold a folder the two are merged level by level; where the destination holds a
// file it is left, unless `replaceExisting`, which removes it first. A leading "~" is expanded.
// Copying an item onto itself does nothing. True when every copy tried succeeded.
bool copyItemAtPath(const QString& source, const QString& destination, bool replaceExisting,
                    QString* error = nullptr);

// Gives the item its parent folder's mode masked with 0755. False when either step fails.
bool applyFileModeOfParentToItemAtPath(const QString& path);

// ---- Enumerators ----------------------------------------------------------------------------

// Recursive, files and folders, at most `maxNumberOfItems` items (negative: no bound).
std::unique_ptr<N2DirectoryEnumerator> enumeratorAtPathLimitTo(const QString& dir,
                                                               qint64 maxNumberOfItems);
std::unique_ptr<N2DirectoryEnumerator> enumeratorAtPath(const QString& dir, bool filesOnly,
                                                        bool recursive = true);

// This program's name as used in folder and file names.
QString bundleName();

}  // namespace n2::fm
