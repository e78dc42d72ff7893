// Unpacking the payload as the user: what a sound archive becomes on disk, and every kind of
// archive that must be refused as a whole.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <climits>

#include "InstallTestSupport.h"
#include "foundation/testing/SmallDisk.h"
#include "install/FolderTree.h"
#include "install/PayloadArchive.h"

namespace quillon {
namespace {

// Before any thread: a full disk of the tests' own needs a mount namespace of this process.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

using namespace quillon::testing;
using UnpackStatus = UnpackResult::Status;

class PayloadArchiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setUpProcess(); }

  UnpackResult unpack(const std::vector<ZipItem>& items, const UnpackLimits& limits = {}) {
    const std::string bytes = zipBytes(items);
    return unpackPayload(bytes.data(), bytes.size(), dest.path(), limits);
  }

  QTemporaryDir dest{testRoot() + QStringLiteral("/unpack-XXXXXX")};
};

TEST_F(PayloadArchiveTest, SoundArchiveKeepsItsTreeWithSafeModes) {
  std::vector<ZipItem> items = smallBundle();
  // Set-id, sticky and group/other write bits of the archive never reach the disk.
  items.push_back(zipFile("Corvia Prime.app/setuid-tool", "x", 04777));
  items.push_back(zipFile("Corvia Prime.app/shared.txt", "x", 0666));
  items.push_back(zipFolder("Corvia Prime.app/open/", 01777));
  // A file listed before its folder's own entry.
  items.push_back(zipFile("Corvia Prime.app/late/file.txt", "late"));
  items.push_back(zipFolder("Corvia Prime.app/late/"));

  const UnpackResult r = unpack(items);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(r.entries, items.size());

  const QString b = dest.path() + QStringLiteral("/Corvia Prime.app");
  EXPECT_EQ(modeOf(b + "/corvia") & 07777, 0755u);
  EXPECT_EQ(modeOf(b + "/resources/RegExPattern.txt") & 07777, 0644u);
  EXPECT_EQ(modeOf(b + "/setuid-tool") & 07777, 0755u);
  EXPECT_EQ(modeOf(b + "/shared.txt") & 07777, 0644u);
  EXPECT_EQ(modeOf(b + "/open") & 07777, 0755u);
  EXPECT_TRUE(S_ISLNK(modeOf(b + "/plugins/host.so")));
  EXPECT_EQ(QFile::symLinkTarget(b + "/plugins/host.so"), b + "/libcorviahost.so");
  QFile late(b + "/late/file.txt");
  ASSERT_TRUE(late.open(QIODevice::ReadOnly));
  EXPECT_EQ(late.readAll(), "late");
  EXPECT_EQ(unsafeModes(dest.path()), QStringList());
}

struct BadArchive {
  const char* what;
  std::vector<ZipItem> items;
  UnpackStatus expected;
  const char* reason = nullptr;  // part of the message, where the reason is easily mistaken
};

std::vector<BadArchive> badArchives() {
  const std::string B = "Corvia Prime.app/";
  std::vector<BadArchive> cases = {
      {"absolute name", {zipFolder(B), zipFile("/tmp/evil", "x")}, UnpackStatus::Rejected},
      {"dot-dot name", {zipFolder(B), zipFile("../evil", "x")}, UnpackStatus::Rejected},
      {"dot-dot inside", {zipFolder(B), zipFile(B + "../../evil", "x")}, UnpackStatus::Rejected},
      {"outside the bundle", {zipFolder(B), zipFile("Other.app/x", "x")}, UnpackStatus::Rejected},
      {"file at the top", {zipFile("README", "x"), zipFolder(B)}, UnpackStatus::Rejected},
      {"bundle is a file", {zipFile("Corvia Prime.app", "x")}, UnpackStatus::Rejected},
      {"bundle is a link", {zipLink("Corvia Prime.app", "/usr")}, UnpackStatus::Rejected},
      {"absolute link", {zipFolder(B), zipLink(B + "etc", "/etc")}, UnpackStatus::Rejected},
      {"link climbing out",
       {zipFolder(B), zipLink(B + "a/up", "../../..")},
       UnpackStatus::Rejected},
      // Lexically inside, but through the link "s" (to the bundle itself) it climbs out.
      {"link leaving through a link",
       {zipFolder(B), zipFolder(B + "x"), zipLink(B + "s", "."), zipLink(B + "t", "s/x/../..")},
       UnpackStatus::Rejected},
      {"link to nothing", {zipFolder(B), zipLink(B + "l", "missing")}, UnpackStatus::Rejected},
      {"write through a link",
       {zipFolder(B), zipFolder(B + "sub"), zipLink(B + "l", "sub"), zipFile(B + "l/f", "x")},
       UnpackStatus::Rejected},
      {"character device", {zipFolder(B), {B + "dev", S_IFCHR | 0644, ""}}, UnpackStatus::Rejected},
      {"block device", {zipFolder(B), {B + "blk", S_IFBLK | 0644, ""}}, UnpackStatus::Rejected},
      {"socket", {zipFolder(B), {B + "sock", S_IFSOCK | 0644, ""}}, UnpackStatus::Rejected},
      {"named twice",
       {zipFolder(B), zipFile(B + "f", "1"), zipFile(B + "f", "2")},
       UnpackStatus::Rejected},
      {"file over a folder",
       {zipFolder(B), zipFile(B + "d/f", "1"), zipFile(B + "d", "2")},
       UnpackStatus::Rejected},
      {"empty archive", {}, UnpackStatus::MissingBundle},
      // Readers stop at the NUL: the entry would be unpacked as "Corvia Prime.app/tool".
      {"NUL in a name",
       {zipFolder(B), zipFile(B + std::string("tool\0.txt", 9), "x")},
       UnpackStatus::Rejected,
       "\"Corvia Prime.app/tool\\0.txt\": its name holds a NUL byte"},
  };
  return cases;
}

