#pragma once
// Tests whether the program can write into a folder or file and, when it cannot, repairs the
// permissions: first as the user, then with administrator rights through the shared
// BLAuthentication runner, and at last, for a folder, by telling the user.
//
// Repairs are owner-only: "u+rwX" (read and write for the owner, search on folders and on what
// was already executable). Group and other bits are never widened. The platform's immutable
// flag has no counterpart here and is not touched.
//
// Any thread may call these functions; the alert is shown on the main thread.

#include <QString>
#include <functional>

namespace n2 {
class BLAuthentication;
}

namespace n2::fm {

// True when a file could be written into the folder (".writingTest", written atomically and
// removed again). False for a missing path or a file, leaving `error` untouched; otherwise
// `error` is cleared, and set to the reason on failure.
bool testWritingPermission(const QString& folder, QString* error = nullptr);

// True when the file at `path` is writable and deletable and its modification date could be set
// to now (so success leaves it at the time of the call). Tries the owner-only repair as the user,
// then "/bin/chmod -R u+rwX <path>" through `runner` (the shared runner when null). True at once
// for a missing path or a folder.
bool correctWritingPermissionForFile(const QString& path, BLAuthentication* runner = nullptr);

// Makes the folder writable when it is not: the owner-only repair of the folder itself as the
// user, then "/bin/chmod -R u+rwX <folder>" through `runner` (the shared runner when null); when
// it stays unwritable, a critical alert "Writing Permissions" (at most one in 5 s across the
// process). `error` receives the reason of the last failed test. When the test fails because
// the disk (or the user's quota) is full, nothing is repaired and the alert is "Disk Full".
void correctWritingPermissionForDirectory(const QString& folder, QString* error = nullptr,
                                          BLAuthentication* runner = nullptr);

// Replaces the clock (seconds, any origin) that spaces the alerts; null restores the real one.
void setWritingPermissionClockForTesting(std::function<double()> clock);

}  // namespace n2::fm
