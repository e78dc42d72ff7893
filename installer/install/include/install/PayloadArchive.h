#pragma once
// Unpacking the installer's payload ("bin.zip", which holds "Corvia Prime.app" at its top) as
// the user, into a private folder, taking only what a bundle may hold:
// - only names under "Corvia Prime.app/", relative, without "." or ".." parts, no longer than a
//   path of the installed bundle may be (UnpackLimits::maxNameBytes, each part at most NAME_MAX);
// - only folders, regular files and links whose target stays inside the bundle (no hard links,
//   devices, FIFOs or sockets);
// - modes reduced to 0755 (folders, executables) and 0644 (other files): no set-id, sticky or
//   group/other write bits;
// - at most kMaxBundleEntries entries and kMaxBundleBytes bytes (as written, not as declared).
// The first entry that breaks a rule fails the whole archive.
//
// The archive's central directory, the only place where a zip archive keeps modes and tells
// links from files, is read here first and decides what is written: each entry's name, kind,
// mode, size, CRC-32 and where its local header lies. An archive whose central directory is
// missing (cut short) or disagrees with its local headers (names, methods, sizes, checksums,
// shared or overlapping entries) is refused whole, and so is one that another reader would see
// otherwise: an end record inside the end record's comment, a zip64 end record that says
// otherwise than the ordinary one, a Unicode Path extra field that renames an entry, a local
// header whose name is not the same bytes as the directory's. A name flagged as UTF-8 must be
// UTF-8; one without the flag is read as code page 437, as zip archives define it. Names that
// differ only in their Unicode normalisation (NFC, NFD) are one name. Data is stored or deflated.
// libarchive then reads the entries, and each one it reads is paired with the checked entry at
// its place in the archive, never by name: it must have that entry's name, kind and size, or
// the archive is refused (a field of a local header renamed it). Each entry is written under
// the checked name; data whose checksum does not match is refused, every write that fails
// fails the unpacking, and once written every file is read back from the disk and held against
// the directory's CRC-32 and size. An archive on disk is first copied into an unnamed private
// file, and every reading goes by that copy. Once unpacked, the bundle is checked whole against
// that directory (checkStagedBundle) before it is offered to the helper. Every file operation on
// the unpacking folder goes through open folders (install/FolderTree.h), never by full path: the
// unpacking folder's own path in front of a long name may pass the system's limit.

#include <QList>
#include <QString>
#include <climits>
#include <cstddef>
#include <cstdint>

#include <sys/types.h>

#include "install/InstallHelperProtocol.h"

namespace quillon {

struct UnpackLimits {
  std::uint64_t maxBytes = kMaxBundleBytes;
  std::uint32_t maxEntries = kMaxBundleEntries;
  // The longest entry name, in bytes ("Corvia Prime.app/..." as written on disk). Installed, every
  // path of the bundle must stay within the system's limit (PATH_MAX) with the install folder in
  // front, or no program could open it: maxNameBytesBelow() of the install folder.
  std::size_t maxNameBytes = PATH_MAX - 1;
};

// The longest entry name whose path below the folder `root` stays within the system's limit.
std::size_t maxNameBytesBelow(const QString& root);

// One entry of the payload, as its central directory lists it and as it must be on disk.
struct PayloadEntry {
  enum class Kind { Folder, File, Link };
  QString name;  // relative to the unpacking folder, without "." parts or a final "/"
  Kind kind = Kind::File;
  mode_t mode = 0644;      // on disk: 0755 for folders and executables, else 0644
  std::uint64_t size = 0;  // a file's bytes
  std::uint32_t crc = 0;   // a file's CRC-32, as the central directory lists it
  QString linkTarget;      // a link's target, as written
};

struct UnpackResult {
  enum class Status {
    Ok,
    Unreadable,     // not a zip archive, or damaged (cut short, local and central disagree)
    Rejected,       // an entry breaks a rule (name, kind, link, limits)
    MissingBundle,  // a sound archive without "Corvia Prime.app"
    WriteFailed,    // the destination could not be written
    Incomplete,     // the unpacked bundle is not what the archive lists, or has no program
  };
  Status status = Status::Unreadable;
  QString message;  // what was wrong, naming the entry (English, for the log and the alert)
  std::uint64_t bytes = 0;
  std::uint32_t entries = 0;
  QList<PayloadEntry> manifest;  // what was unpacked, once the archive has been read

  bool ok() const { return status == Status::Ok; }
};

// Unpacks the zip archive at `archivePath` into `destination`, an existing empty folder of the
// user's that nobody else can write (mode 0700). On failure the destination may hold part of
// the archive: the caller removes it.
UnpackResult unpackPayload(const QString& archivePath, const QString& destination,
                           const UnpackLimits& limits = {});
// The same from bytes in memory.
UnpackResult unpackPayload(const void* data, std::size_t size, const QString& destination,
                           const UnpackLimits& limits = {});

// Checks the unpacked folder against what the archive listed: every entry there with its kind,
// its mode (0755/0644), its size and CRC-32 (read back from the disk) or its link target,
// nothing more, and the host program
// ("Corvia Prime.app/corvia") a regular executable file that starts as a program does
// (startsAsProgram, InstallHelperProtocol.h). Status Ok, or Incomplete naming the first
// difference. Links are never followed.
UnpackResult checkStagedBundle(const QString& destination, const QList<PayloadEntry>& manifest);
// The same for the bundle in the install root `root`, which may hold other items beside it:
// whether the bundle installed there is the one unpacked (owners are not looked at).
UnpackResult checkInstalledBundle(const QString& root, const QList<PayloadEntry>& manifest);

}  // namespace quillon