TEST_F(PayloadArchiveTest, BadArchivesAreRefusedWhole) {
  for (const BadArchive& c : badArchives()) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/bad-XXXXXX"));
    const std::string bytes = zipBytes(c.items);
    const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), out.path());
    EXPECT_EQ(r.status, c.expected) << r.message.toStdString();
    EXPECT_FALSE(r.message.isEmpty());
    if (c.reason) {
      EXPECT_TRUE(r.message.contains(c.reason)) << r.message.toStdString();
    }
    // Nothing was ever written outside the unpacking folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(out.path()).filePath("../evil")));
  }
}

TEST_F(PayloadArchiveTest, LimitsCountWhatIsInTheArchive) {
  UnpackLimits fewEntries;
  fewEntries.maxEntries = 3;
  EXPECT_EQ(unpack(smallBundle(), fewEntries).status, UnpackStatus::Rejected);

  UnpackLimits fewBytes;
  fewBytes.maxBytes = 1000;
  const std::vector<ZipItem> big = {zipFolder("Corvia Prime.app/"),
                                    zipFile("Corvia Prime.app/big", std::string(1001, 'x'))};
  const UnpackResult r = unpack(big, fewBytes);
  EXPECT_EQ(r.status, UnpackStatus::Rejected);
  EXPECT_TRUE(r.message.contains("too large"));

  const std::vector<ZipItem> exact = {zipFolder("Corvia Prime.app/"),
                                      zipFile("Corvia Prime.app/corvia", "#!", 0755),
                                      zipFile("Corvia Prime.app/big", std::string(998, 'x'))};
  const UnpackResult fits = unpack(exact, fewBytes);
  EXPECT_TRUE(fits.ok()) << fits.message.toStdString();
}

// An extra field of a local header that gives the entry a Unix mode (its "xl" field, id
// 0x6c78: version made by and external attributes), which libarchive takes over the central
// directory's.
std::string modeExtra(std::uint32_t mode) {
  std::string field = {char(0x78), char(0x6c), char(7), char(0), char(1 | 4), char(20), char(3)};
  for (std::uint32_t v = mode << 16, i = 0; i < 4; ++i, v >>= 8) field.push_back(char(v & 0xFF));
  return field;
}

// A zip archive keeps modes and tells links from files only in its central directory: an
// archive without one, or whose local headers tell another story, is refused whole.
TEST_F(PayloadArchiveTest, ArchivesWhoseDirectoryIsMissingOrDisagreesAreRefused) {
  const std::string sound = zipBytes(smallBundle());
  const std::size_t firstCentral = sound.find(std::string("PK\x01\x02", 4));
  auto withFile = [](std::function<void(ZipItem&)> spoil) {
    std::vector<ZipItem> items = smallBundle();
    spoil(items[2]);  // "Corvia Prime.app/libcorviahost.so"
    return zipBytes(items);
  };
  std::string badData = sound;
  badData.replace(badData.find("library"), 7, "librarz");
  // The end record's fields: its disk's number (at 4) and the entries on this disk (at 8).
  auto withEndField = [&sound](std::size_t at, char value) {
    std::string bytes = sound;
    bytes[bytes.size() - 22 + at] = value;
    return bytes;
  };

  const struct {
    const char* what;
    std::string bytes;
    UnpackStatus expected;
    const char* message;
  } cases[] = {
      // What a download cut short by a few thousand bytes looks like: no end record.
      {"end record cut off", sound.substr(0, sound.size() - 10), UnpackStatus::Unreadable,
       "no central directory"},
      {"central directory cut off", sound.substr(0, firstCentral + 30), UnpackStatus::Unreadable,
       "no central directory"},
      {"only the local headers", sound.substr(0, firstCentral), UnpackStatus::Unreadable,
       "no central directory"},
      {"trailing bytes after the end record", sound + "xx", UnpackStatus::Unreadable,
       "no central directory"},
      {"local name differs",
       withFile([](ZipItem& i) { i.localName = "Corvia Prime.app/libcorviahosX.so"; }),
       UnpackStatus::Unreadable, "names another file"},
      {"local sizes differ", withFile([](ZipItem& i) { i.localSizeDelta = 1; }),
       UnpackStatus::Unreadable, "other sizes"},
      {"local checksum differs", withFile([](ZipItem& i) { i.localCrcXor = 0x10; }),
       UnpackStatus::Unreadable, "another checksum"},
      {"entry listed twice", withFile([](ZipItem& i) { i.listedTwice = true; }),
       UnpackStatus::Unreadable, "overlaps"},
      {"local field makes a file a link",
       withFile([](ZipItem& i) { i.localExtra = modeExtra(S_IFLNK | 0777); }),
       UnpackStatus::Unreadable, "another kind"},
      {"data that fails its checksum", badData, UnpackStatus::Unreadable, "CRC"},
      {"entry counts that disagree", withEndField(8, 3), UnpackStatus::Unreadable, "entry counts"},
      {"another part of a split archive", withEndField(4, 1), UnpackStatus::Unreadable,
       "one part of several"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/damaged-XXXXXX"));
    const UnpackResult r = unpackPayload(c.bytes.data(), c.bytes.size(), out.path());
    EXPECT_EQ(r.status, c.expected) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(c.message)) << r.message.toStdString();
    // Refused before anything was written, except for the damaged data, found as it is read.
    if (std::string(c.what) != "data that fails its checksum") {
      EXPECT_EQ(listing(out.path()), QStringList());
    }
  }
  // The same from a file on disk.
  const QString cut = dest.path() + "/../cut.zip";
  ASSERT_TRUE(writeFile(cut, sound.substr(0, sound.size() * 2 / 3)));
  EXPECT_EQ(unpackPayload(cut, dest.path()).status, UnpackStatus::Unreadable);
  EXPECT_EQ(listing(dest.path()), QStringList());
}

