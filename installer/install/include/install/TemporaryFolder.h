#pragma once
// Whether the process's private temporary folder works: a file of our own is made there,
// written and read back, and removed. No fixed name in a shared folder, nothing left behind.

namespace quillon {

bool privateTemporaryFolderWorks();

}  // namespace quillon
