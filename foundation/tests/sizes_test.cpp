/*
 * Runs the fm size helpers against real files in temporary folders: logical byte totals of files
 * and trees, allocated folder size, folder entry counts, CRC-32 of file contents, and volume
 * capacity and format lookups. Each test makes its own QTemporaryDir, which is removed when it
 * leaves scope, so the tests share no state.
 */
#include "foundation/FileSizes.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/testing/TestFiles.h"

using namespace n2;

namespace {

using n2::testing::writeFile;

}  // namespace

// sizeAtPath adds logical bytes through subfolders: 10 at the top plus 20 in sub gives 30, which
// also needs writeFile to create sub.
TEST(Sizes, FolderOfTenAndTwentyBytesMeasuresThirty) {
  QTemporaryDir dir;
  writeFile(dir.path() + "/ten", QByteArray(10, 'a'));
  writeFile(dir.path() + "/sub/twenty", QByteArray(20, 'b'));
  EXPECT_EQ(fm::sizeAtPath(dir.path()), 30u);
  EXPECT_EQ(fm::sizeAtPath(dir.path() + "/ten"), 10u);
  EXPECT_EQ(fm::fileSize(dir.path() + "/sub/twenty"), 20u);
  // A missing file measures 0 rather than reporting an error.
  EXPECT_EQ(fm::fileSize(dir.path() + "/missing"), 0u);
  // Allocated sizes: at least the bytes, in whole blocks.
  EXPECT_GE(fm::folderSize(dir.path()), 30u);
  // Allocated size must be a whole multiple of 512, and at least the logical total.
  EXPECT_EQ(fm::folderSize(dir.path()) % 512, 0u);
}

TEST(Sizes, LinksCountAsThemselves) {
  QTemporaryDir dir, outside;
  writeFile(outside.path() + "/big", QByteArray(5000, 'c'));
  writeFile(dir.path() + "/one", "1");
  // The link points at a folder holding 5000 bytes, and sizeAtPath must not follow it into that
  // folder.
  ASSERT_TRUE(QFile::link(outside.path(), dir.path() + "/elsewhere"));
  // A link counts as the length of its target path in the file system's encoding, so the total is
  // the 1 byte of one plus that length.
  const std::uint64_t linkLength = std::uint64_t(QFile::encodeName(outside.path()).size());
  EXPECT_EQ(fm::sizeAtPath(dir.path()), 1u + linkLength);
}

TEST(Sizes, FolderEntries) {
  QTemporaryDir dir;
  // The count is 2 for an empty folder and rises by one for each file; a path that is a file
  // counts 0.
  EXPECT_EQ(fm::countFolderItemsForPath(dir.path()), 2u);
  writeFile(dir.path() + "/a", "a");
  EXPECT_EQ(fm::countFolderItemsForPath(dir.path()), 3u);
  EXPECT_EQ(fm::countFolderItemsForPath(dir.path() + "/a"), 0u);
}

TEST(Sizes, Crc32) {
  QTemporaryDir dir;
  // The CRC-32 check value.
  writeFile(dir.path() + "/check", "123456789");
  EXPECT_EQ(fm::crc32ForPath(dir.path() + "/check"), 0xCBF43926u);
  // Several read blocks give the same as one pass.
  QByteArray big(300000, '\0');
  // char(i * 7) wraps modulo 256, so the buffer holds a varied pattern in which a wrongly joined
  // block would change the sum.
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  writeFile(dir.path() + "/big", big);
  // The reference value is zlib's crc32 over the whole buffer in a single call.
  EXPECT_EQ(fm::crc32ForPath(dir.path() + "/big"),
            ::crc32(0, reinterpret_cast<const Bytef*>(big.constData()), uInt(big.size())));
  writeFile(dir.path() + "/empty", "");
  // Empty and missing files both give 0, so the result alone can't tell them apart.
  EXPECT_EQ(fm::crc32ForPath(dir.path() + "/empty"), 0u);
  EXPECT_EQ(fm::crc32ForPath(dir.path() + "/missing"), 0u);
}

TEST(Sizes, Volume) {
  QTemporaryDir dir;
  // Both outputs start at 7 so the test can see that failed calls leave them untouched.
  std::uint64_t total = 7, free = 7;
  // A null free pointer makes the call fail even on a valid path.
  EXPECT_FALSE(fm::getTotalSizeAndFreeSize(&total, nullptr, dir.path()));
  EXPECT_FALSE(fm::getTotalSizeAndFreeSize(&total, &free, dir.path() + "/missing"));
  EXPECT_EQ(total, 7u);
  EXPECT_EQ(free, 7u);
  EXPECT_TRUE(fm::getTotalSizeAndFreeSize(&total, &free, dir.path()));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);

  QString description;
  // The optional description is filled as well; an empty or missing path gives a null QString, not
  // just an empty one.
  const QString format = fm::volumeFormatForPath(dir.path(), &description);
  EXPECT_FALSE(format.isEmpty());
  EXPECT_FALSE(description.isEmpty());
  EXPECT_TRUE(fm::volumeFormatForPath(QString()).isNull());
  EXPECT_TRUE(fm::volumeFormatForPath(dir.path() + "/missing").isNull());
}