TEST_F(PayloadArchiveTest, ABundleWithoutItsProgramIsIncomplete) {
  const std::string B = "Corvia Prime.app/";
  const struct {
    const char* what;
    std::vector<ZipItem> items;
  } cases[] = {
      {"no program", {zipFolder(B), zipFile(B + "libcorviahost.so", "library", 0755)}},
      {"program not executable", {zipFolder(B), zipFile(B + "corvia", "#!/bin/sh\n", 0644)}},
      {"program is a folder", {zipFolder(B), zipFolder(B + "corvia"), zipFile(B + "corvia/x", "")}},
      {"program is a link",
       {zipFolder(B), zipFile(B + "real", "#!/bin/sh\n", 0755), zipLink(B + "corvia", "real")}},
      {"program is empty", {zipFolder(B), zipFile(B + "corvia", "", 0755)}},
      {"program is no program", {zipFolder(B), zipFile(B + "corvia", "just text\n", 0755)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/noprogram-XXXXXX"));
    const std::string bytes = zipBytes(c.items);
    const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), out.path());
    EXPECT_EQ(r.status, UnpackStatus::Incomplete) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("Corvia Prime.app/corvia")) << r.message.toStdString();
  }
}

// The unpacked folder is held against what the archive listed: anything missing, of another
// kind, mode or size, pointing elsewhere or added is found.
TEST_F(PayloadArchiveTest, TheStagedBundleIsCheckedWhole) {
  const QString b = QStringLiteral("/Corvia Prime.app");
  const struct {
    const char* what;
    std::function<void(const QString&)> spoil;
    const char* names;
  } cases[] = {
      {"program not executable",
       [&](const QString& s) { ::chmod(QFile::encodeName(s + b + "/corvia").constData(), 0644); },
       "corvia"},
      {"program removed", [&](const QString& s) { QFile::remove(s + b + "/corvia"); }, "corvia"},
      {"file removed",
       [&](const QString& s) { QFile::remove(s + b + "/resources/RegExPattern.txt"); },
       "RegExPattern.txt"},
      {"file made executable",
       [&](const QString& s) {
         ::chmod(QFile::encodeName(s + b + "/resources/RegExPattern.txt").constData(), 0755);
       },
       "RegExPattern.txt"},
      {"file cut short",
       [&](const QString& s) { ::truncate(QFile::encodeName(s + b + "/libcorviahost.so"), 2); },
       "libcorviahost.so"},
      {"link made a file",
       [&](const QString& s) {
         QFile::remove(s + b + "/plugins/host.so");
         writeFile(s + b + "/plugins/host.so", "library");
       },
       "host.so"},
      {"link pointing elsewhere",
       [&](const QString& s) {
         QFile::remove(s + b + "/plugins/host.so");
         QFile::link("Prostana.plugin/Prostana.so", s + b + "/plugins/host.so");
       },
       "host.so"},
      {"folder made a file",
       [&](const QString& s) {
         QDir(s + b + "/resources").removeRecursively();
         writeFile(s + b + "/resources", "x");
       },
       "resources"},
      {"file added", [&](const QString& s) { writeFile(s + b + "/extra", "x"); }, "extra"},
      // What the disk holds is read back: same size, other bytes (a write lost or padded).
      {"file's bytes changed",
       [&](const QString& s) {
         QFile f(s + b + "/libcorviahost.so");
         if (f.open(QIODevice::ReadWrite)) f.write("LIBRARY");
       },
       "libcorviahost.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/staged-XXXXXX"));
    const std::string bytes = zipBytes(smallBundle());
    const UnpackResult unpacked = unpackPayload(bytes.data(), bytes.size(), out.path());
    ASSERT_TRUE(unpacked.ok()) << unpacked.message.toStdString();
    EXPECT_TRUE(checkStagedBundle(out.path(), unpacked.manifest).ok());
    c.spoil(out.path());
    const UnpackResult checked = checkStagedBundle(out.path(), unpacked.manifest);
    EXPECT_EQ(checked.status, UnpackStatus::Incomplete);
    EXPECT_TRUE(checked.message.contains(c.names)) << checked.message.toStdString();
  }
}

// ---- One archive, two readings ----------------------------------------------------------------

