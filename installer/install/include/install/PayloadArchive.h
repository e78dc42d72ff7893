#pragma once
// Unpacking the installer's payload ("bin.zip", which holds "Corvia Prime.app" at its top) as
// the user, into a private folder, taking only what a bundle may hold:
// - only names under "Corvia Prime.app/", relative, without "." or ".." parts;
// - only folders, regular files and links whose target stays inside the bundle (no hard links,
//   devices, FIFOs or sockets);
// - modes reduced to 0755 (folders, executables) and 0644 (other files): no set-id, sticky or
//   group/other write bits;
// - at most kMaxBundleEntries entries and kMaxBundleBytes bytes (as written, not as declared).
// The first entry that breaks a rule fails the whole archive.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "install/InstallHelperProtocol.h"

namespace quillon {

struct UnpackLimits {
  std::uint64_t maxBytes = kMaxBundleBytes;
  std::uint32_t maxEntries = kMaxBundleEntries;
};

struct UnpackResult {
  enum class Status {
    Ok,
    Unreadable,     // not a zip archive, or damaged
    Rejected,       // an entry breaks a rule (name, kind, link, limits)
    MissingBundle,  // a sound archive without "Corvia Prime.app"
    WriteFailed,    // the destination could not be written
  };
  Status status = Status::Unreadable;
  QString message;  // what was wrong, naming the entry (English, for the log and the alert)
  std::uint64_t bytes = 0;
  std::uint32_t entries = 0;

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

}  // namespace quillon
