// Unpacking the payload as the user: what a sound archive becomes on disk, and every kind of
// archive that must be refused as a whole.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "InstallTestSupport.h"
#include "install/PayloadArchive.h"

namespace quillon {
namespace {

using namespace quillon::testing;
using Status = UnpackResult::Status;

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
  Status expected;
};

std::vector<BadArchive> badArchives() {
  const std::string B = "Corvia Prime.app/";
  std::vector<BadArchive> cases = {
      {"absolute name", {zipFolder(B), zipFile("/tmp/evil", "x")}, Status::Rejected},
      {"dot-dot name", {zipFolder(B), zipFile("../evil", "x")}, Status::Rejected},
      {"dot-dot inside", {zipFolder(B), zipFile(B + "../../evil", "x")}, Status::Rejected},
      {"outside the bundle", {zipFolder(B), zipFile("Other.app/x", "x")}, Status::Rejected},
      {"file at the top", {zipFile("README", "x"), zipFolder(B)}, Status::Rejected},
      {"bundle is a file", {zipFile("Corvia Prime.app", "x")}, Status::Rejected},
      {"bundle is a link", {zipLink("Corvia Prime.app", "/usr")}, Status::Rejected},
      {"absolute link", {zipFolder(B), zipLink(B + "etc", "/etc")}, Status::Rejected},
      {"link climbing out", {zipFolder(B), zipLink(B + "a/up", "../../..")}, Status::Rejected},
      // Lexically inside, but through the link "s" (to the bundle itself) it climbs out.
      {"link leaving through a link",
       {zipFolder(B), zipFolder(B + "x"), zipLink(B + "s", "."), zipLink(B + "t", "s/x/../..")},
       Status::Rejected},
      {"link to nothing", {zipFolder(B), zipLink(B + "l", "missing")}, Status::Rejected},
      {"write through a link",
       {zipFolder(B), zipFolder(B + "sub"), zipLink(B + "l", "sub"), zipFile(B + "l/f", "x")},
       Status::Rejected},
      {"character device", {zipFolder(B), {B + "dev", S_IFCHR | 0644, ""}}, Status::Rejected},
      {"block device", {zipFolder(B), {B + "blk", S_IFBLK | 0644, ""}}, Status::Rejected},
      {"socket", {zipFolder(B), {B + "sock", S_IFSOCK | 0644, ""}}, Status::Rejected},
      {"named twice",
       {zipFolder(B), zipFile(B + "f", "1"), zipFile(B + "f", "2")},
       Status::Rejected},
      {"file over a folder",
       {zipFolder(B), zipFile(B + "d/f", "1"), zipFile(B + "d", "2")},
       Status::Rejected},
      {"empty archive", {}, Status::MissingBundle},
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
  EXPECT_EQ(unpack(smallBundle(), fewEntries).status, Status::Rejected);

  UnpackLimits fewBytes;
  fewBytes.maxBytes = 1000;
  const std::vector<ZipItem> big = {zipFolder("Corvia Prime.app/"),
                                    zipFile("Corvia Prime.app/big", std::string(1001, 'x'))};
  const UnpackResult r = unpack(big, fewBytes);
  EXPECT_EQ(r.status, Status::Rejected);
  EXPECT_TRUE(r.message.contains("too large"));

  const std::vector<ZipItem> exact = {zipFolder("Corvia Prime.app/"),
                                      zipFile("Corvia Prime.app/big", std::string(1000, 'x'))};
  EXPECT_TRUE(unpack(exact, fewBytes).ok());
}

TEST_F(PayloadArchiveTest, DamagedOrMissingArchivesAreUnreadable) {
  const std::string garbage = "this is not a zip archive at all";
  EXPECT_EQ(unpackPayload(garbage.data(), garbage.size(), dest.path()).status, Status::Unreadable);
  // Cut inside a file's data.
  std::string cut = zipBytes(
      {zipFolder("Corvia Prime.app/"), zipFile("Corvia Prime.app/big", std::string(10000, 'x'))});
  cut.resize(5000);
  EXPECT_EQ(unpackPayload(cut.data(), cut.size(), dest.path()).status, Status::Unreadable);
  EXPECT_EQ(unpackPayload(dest.path() + "/missing.zip", dest.path()).status, Status::Unreadable);
}

}  // namespace
}  // namespace quillon
