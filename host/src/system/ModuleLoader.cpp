// Loading of the host library's modules (dlopen on first use, from the library's own folder).
#include "ModuleLoader.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

namespace hostmodules {

namespace {

QString libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&moduleDirectory), &info) == 0 || !info.dli_fname)
    return QString();
  // Through links to the library to the folder it really is in, where its modules are.
  const QFileInfo library(QFile::decodeName(info.dli_fname));
  const QString real = library.canonicalFilePath();
  return real.isEmpty() ? library.absolutePath() : QFileInfo(real).absolutePath();
}

}  // namespace

QString moduleDirectory() {
  static const QString folder = [] {
    const QByteArray set = qgetenv("CORVIA_MODULE_DIR");
    return set.isEmpty() ? libraryFolder() : QFile::decodeName(set);
  }();
  return folder;
}

LoadedModule loadModule(const char* file, const char* entry, int version) {
  LoadedModule r;
  const QString folder = moduleDirectory();
  const QString path = QDir(folder).filePath(QString::fromLatin1(file));
  const auto fail = [&](const QString& why) {
    r.table = nullptr;
    r.error = QStringLiteral("%1: %2").arg(path, why);
    return r;
  };
  if (folder.isEmpty()) return fail(QStringLiteral("the host library's folder is unknown"));
  dlerror();
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // The loader's message names the file itself, most of the time: named once.
    QString why = QString::fromLocal8Bit(dlerror());
    if (const QString named = path + QStringLiteral(": "); why.startsWith(named))
      why.remove(0, named.size());
    return fail(why);
  }
  dlerror();
  auto fn = reinterpret_cast<const void* (*)()>(dlsym(handle, entry));
  if (!fn) {
    const char* why = dlerror();
    return fail(why ? QString::fromLocal8Bit(why)
                    : QStringLiteral("no entry %1").arg(QString::fromLatin1(entry)));
  }
  const void* table = fn();
  if (!table) return fail(QStringLiteral("the module gave no table"));
  const int got = *static_cast<const int*>(table);
  if (got != version)
    return fail(QStringLiteral("module version %1, the host needs %2").arg(got).arg(version));
  r.table = table;
  return r;
}

}  // namespace hostmodules