// Little-endian fields, as a zip archive writes them.
void put16(std::string& s, std::uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
void put64(std::string& s, std::uint64_t v) {
  put32(s, std::uint32_t(v));
  put32(s, std::uint32_t(v >> 32));
}
std::uint32_t crcOf(const std::string& data) {
  return std::uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

std::string localRecord(const ZipItem& item) {
  std::string out;
  put32(out, 0x04034b50);
  put16(out, 20);
  put16(out, 0x0800);
  put16(out, 0);
  put32(out, 0);
  put32(out, crcOf(item.data));
  put32(out, std::uint32_t(item.data.size()));
  put32(out, std::uint32_t(item.data.size()));
  put16(out, std::uint32_t(item.name.size()));
  put16(out, 0);
  return out + item.name + item.data;
}

std::string centralRecord(const ZipItem& item, std::uint32_t offset, const std::string& comment) {
  std::string out;
  put32(out, 0x02014b50);
  put16(out, (3u << 8) | 20u);
  put16(out, 20);
  put16(out, 0x0800);
  put16(out, 0);
  put32(out, 0);
  put32(out, crcOf(item.data));
  put32(out, std::uint32_t(item.data.size()));
  put32(out, std::uint32_t(item.data.size()));
  put16(out, std::uint32_t(item.name.size()));
  put16(out, 0);
  put16(out, std::uint32_t(comment.size()));
  put16(out, 0);
  put16(out, 0);
  put32(out, item.mode << 16);
  put32(out, offset);
  return out + item.name + comment;
}

std::string endRecord(std::uint32_t entries, std::uint32_t size, std::uint32_t offset,
                      const std::string& comment) {
  std::string out;
  put32(out, 0x06054b50);
  put32(out, 0);
  put16(out, entries);
  put16(out, entries);
  put32(out, size);
  put32(out, offset);
  put16(out, std::uint32_t(comment.size()));
  return out + comment;
}

const std::string kCheckedProgram = "#!/bin/sh\nexit 0\n";
const std::string kOtherProgram = "#!/bin/sh\nexit 7\n";  // as long, with its own checksum

enum class SecondDirectory {
  None,               // only the first directory (the other program's bytes lie unlisted)
  InTheComment,       // behind a false end record inside the end record's comment
  BehindZip64Locator  // a zip64 end record found through a locator put before the end record
};

// The small bundle with directory A; the other program's bytes in the archive too, and, where
// asked, directory B: the same entries, names and sizes, the program pointing at those bytes.
std::string twoReadings(SecondDirectory second) {
  const std::vector<ZipItem> items = smallBundle(kCheckedProgram);
  std::string out;
  std::vector<std::uint32_t> offsets;
  for (const ZipItem& item : items) {
    offsets.push_back(std::uint32_t(out.size()));
    out += localRecord(item);
  }
  const std::uint32_t otherOffset = std::uint32_t(out.size());
  const ZipItem other = zipFile("Corvia Prime.app/corvia", kOtherProgram, 0755);
  out += localRecord(other);
  auto directory = [&](bool pointElsewhere, const std::string& lastComment) {
    std::string d;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool program = items[i].name == other.name;
      d += centralRecord(program && pointElsewhere ? other : items[i],
                         program && pointElsewhere ? otherOffset : offsets[i],
                         i + 1 == items.size() ? lastComment : std::string());
    }
    return d;
  };
  const std::uint32_t n = std::uint32_t(items.size());
  const std::string b = directory(true, {});

  switch (second) {
    case SecondDirectory::None: {
      const std::string a = directory(false, {});
      const std::uint32_t at = std::uint32_t(out.size());
      return out + a + endRecord(n, std::uint32_t(a.size()), at, {});
    }
    case SecondDirectory::InTheComment: {
      const std::string a = directory(false, {});
      const std::uint32_t at = std::uint32_t(out.size());
      const std::uint32_t bAt = at + std::uint32_t(a.size()) + 22;
      // The false end record's own comment does not reach the end: a reader that asks for
      // that passes over it.
      const std::string comment = b + endRecord(n, std::uint32_t(b.size()), bAt, {}) + "pad";
      return out + a + endRecord(n, std::uint32_t(a.size()), at, comment);
    }
    case SecondDirectory::BehindZip64Locator: {
      const std::uint32_t bAt = std::uint32_t(out.size());
      out += b;
      const std::uint32_t recordAt = std::uint32_t(out.size());
      put32(out, 0x06064b50);
      put64(out, 44);
      put16(out, 45);
      put16(out, 45);
      put32(out, 0);
      put32(out, 0);
      put64(out, n);
      put64(out, n);
      put64(out, b.size());
      put64(out, bAt);
      // The locator, hidden as the comment of A's last record, right before A's end record.
      std::string locator;
      put32(locator, 0x07064b50);
      put32(locator, 0);
      put64(locator, recordAt);
      put32(locator, 1);
      const std::string a = directory(false, locator);
      const std::uint32_t at = std::uint32_t(out.size());
      return out + a + endRecord(n, std::uint32_t(a.size()), at, {});
    }
  }
  return {};
}

std::string fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// What the careful reading checked is what gets written: an archive that another reader
// would see through a second central directory is refused, and the other program's bytes
// never reach the disk.
TEST_F(PayloadArchiveTest, AnArchiveThatReadsTwoWaysIsRefused) {
  const struct {
    const char* what;
    SecondDirectory second;
    UnpackStatus expected;
  } cases[] = {
      {"one directory, unlisted bytes beside it", SecondDirectory::None, UnpackStatus::Ok},
      {"a second directory in the end record's comment", SecondDirectory::InTheComment,
       UnpackStatus::Unreadable},
      {"a second directory behind a zip64 locator", SecondDirectory::BehindZip64Locator,
       UnpackStatus::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/two-XXXXXX"));
    const std::string bytes = twoReadings(c.second);
    const QString path = out.path() + "/../" + QFileInfo(out.path()).fileName() + ".zip";
    ASSERT_TRUE(writeFile(path, bytes));
    const UnpackResult r = unpackPayload(path, out.path());
    QFile::remove(path);
    EXPECT_EQ(r.status, c.expected) << r.message.toStdString();
    const QString program = out.path() + "/Corvia Prime.app/corvia";
    if (c.expected == UnpackStatus::Ok) {
      EXPECT_EQ(fileBytes(program), kCheckedProgram);
    } else {
      EXPECT_FALSE(r.message.isEmpty());
      EXPECT_NE(fileBytes(program), kOtherProgram);
    }
  }
}

// The archive rewritten in place while it is being unpacked (its program last, among many
// entries): what is installed is what was checked, never the new bytes.
TEST_F(PayloadArchiveTest, AnArchiveRewrittenWhileItIsUnpackedInstallsOnlyCheckedBytes) {
  std::vector<ZipItem> items = {zipFolder("Corvia Prime.app/"),
                                zipFolder("Corvia Prime.app/resources/")};
  for (int i = 0; i < 3000; ++i)
    items.push_back(zipFile("Corvia Prime.app/resources/r" + std::to_string(i), "resource"));
  items.push_back(zipFile("Corvia Prime.app/corvia", kCheckedProgram, 0755));
  const std::string checked = zipBytes(items);
  items.back().data = kOtherProgram;
  const std::string rewritten = zipBytes(items);
  ASSERT_EQ(checked.size(), rewritten.size());

  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "from a file" : "from memory");
    QTemporaryDir out(testRoot() + QStringLiteral("/rewritten-XXXXXX"));
    const QString path = out.path() + "/../" + QFileInfo(out.path()).fileName() + ".zip";
    ASSERT_TRUE(writeFile(path, checked));
    std::string memory = checked;
    // Rewrites the archive as soon as the first entry is on disk.
    std::atomic<bool> rewrote{false};
    std::thread writer([&] {
      const QString first = out.path() + "/Corvia Prime.app";
      for (int i = 0; i < 20000 && !QFileInfo::exists(first); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (fromFile) {
        QFile f(path);
        if (f.open(QIODevice::ReadWrite)) {
          f.write(rewritten.data(),
                  qint64(rewritten.size()));  // in place: same file, no truncation
          f.close();
        }
      } else {
        for (std::size_t i = 0; i < memory.size(); ++i)
          if (memory[i] != rewritten[i]) memory[i] = rewritten[i];
      }
      rewrote = true;
    });
    const UnpackResult r = fromFile ? unpackPayload(path, out.path())
                                    : unpackPayload(memory.data(), memory.size(), out.path());
    writer.join();
    QFile::remove(path);
    EXPECT_TRUE(rewrote);
    const std::string program = fileBytes(out.path() + "/Corvia Prime.app/corvia");
    EXPECT_NE(program, kOtherProgram) << r.message.toStdString();
    if (fromFile) {
      // A private copy was read: the rewrite changed nothing of the install.
      EXPECT_TRUE(r.ok()) << r.message.toStdString();
      EXPECT_EQ(program, kCheckedProgram);
    } else {
      EXPECT_FALSE(r.ok());
    }
  }
}

TEST_F(PayloadArchiveTest, DamagedOrMissingArchivesAreUnreadable) {
  const std::string garbage = "this is not a zip archive at all";
  EXPECT_EQ(unpackPayload(garbage.data(), garbage.size(), dest.path()).status,
            UnpackStatus::Unreadable);
  // Cut inside a file's data.
  std::string cut = zipBytes(
      {zipFolder("Corvia Prime.app/"), zipFile("Corvia Prime.app/big", std::string(10000, 'x'))});
  cut.resize(5000);
  EXPECT_EQ(unpackPayload(cut.data(), cut.size(), dest.path()).status, UnpackStatus::Unreadable);
  EXPECT_EQ(unpackPayload(dest.path() + "/missing.zip", dest.path()).status,
            UnpackStatus::Unreadable);
}

// ---- What is installed is what was checked ------------------------------------------------

// Four bytes that, put at the end of `data`, give it the CRC-32 `target`. The checksum of the
// last four bytes is an affine map of them, so they solve 32 equations over GF(2).
std::string withChecksum(const std::string& data, std::uint32_t target) {
  auto crcWith = [&data](std::uint32_t tail) {
    std::string d = data;
    put32(d, tail);
    return crcOf(d);
  };
  const std::uint32_t base = crcWith(0);
  std::uint32_t rows[32] = {};  // per checksum bit: which tail bits flip it
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint32_t column = crcWith(1u << bit) ^ base;
    for (int r = 0; r < 32; ++r)
      if ((column >> r) & 1u) rows[r] |= 1u << bit;
  }
  std::uint32_t wanted[32];
  for (int r = 0; r < 32; ++r) wanted[r] = ((target ^ base) >> r) & 1u;
  int pivots[32];
  int rank = 0;
  for (int bit = 0; bit < 32 && rank < 32; ++bit) {
    int found = -1;
    for (int r = rank; r < 32 && found < 0; ++r)
      if ((rows[r] >> bit) & 1u) found = r;
    if (found < 0) continue;
    std::swap(rows[rank], rows[found]);
    std::swap(wanted[rank], wanted[found]);
    for (int r = 0; r < 32; ++r) {
      if (r != rank && ((rows[r] >> bit) & 1u)) {
        rows[r] ^= rows[rank];
        wanted[r] ^= wanted[rank];
      }
    }
    pivots[rank++] = bit;
  }
  std::uint32_t tail = 0;
  for (int r = 0; r < rank; ++r)
    if (wanted[r]) tail |= 1u << pivots[r];
  std::string forged = data;
  put32(forged, tail);
  return forged;
}

