// Unpacks any bytes as the installer's payload. Whatever the unpacker accepts must be a bundle
// that is safe to hand to the install helper: one top-level "Corvia Prime.app", only folders,
// files and links inside it, no mode that others could use, and its program an executable file.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/BundleLinks.h"
#include "install/FolderTree.h"
#include "install/PayloadArchive.h"

namespace {

QString scratchFolder() {
  static const QString base = [] {
    std::string t = QDir::tempPath().toStdString() + "/quillon-zip-fuzz-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    static const QString made = QString::fromStdString(t);
    std::atexit([] { QDir(made).removeRecursively(); });
    return made;
  }();
  return base;
}

void checkAccepted(const QString& dir) {
  const QStringList top =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  if (top != QStringList{QStringLiteral("Corvia Prime.app")}) std::abort();
  const QString bundle = QFileInfo(dir).canonicalFilePath() + QStringLiteral("/Corvia Prime.app");
  struct stat program;
  if (::lstat(QFile::encodeName(bundle + QStringLiteral("/corvia")).constData(), &program) != 0 ||
      !S_ISREG(program.st_mode) || (program.st_mode & 07777) != 0755)
    std::abort();
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) std::abort();
    if (S_ISLNK(st.st_mode)) {
      const QString target = QFileInfo(path).canonicalFilePath();
      if (target != bundle && !target.startsWith(bundle + QLatin1Char('/'))) std::abort();
      continue;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) std::abort();
    if ((st.st_mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX)) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString dir = scratchFolder() + QStringLiteral("/out");
  // What an earlier input left goes as it was made, through open folders.
  const int scratch =
      ::open(QFile::encodeName(scratchFolder()).constData(), O_RDONLY | O_DIRECTORY);
  if (scratch < 0 || !quillon::tree::removeTree(scratch, "out")) std::abort();
  ::close(scratch);
  if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0) std::abort();
  quillon::UnpackLimits limits;
  limits.maxBytes = 64u << 20;
  limits.maxEntries = 2000;
  // As installed below the scratch folder: every accepted path can be looked at by its path.
  limits.maxNameBytes = quillon::maxNameBytesBelow(dir);
  const quillon::UnpackResult r = quillon::unpackPayload(data, size, dir, limits);
  if (r.ok()) checkAccepted(dir);
  return 0;
}
