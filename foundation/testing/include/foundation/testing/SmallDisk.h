#pragma once
// A small disk of a test's own: a tmpfs of a few hundred kilobytes mounted on a private folder,
// so that writing fills it for real (ENOSPC from the kernel, as on a full disk). The mount lives
// in a mount namespace of the test process's own: nothing outside the process (and its child
// processes, which share it) sees it, and nothing stays mounted once the process ends.
//
// Mounting needs the right to (root, or CAP_SYS_ADMIN). The namespace must be entered while the
// process has one thread only: enterPrivateMountNamespace() from a static initialiser of the test
// program. Where either is refused, available() is false and unavailableReason() says why; the
// tests that need a full disk skip.

#include <errno.h>
#include <sched.h>
#include <sys/mount.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstring>

namespace n2::testing {

class SmallDisk {
 public:
  // Call once, before any thread exists. The result also comes from available().
  static bool enterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
      reason() = QStringLiteral("no mount namespace of its own: ") + errorText();
      return false;
    }
    // Mounts made here must not travel back to the namespace the process came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason() = QStringLiteral("mounts cannot be made private: ") + errorText();
      return false;
    }
    reason() = QString();
    entered() = true;
    return true;
  }
  static bool available() { return entered(); }
  static QString unavailableReason() {
    return reason().isEmpty() ? QStringLiteral("the private mount namespace was not entered")
                              : reason();
  }

  // Mounts a tmpfs of `bytes` (rounded up to pages by the kernel) on `folder`, made when missing;
  // with `inodes`, it holds no more files and folders than that (a folder on a tmpfs takes no
  // byte, only an inode).
  SmallDisk(const QString& folder, qint64 bytes, qint64 inodes = 0) : m_folder(folder) {
    if (!available() || !QDir().mkpath(folder)) return;
    QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (inodes > 0) options += ",nr_inodes=" + QByteArray::number(inodes);
    m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                        MS_NOSUID | MS_NODEV, options.constData()) == 0;
    if (!m_mounted) m_error = errorText();
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool isMounted() const { return m_mounted; }
  QString error() const { return m_error; }
  QString folder() const { return m_folder; }

  // Writes a file named `name` on the disk until no byte more fits; the bytes written.
  qint64 fill(const QString& name = QStringLiteral("filler")) const {
    QFile file(QDir(m_folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return 0;
    const QByteArray block(4096, 'x');
    qint64 total = 0;
    for (qint64 n; (n = file.write(block)) > 0;) total += n;
    // Whatever fits of a last partial page.
    for (qint64 n; (n = file.write(block.constData(), 1)) > 0;) total += n;
    return total;
  }

  // Makes empty files named `prefix`1, 2, ... until the disk takes no more (no file or folder
  // can then be made on it); how many were made.
  int fillNames(const QString& prefix = QStringLiteral("name")) const {
    int made = 0;
    for (;;) {
      QFile file(QDir(m_folder).filePath(prefix + QString::number(made + 1)));
      if (!file.open(QIODevice::WriteOnly)) return made;
      ++made;
    }
  }

 private:
  static QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }
  static bool& entered() {
    static bool value = false;
    return value;
  }
  static QString& reason() {
    static QString value;
    return value;
  }

  QString m_folder;
  bool m_mounted = false;
  QString m_error;
};

}  // namespace n2::testing