// The checked program and a hidden one beside it, as long and with the same CRC-32.
const std::string kRealProgram = "#!/bin/sh\nexit 0\n# the program that was checked\n";
std::string hiddenProgram() {
  std::string body = "#!/bin/sh\nexit 7\n#";
  body.resize(kRealProgram.size() - 4, '-');
  return withChecksum(body, crcOf(kRealProgram));
}

// A Unicode Path extra field names an entry otherwise than its header: another reader unpacks
// the hidden program as "corvia", while the checked directory lists the real one there.
TEST_F(PayloadArchiveTest, AnEntryRenamedByAUnicodePathFieldIsRefused) {
  const std::string hidden = hiddenProgram();
  ASSERT_EQ(hidden.size(), kRealProgram.size());
  ASSERT_EQ(crcOf(hidden), crcOf(kRealProgram));
  ASSERT_NE(hidden, kRealProgram);
  const std::string program = "Corvia Prime.app/corvia", tool = "Corvia Prime.app/tool";
  auto archive = [&](std::function<void(ZipItem & real, ZipItem & other)> mark) {
    std::vector<ZipItem> items = smallBundle(kRealProgram);
    items.push_back(zipFile(tool, hidden, 0755));
    mark(items[1], items.back());
    return zipBytes(items);
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* refusal;  // null: accepted
  } cases[] = {
      {"each local header names the other", archive([&](ZipItem& real, ZipItem& other) {
         real.localExtra = unicodePathExtra(program, tool);
         other.localExtra = unicodePathExtra(tool, program);
       }),
       "Unicode Path"},
      {"each central record names the other", archive([&](ZipItem& real, ZipItem& other) {
         real.centralExtra = unicodePathExtra(program, tool);
         other.centralExtra = unicodePathExtra(tool, program);
       }),
       "Unicode Path"},
      {"only the hidden one is renamed", archive([&](ZipItem&, ZipItem& other) {
         other.localExtra = unicodePathExtra(tool, program);
       }),
       "Unicode Path"},
      // A first field with the entry's own name, a second that renames it: the last one read
      // is the name the archive is read with.
      {"a second field names the other", archive([&](ZipItem& real, ZipItem& other) {
         real.localExtra = unicodePathExtra(program, program) + unicodePathExtra(program, tool);
         other.localExtra = unicodePathExtra(tool, tool) + unicodePathExtra(tool, program);
       }),
       "renames it to \"Corvia Prime.app/tool\""},
      {"the field gives the entry's own name", archive([&](ZipItem& real, ZipItem&) {
         real.localExtra = unicodePathExtra(program, program);
       }),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/renamed-XXXXXX"));
    const UnpackResult r = unpackPayload(c.bytes.data(), c.bytes.size(), out.path());
    const std::string installed = fileBytes(out.path() + "/Corvia Prime.app/corvia");
    EXPECT_NE(installed, hidden);
    if (c.refusal) {
      EXPECT_EQ(r.status, UnpackStatus::Rejected) << r.message.toStdString();
      EXPECT_TRUE(r.message.contains(c.refusal)) << r.message.toStdString();
      EXPECT_EQ(listing(out.path()), QStringList());
    } else {
      EXPECT_TRUE(r.ok()) << r.message.toStdString();
      EXPECT_EQ(installed, kRealProgram);
      EXPECT_EQ(fileBytes(out.path() + "/Corvia Prime.app/tool"), hidden);
    }
  }
}

// Entries whose central records come in another order than their local headers and data (as
// an archive that was added to or rewritten may have them): each is written under its own
// name, with its own bytes and mode.
TEST_F(PayloadArchiveTest, EntriesListedInAnotherOrderThanTheirDataAreWrittenAsListed) {
  std::vector<ZipItem> items = smallBundle();
  items.push_back(zipFile("Corvia Prime.app/resources/first.txt", "first file"));
  items.push_back(zipFile("Corvia Prime.app/resources/second.sh", "second one", 0755));
  const std::size_t n = items.size();
  std::vector<std::size_t> reversed, interleaved;
  for (std::size_t i = 0; i < n; ++i) {
    reversed.push_back(n - 1 - i);
    interleaved.push_back(i % 2 == 0 ? i / 2 : n - 1 - i / 2);
  }
  for (const auto& order : {reversed, interleaved}) {
    QTemporaryDir out(testRoot() + QStringLiteral("/order-XXXXXX"));
    const std::string bytes = zipBytes(items, order);
    const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), out.path());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.entries, n);
    const QString b = out.path() + "/Corvia Prime.app";
    EXPECT_EQ(fileBytes(b + "/corvia"), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(fileBytes(b + "/resources/first.txt"), "first file");
    EXPECT_EQ(fileBytes(b + "/resources/second.sh"), "second one");
    EXPECT_EQ(modeOf(b + "/resources/first.txt") & 07777, 0644u);
    EXPECT_EQ(modeOf(b + "/resources/second.sh") & 07777, 0755u);
    EXPECT_EQ(QFile::symLinkTarget(b + "/plugins/host.so"), b + "/libcorviahost.so");
  }
}

