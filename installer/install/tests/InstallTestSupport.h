#pragma once
// Shared by the install engine's tests: an isolated process environment with an application
// object, a small zip writer that can write what no sound tool would (absolute names, "..",
// FIFOs, links anywhere), a fake elevator, a scripted helper, and helpers to look at folders.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "foundation/BLAuthentication.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "install/InstallHelperClient.h"

namespace quillon::testing {

// Per-user folders, the temporary folder and the defaults point into one folder of the test
// program, and there is an application object (the sequence waits in nested event loops).
inline QString testRoot() {
  static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quillon-install-test-XXXXXX"));
  return root.path();
}

inline void setUpProcess() {
  static const bool done = [] {
    const QString root = testRoot();
    n2::testing::isolateProcessEnvironment(root);
    QDir().mkpath(root + QStringLiteral("/tmp"));
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    static int argc = 1;
    static char name[] = "quillon_install_test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // kept for the life of the test program
    return true;
  }();
  (void)done;
}

inline bool runningAsRoot() {
  return ::geteuid() == 0;
}

inline QString helperProgram() {
  return QStringLiteral(QUILLON_INSTALL_HELPER);
}

// ---- Zip archives written byte by byte (stored, or deflated by zlib) -------------------------

struct ZipItem {
  std::string name;
  std::uint32_t mode = S_IFREG | 0644;  // type and permission bits, as a Unix zip tool stores them
  std::string data;                     // a file's bytes, or a link's target
  // Damage no sound tool writes: a local header that disagrees with the central directory, or
  // an entry listed twice in it (two records for the same bytes).
  std::string localName = {};        // the local header's name, when not empty
  std::uint32_t localSizeDelta = 0;  // added to the local header's sizes
  std::uint32_t localCrcXor = 0;     // xored into the local header's checksum
  bool listedTwice = false;
  std::string localExtra = {};    // extra fields of the local header
  std::string centralExtra = {};  // extra fields of the central record
  std::string centralName = {};   // the central record's name, when not `name`
  bool deflated = false;
  int level = 9;     // of the deflating
  bool utf8 = true;  // the UTF-8 flag of both headers; without it the names are code page 437
};

// A Unicode Path extra field (0x7075) naming `name`, for a header whose own name is `headerName`.
inline std::string unicodePathExtra(const std::string& headerName, const std::string& name) {
  std::string field;
  auto u16 = [&field](std::uint32_t v) {
    field.push_back(char(v & 0xFF));
    field.push_back(char((v >> 8) & 0xFF));
  };
  const std::uint32_t crc = std::uint32_t(
      ::crc32(0, reinterpret_cast<const Bytef*>(headerName.data()), uInt(headerName.size())));
  u16(0x7075);
  u16(std::uint32_t(5 + name.size()));
  field.push_back(1);  // version
  u16(crc & 0xFFFF);
  u16(crc >> 16);
  return field + name;
}

// Raw deflate (no zlib header), as zip archives hold it.
inline std::string deflatedBytes(const std::string& data, int level = 9) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline ZipItem zipFolder(const std::string& name, std::uint32_t perm = 0755) {
  return {name.back() == '/' ? name : name + "/", S_IFDIR | perm, {}};
}
inline ZipItem zipFile(const std::string& name, const std::string& data,
                       std::uint32_t perm = 0644) {
  return {name, S_IFREG | perm, data};
}
inline ZipItem zipLink(const std::string& name, const std::string& target) {
  return {name, S_IFLNK | 0777, target};
}

// The central directory lists the items in their order, or in `centralOrder` (indexes of items)
// when given; the local headers and data always come in the items' order.
inline std::string zipBytes(const std::vector<ZipItem>& items,
                            const std::vector<std::size_t>& centralOrder = {}) {
  std::string out;
  std::vector<std::string> listed(items.size());  // each item's central record(s)
  std::uint32_t records = 0;
  auto u16 = [](std::string& s, std::uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
  };
  auto u32 = [&](std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  const std::uint32_t dosTime = 0, dosDate = (44u << 9) | (1u << 5) | 1u;  // 2024-01-01
  for (std::size_t index = 0; index < items.size(); ++index) {
    const ZipItem& item = items[index];
    std::string& central = listed[index];
    const std::uint32_t crc = std::uint32_t(
        ::crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), uInt(item.data.size())));
    const std::uint32_t offset = std::uint32_t(out.size());
    const std::string& localName = item.localName.empty() ? item.name : item.localName;
    const std::string& centralName = item.centralName.empty() ? item.name : item.centralName;
    const std::string stored = item.deflated ? deflatedBytes(item.data, item.level) : item.data;
    const std::uint32_t method = item.deflated ? 8 : 0;
    const std::uint32_t flags = item.utf8 ? 0x0800 : 0;  // UTF-8 names
    u32(out, 0x04034b50);
    u16(out, 20);
    u16(out, flags);
    u16(out, method);
    u16(out, dosTime);
    u16(out, dosDate);
    u32(out, crc ^ item.localCrcXor);
    u32(out, std::uint32_t(stored.size()) + item.localSizeDelta);
    u32(out, std::uint32_t(item.data.size()) + item.localSizeDelta);
    u16(out, std::uint32_t(localName.size()));
    u16(out, std::uint32_t(item.localExtra.size()));
    out += localName;
    out += item.localExtra;
    out += stored;

    for (int copy = 0; copy < (item.listedTwice ? 2 : 1); ++copy) {
      ++records;
      u32(central, 0x02014b50);
      u16(central, (3u << 8) | 20u);  // made on Unix: the external attributes hold the mode
      u16(central, 20);
      u16(central, flags);
      u16(central, method);
      u16(central, dosTime);
      u16(central, dosDate);
      u32(central, crc);
      u32(central, std::uint32_t(stored.size()));
      u32(central, std::uint32_t(item.data.size()));
      u16(central, std::uint32_t(centralName.size()));
      u16(central, std::uint32_t(item.centralExtra.size()));
      u16(central, 0);
      u16(central, 0);
      u16(central, 0);
      u32(central, item.mode << 16);
      u32(central, offset);
      central += centralName;
      central += item.centralExtra;
    }
  }
  std::string central;
  for (std::size_t i = 0; i < items.size(); ++i)
    central += listed[centralOrder.empty() ? i : centralOrder.at(i)];
  const std::uint32_t centralOffset = std::uint32_t(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, records);
  u16(out, records);
  u32(out, std::uint32_t(central.size()));
  u32(out, centralOffset);
  u16(out, 0);
  return out;
}

