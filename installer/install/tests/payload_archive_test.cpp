// Unpacking the payload as the user: what a sound archive becomes on disk, and every kind of
// archive that must be refused as a whole.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "InstallTestSupport.h"
#include "install/PayloadArchive.h"

namespace quillon {
namespace {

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
      {"data that fails its checksum", badData, UnpackStatus::Unreadable, "CRC"},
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

}  // namespace
}  // namespace quillon