// "Café" as other systems store it (decomposed, NFD) and as most do (composed, NFC).
TEST_F(PayloadArchiveTest, NamesInEitherUnicodeNormalisationAreOneName) {
  const std::string folder = "Corvia Prime.app/resources/";
  const std::string nfc = folder + "Caf\xC3\xA9.txt", nfd = folder + "Cafe\xCC\x81.txt";
  auto with = [](std::vector<ZipItem> more) {
    std::vector<ZipItem> items = smallBundle();
    items.insert(items.end(), more.begin(), more.end());
    return items;
  };
  ZipItem nfdLocally = zipFile(nfc, "menu");
  nfdLocally.localName = nfd;
  const struct {
    const char* what;
    std::vector<ZipItem> items;
    UnpackStatus expected;
    std::string writtenAs;  // the name on disk: the central directory's
  } cases[] = {
      {"stored decomposed", with({zipFile(nfd, "menu")}), UnpackStatus::Ok, nfd},
      // Readers that go by the local headers would find another name.
      {"decomposed in the local header only", with({nfdLocally}), UnpackStatus::Unreadable, {}},
      {"both forms listed",
       with({zipFile(nfc, "menu"), zipFile(nfd, "other")}),
       UnpackStatus::Rejected,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/nfd-XXXXXX"));
    const std::string bytes = zipBytes(c.items);
    const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), out.path());
    EXPECT_EQ(r.status, c.expected) << r.message.toStdString();
    if (c.expected == UnpackStatus::Ok) {
      EXPECT_EQ(fileBytes(out.path() + "/" + QString::fromStdString(c.writtenAs)), "menu");
    } else {
      EXPECT_TRUE(r.message.contains(c.expected == UnpackStatus::Rejected ? "named twice"
                                                                          : "names another file"))
          << r.message.toStdString();
    }
  }
}