inline bool writeFile(const QString& path, const std::string& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

// A small sound bundle: a program, a library beside it, a resource, a plug-in folder and a
// link inside the bundle.
inline std::vector<ZipItem> smallBundle(const std::string& program = "#!/bin/sh\nexit 0\n") {
  return {zipFolder("Corvia Prime.app/"),
          zipFile("Corvia Prime.app/corvia", program, 0755),
          zipFile("Corvia Prime.app/libcorviahost.so", "library", 0755),
          zipFolder("Corvia Prime.app/resources/"),
          zipFile("Corvia Prime.app/resources/RegExPattern.txt", "pattern"),
          zipFolder("Corvia Prime.app/plugins/Prostana.plugin/"),
          zipFile("Corvia Prime.app/plugins/Prostana.plugin/Prostana.so", "plug-in", 0755),
          zipLink("Corvia Prime.app/plugins/host.so", "../libcorviahost.so")};
}

// ---- Elevation -------------------------------------------------------------------------------

// Stands for pkexec: counts every request for rights; grants them by starting the helper with
// this process's own rights, or refuses them the way pkexec does (the launcher ends at once).
class FakeElevator : public n2::PrivilegeElevator {
 public:
  std::atomic<int> asks{0};
  std::atomic<bool> refuse{false};
  std::atomic<pid_t> lastStarted{-1};  // the helper it started last (a child of this process)

  bool alreadyPrivileged() const override { return false; }
  pid_t startPrivileged(const QString& helperPath, int channelFd) override {
    ++asks;
    n2::PkexecElevator launcher(refuse ? QStringList{QStringLiteral("/bin/false")} : QStringList{});
    const pid_t pid = launcher.startPrivileged(helperPath, channelFd);
    lastStarted = pid;
    return pid;
  }
};

// ---- A helper without a helper ------------------------------------------------------------------

// Notes every verb and answers it with a fixed reply (Ok by default), or throws from it.
class ScriptedHelper : public InstallHelper {
 public:
  std::function<HelperReply(const QString& verb)> answer = [](const QString&) {
    HelperReply r;
    r.status = HelperReply::Status::Ok;
    return r;
  };
  HelperReply check(const QString&) override { return note("check"); }
  HelperReply installFromStaging(const QString&, const QString&,
                                 const n2::HostRunningLock&) override {
    return note("install-from-staging");
  }
  HelperReply removeOldBundle(const QString&, const QString&) override {
    return note("remove-old-bundle");
  }
  HelperReply removeEdition(const QString&, const QString&) override {
    return note("remove-edition");
  }
  QStringList verbs() const {
    std::lock_guard lock(m_mutex);
    return m_verbs;
  }

 private:
  HelperReply note(const QString& verb) {
    {
      std::lock_guard lock(m_mutex);
      m_verbs << verb;
    }
    return answer(verb);
  }
  mutable std::mutex m_mutex;
  QStringList m_verbs;
};

// ---- Looking at folders ----------------------------------------------------------------------

// Every item below `dir` ("relative/path" -> "type mode owner"), links not followed.
inline QStringList listing(const QString& dir) {
  QStringList items;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    const char type = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f';
    items << QStringLiteral("%1 %2 %3 %4")
                 .arg(QDir(dir).relativeFilePath(path))
                 .arg(QLatin1Char(type))
                 .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                 .arg(st.st_uid);
  }
  items.sort();
  return items;
}

// The items below `dir` that others may change or that carry set-id or sticky bits (links
// aside: their own mode means nothing).
inline QStringList unsafeModes(const QString& dir) {
  QStringList found;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) &&
        (st.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX)) != 0)
      found << path;
  }
  return found;
}

inline mode_t modeOf(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace quillon::testing
