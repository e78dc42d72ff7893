#pragma once
// Shared by the installer program's tests: an isolated process with a widget application on
// the offscreen platform, folders that even root cannot write, and waiting for widgets.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <ostream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/testing/IsolatedEnvironment.h"
#include "foundation/testing/QStringPrinting.h"

namespace quillon::apptest {

inline QString testRoot() {
  static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quillon-app-test-XXXXXX"));
  return root.path();
}

// Per-user folders, TMPDIR and the defaults inside the test's own folder; one application.
inline void setUpProcess() {
  static const bool done = [] {
    const QString root = testRoot();
    n2::testing::isolateProcessEnvironment(root);
    QDir().mkpath(root + QStringLiteral("/tmp"));
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
    static int argc = 1;
    static char name[] = "quillon_app_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // kept for the life of the test program
    return true;
  }();
  (void)done;
}

inline mode_t permissionsOf(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder nobody can write into, root included: mode 0555, and for root the immutable flag.
// Restores it when destroyed. `ok()` is false where the file system has no such flag.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const QString& path) : m_path(path) {
    QDir().mkpath(path);
    ::chmod(encoded(), 0555);
    if (::geteuid() == 0) m_immutable = setImmutable(true);
    const QString probe = path + QStringLiteral("/.probe");
    const int fd = ::open(QFile::encodeName(probe).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(QFile::encodeName(probe).constData());
    }
    m_ok = fd < 0;
  }
  ~UnwritableFolder() {
    if (m_immutable) setImmutable(false);
    ::chmod(encoded(), 0755);
  }
  bool ok() const { return m_ok; }

 private:
  QByteArray encoded() const { return QFile::encodeName(m_path); }
  bool setImmutable(bool on) {
    const int fd = ::open(encoded().constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  QString m_path;
  bool m_immutable = false;
  bool m_ok = false;
};

// Runs the event loop until `condition` holds or `ms` have passed; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

}  // namespace quillon::apptest