// Names written without the UTF-8 flag are code page 437, as zip archives define them; a name
// flagged as UTF-8 must be UTF-8; the local header must give the directory's very bytes.
TEST_F(PayloadArchiveTest, NamesWithoutTheUtf8FlagAreCodePage437) {
  const std::string folder = "Corvia Prime.app/resources/";
  auto cp437 = [](const std::string& name, const std::string& data) {
    ZipItem item = zipFile(name, data);
    item.utf8 = false;
    return item;
  };
  auto with = [](std::vector<ZipItem> more) {
    std::vector<ZipItem> items = smallBundle();
    items.insert(items.end(), more.begin(), more.end());
    return items;
  };
  ZipItem otherLocally = cp437(folder + "\x82.txt", "one");
  otherLocally.localName = folder + "\x83.txt";
  ZipItem notUtf8 = zipFile(folder + "caf\x82.txt", "menu");
  const struct {
    const char* what;
    std::vector<ZipItem> items;
    UnpackStatus expected;
    QStringList written;  // name (UTF-8 on disk) and bytes, in pairs
    const char* message;
  } cases[] = {
      {"accented name",
       with({cp437(folder + "caf\x82-\x8A.txt", "menu")}),
       UnpackStatus::Ok,
       {QStringLiteral("café-è.txt"), QStringLiteral("menu")},
       ""},
      {"two names a byte apart",
       with({cp437(folder + "\x82.txt", "one"), cp437(folder + "\x83.txt", "two")}),
       UnpackStatus::Ok,
       {QStringLiteral("é.txt"), QStringLiteral("one"), QStringLiteral("â.txt"),
        QStringLiteral("two")},
       ""},
      {"box drawing and Greek",
       with({cp437(folder + "\xC9\xCD\xBB\xE0\xE1.txt", "box")}),
       UnpackStatus::Ok,
       {QStringLiteral("╔═╗αß.txt"), QStringLiteral("box")},
       ""},
      {"flagged UTF-8 but not", with({notUtf8}), UnpackStatus::Rejected, {}, "not UTF-8"},
      {"local name another byte",
       with({otherLocally}),
       UnpackStatus::Unreadable,
       {},
       "names another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir out(testRoot() + QStringLiteral("/cp437-XXXXXX"));
    const std::string bytes = zipBytes(c.items);
    const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), out.path());
    EXPECT_EQ(r.status, c.expected) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message))) << r.message.toStdString();
    for (qsizetype i = 0; i + 1 < c.written.size(); i += 2) {
      EXPECT_EQ(fileBytes(out.path() + "/" + QString::fromStdString(folder) + c.written[i]),
                c.written[i + 1].toStdString());
    }
    if (c.expected != UnpackStatus::Ok) {
      EXPECT_FALSE(QFileInfo::exists(out.path() + "/Corvia Prime.app/resources"));
    }
  }
}

// ---- Paths longer than the system's limit --------------------------------------------------

// `levels` folders of `width` letters each below the bundle, then the file `file`.
std::string deepName(int levels, int width, const std::string& file) {
  std::string name = "Corvia Prime.app/";
  for (int i = 0; i < levels; ++i)
    name += std::string(std::size_t(width), char('a' + i % 26)) + "/";
  return name + file;
}

// Nothing below `folder` (which stays), walked through open folders.
QStringList leftBelow(const QString& folder) {
  QStringList left;
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return {QStringLiteral("(cannot open %1)").arg(folder)};
  tree::Walk walk;
  walk.entry = [&](int, const std::string&, const struct stat& st) {
    QStringList parts;
    for (std::size_t i = 1; i < walk.path().size(); ++i)
      parts << QString::fromStdString(walk.path()[i]);
    if (!parts.isEmpty()) left << parts.join('/');
    return S_ISDIR(st.st_mode);
  };
  walk.leave = [](int, const std::string&) {};
  walk.run(fd, ".");
  ::close(fd);
  return left;
}

// A name that no installed path could hold is refused before anything is written, with that
// reason; one that fits below the install folder is unpacked and checked through open folders,
// though the unpacking folder in front of it passes the system's limit.
TEST_F(PayloadArchiveTest, NamesLongerThanAnInstalledPathCanBeAreRefusedBeforeWriting) {
  // About 4.9 KB in 21 levels: longer than any path.
  const std::string tooDeep = deepName(21, 230, "zero.bin");
  ASSERT_GT(tooDeep.size(), std::size_t(PATH_MAX));
  std::vector<ZipItem> items = smallBundle();
  items.push_back(zipFile(tooDeep, std::string(4096, '\0')));
  UnpackResult r = unpack(items);
  EXPECT_EQ(r.status, UnpackStatus::Rejected) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains("name too long")) << r.message.toStdString();
  EXPECT_EQ(leftBelow(dest.path()), QStringList());

  // One part longer than a file system's name.
  items = smallBundle();
  items.push_back(zipFile("Corvia Prime.app/" + std::string(NAME_MAX + 1, 'n'), "x"));
  r = unpack(items);
  EXPECT_EQ(r.status, UnpackStatus::Rejected) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains("name too long")) << r.message.toStdString();
  EXPECT_EQ(leftBelow(dest.path()), QStringList());
}

