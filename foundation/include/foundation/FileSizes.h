#pragma once
// Measures: volume capacity and format, file CRC-32 and size, folder entries and folder trees.
//
// Sizes are byte counts. Walks never follow symbolic links (a link counts as itself). None of
// these functions throws: failures give 0, false or a null string. Calls slower than 1 s (volume
// sizes) or 5 s (folder sizes) leave a line in the log. Any thread may call them.

#include <QString>
#include <cstdint>

namespace n2::fm {

// Total and free (available to this user) capacity of the volume holding `path`. False, with
// both locations untouched, when a location is null or nothing exists at `path`; otherwise both
// are set and the result says whether both are non-zero.
bool getTotalSizeAndFreeSize(std::uint64_t* totalSize, std::uint64_t* freeSize,
                             const QString& path);

// The file-system type name of the volume holding `path` ("ext4", "tmpfs" ...), or a null
// string for an empty path or a path that cannot be examined. `localizedDescription`, when not
// null, receives a readable description of that format.
QString volumeFormatForPath(const QString& path, QString* localizedDescription = nullptr);

// zlib CRC-32 (initial value 0) of the file's contents, read in blocks (any size); 0 for an
// unreadable or empty file.
std::uint64_t crc32ForPath(const QString& path);

// The item's own size (a link's own length, not its target's); 0 when it cannot be read.
std::uint64_t fileSize(const QString& path);

// Entries of the folder as the system lists them, "." and ".." included (so 2 when empty);
// 0 when it cannot be opened as a folder.
std::uint64_t countFolderItemsForPath(const QString& path);

// Disk space allocated to every item below the folder (blocks in use, so a sparse or tiny file
// counts its blocks, not its length).
std::uint64_t folderSize(const QString& path);

// Sum of the logical sizes of every non-folder item at or below `path` (a folder holding files
// of 10 and 20 bytes measures 30; a single file measures its length). Unreadable folders
// contribute nothing and are logged.
std::uint64_t sizeAtPath(const QString& path);

}  // namespace n2::fm