TEST_F(PayloadArchiveTest, ADeepBundleIsCheckedAndRemovedThroughOpenFolders) {
  // An unpacking folder of a long path, and a name that fits PATH_MAX alone (20 levels): the
  // two together do not.
  QTemporaryDir outer(testRoot() + QStringLiteral("/deep-XXXXXX"));
  const QString folder = outer.path() + "/" + QString(120, QLatin1Char('u'));
  ASSERT_TRUE(QDir().mkpath(folder));
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  const std::string deep = deepName(20, 200, "deep.txt");
  ASSERT_LT(deep.size(), std::size_t(PATH_MAX));
  ASSERT_GT(std::size_t(QFile::encodeName(folder).size()) + 1 + deep.size(), std::size_t(PATH_MAX));
  std::vector<ZipItem> items = smallBundle();
  items.push_back(zipFile(deep, "deep"));
  const std::string bytes = zipBytes(items);
  const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), folder);
  EXPECT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_TRUE(leftBelow(folder).contains(QString::fromStdString(deep)));

  // A file added down there is found, however deep.
  {
    int at = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    for (const QString& part : QString::fromStdString(deep).split('/').mid(0, 21)) {
      const int next = ::openat(at, QFile::encodeName(part).constData(), O_RDONLY | O_DIRECTORY);
      ::close(at);
      at = next;
    }
    ASSERT_GE(at, 0);
    const int added = ::openat(at, "added", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(added, 0);
    ::close(added);
    ::close(at);
  }
  const UnpackResult checked = checkStagedBundle(folder, r.manifest);
  EXPECT_EQ(checked.status, UnpackStatus::Incomplete);
  EXPECT_TRUE(checked.message.contains("added\" is not in the archive"))
      << checked.message.toStdString();

  const int fd = ::open(QFile::encodeName(outer.path()).constData(), O_RDONLY | O_DIRECTORY);
  std::string why;
  EXPECT_TRUE(
      tree::removeTree(fd, QFile::encodeName(QFileInfo(folder).fileName()).toStdString(), &why))
      << why;
  ::close(fd);
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// A folder moved while a removal walks it: the walk stops where it would climb back into
// another folder than the one it came down from, or leave a folder its name no longer names
// (another folder may have taken that name), and says so; what is outside the tree stays, and
// the removal never says it removed it all.
TEST_F(PayloadArchiveTest, AFolderMovedDuringARemovalStopsItThere) {
  const struct {
    const char* what;
    const char* from;  // moved when the walk meets "trigger" inside it
    const char* to;
    bool replaced;  // an empty folder takes its name
  } cases[] = {
      {"a folder moved to another parent", "tree/a/b", "elsewhere/b", false},
      {"a folder renamed beside itself", "tree/a/b", "tree/a/b2", false},
      {"the tree itself renamed", "tree", "tree2", false},
      {"a folder moved away, another in its place", "tree/a/b", "elsewhere/b", true},
      {"the tree moved away, another in its place", "tree", "elsewhere/tree", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir work(testRoot() + QStringLiteral("/moved-XXXXXX"));
    const QString w = work.path();
    ASSERT_TRUE(QDir().mkpath(w + "/tree/a/b") && QDir().mkpath(w + "/tree/c") &&
                QDir().mkpath(w + "/elsewhere/kept"));
    for (const char* file : {"tree/a/b/trigger", "tree/a/b/f", "tree/a/f", "tree/c/f",
                             "elsewhere/f", "elsewhere/kept/f"})
      ASSERT_TRUE(writeFile(w + "/" + file, "x"));

    const int fd = ::open(QFile::encodeName(w).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    tree::Walk walk;
    tree::removeWhatIsWalked(walk);
    const auto remove = walk.entry;
    walk.entry = [&](int at, const std::string& name, const struct stat& st) {
      if (name == "trigger") {
        EXPECT_TRUE(QDir().rename(w + "/" + c.from, w + "/" + c.to));
        if (c.replaced) {
          EXPECT_TRUE(QDir().mkdir(w + "/" + c.from));
        }
      }
      return remove(at, name, st);
    };
    EXPECT_FALSE(walk.run(fd, "tree"));
    ::close(fd);
    EXPECT_TRUE(walk.trouble().find("moved while it was walked") != std::string::npos)
        << walk.trouble();
    EXPECT_TRUE(QFileInfo::exists(w + "/elsewhere/f"));
    EXPECT_TRUE(QFileInfo::exists(w + "/elsewhere/kept/f"));
    if (c.replaced) {
      EXPECT_TRUE(QFileInfo(w + "/" + c.from).isDir());
    }
  }
}

TEST_F(PayloadArchiveTest, DeflatedEntriesAreInflatedAndHeldToTheirChecksum) {
  std::vector<ZipItem> items = smallBundle();
  items.push_back(zipFile("Corvia Prime.app/resources/big.txt", std::string(300000, 'z')));
  items.push_back(zipFile("Corvia Prime.app/resources/empty.txt", ""));
  for (ZipItem& item : items) item.deflated = true;
  const std::string sound = zipBytes(items);
  const UnpackResult r = unpackPayload(sound.data(), sound.size(), dest.path());
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(fileBytes(dest.path() + "/Corvia Prime.app/corvia"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(fileBytes(dest.path() + "/Corvia Prime.app/resources/big.txt"),
            std::string(300000, 'z'));
  EXPECT_EQ(QFile::symLinkTarget(dest.path() + "/Corvia Prime.app/plugins/host.so"),
            dest.path() + "/Corvia Prime.app/libcorviahost.so");

  // The big file's deflated bytes spoilt: the stream breaks or gives other bytes.
  std::string spoilt = sound;
  const std::size_t at = spoilt.find(deflatedBytes(std::string(300000, 'z')));
  ASSERT_NE(at, std::string::npos);
  spoilt[at + 20] = char(spoilt[at + 20] ^ 0x55);
  QTemporaryDir out(testRoot() + QStringLiteral("/deflated-XXXXXX"));
  const UnpackResult damaged = unpackPayload(spoilt.data(), spoilt.size(), out.path());
  EXPECT_EQ(damaged.status, UnpackStatus::Unreadable) << damaged.message.toStdString();
  EXPECT_TRUE(damaged.message.contains("big.txt")) << damaged.message.toStdString();
}

// A temporary folder that fills up halfway through: the unpacking fails, saying why, instead
// of leaving files of the right size that hold nothing.
TEST_F(PayloadArchiveTest, AFolderThatFillsUpFailsTheUnpacking) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  n2::testing::SmallDisk disk(dest.path() + "/disk", 256 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  std::vector<ZipItem> items = smallBundle();
  for (int i = 0; i < 4; ++i) {
    std::string data(100 * 1024, char('a' + i));
    items.push_back(zipFile("Corvia Prime.app/lib" + std::to_string(i) + ".so", data, 0755));
  }
  const std::string bytes = zipBytes(items);
  const UnpackResult r = unpackPayload(bytes.data(), bytes.size(), disk.folder());
  EXPECT_EQ(r.status, UnpackStatus::WriteFailed) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains("No space left on device")) << r.message.toStdString();
  EXPECT_TRUE(r.message.contains(".so")) << r.message.toStdString();
}

}  // namespace
}  // namespace quillon
