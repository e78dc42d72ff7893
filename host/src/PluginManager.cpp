/*
 * Finds, loads and runs filter plug-ins. Each plug-in is a folder named X.plugin holding X.so,
 * opened with dlopen and asked through its entry symbol for a descriptor. loadBundle() checks the
 * descriptor's ABI version, size, Qt minor version and required fields before creating the filter.
 * It keeps each accepted plug-in in m_plugins, where it stays until unloadAll(). A bundle is
 * loaded once per canonical path and once per name; pluginsChanged is emitted when the list grows
 * or is cleared, and runPlugin() turns a thrown std::exception into -1.
 */
#include "host/PluginManager.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "foundation/Log.h"
#include "host/PluginFilter.h"

namespace {

void logSkip(const QString& bundlePath, const QString& reason) {
  n2::logLine(QStringLiteral("***** plug-in skipped: %1: %2").arg(bundlePath, reason));
}

// QT_VERSION packs major, minor and patch as one byte each; dropping the low byte compares major
// and minor only, so 6.5.0 and 6.5.3 match while 6.6.0 does not.
bool sameQtMinor(uint32_t a, uint32_t b) {
  return (a >> 8) == (b >> 8);
}

}  // namespace

PluginManager& PluginManager::shared() {
  static PluginManager manager;
  return manager;
}

PluginManager::PluginManager() = default;

PluginManager::~PluginManager() {
  unloadAll();
}

// Folders from CORVIA_PLUGIN_PATH (colon-separated, empty entries skipped) come first, then
// plugins beside the executable and one level up, these two only when an application object can
// give its folder; since the first plug-in of a name wins, this order is the order of precedence.
QStringList PluginManager::defaultSearchPaths() {
  QStringList paths;
  const QString env = qEnvironmentVariable("CORVIA_PLUGIN_PATH");
  for (const QString& p : env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) paths << p;
  if (QCoreApplication::instance()) {
    const QDir exeDir(QCoreApplication::applicationDirPath());
    paths << exeDir.filePath(QStringLiteral("plugins"));
    paths << QDir::cleanPath(exeDir.filePath(QStringLiteral("../plugins")));
  }
  return paths;
}

int PluginManager::loadPluginsInFolders(const QStringList& folders) {
  int loaded = 0;
  for (const QString& folder : folders) {
    QDir dir(folder);
    if (!dir.exists()) continue;
    // Only directories matching *.plugin, sorted by name, so which of two same-named bundles in
    // one folder wins does not change between runs.
    const QStringList bundles =
        dir.entryList({QStringLiteral("*.plugin")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& b : bundles) {
      QString error;
      const size_t before = m_plugins.size();
      // Counts only new entries: a bundle already loaded returns its existing plug-in without
      // growing m_plugins.
      if (loadBundle(dir.filePath(b), &error) && m_plugins.size() > before) ++loaded;
    }
  }
  return loaded;
}

const LoadedPlugin* PluginManager::loadBundle(const QString& bundlePath, QString* error) {
  auto fail = [&](const QString& reason) -> const LoadedPlugin* {
    logSkip(bundlePath, reason);
    if (error) *error = reason;
    return nullptr;
  };

  const QFileInfo info(bundlePath);
  if (!info.isDir() || info.suffix() != QLatin1String("plugin"))
    return fail(QStringLiteral("not a .plugin folder"));
  // The canonical path resolves links and relative parts, so one bundle reached by two paths is
  // recognized as already loaded.
  const QString canonical = info.canonicalFilePath();
  for (const auto& p : m_plugins)
    if (p->bundlePath == canonical) return p.get();

  // The library is the bundle's name with .so in place of .plugin, inside the canonical folder:
  // Foo.plugin holds Foo.so.
  const QString libraryPath =
      QDir(canonical).filePath(info.completeBaseName() + QStringLiteral(".so"));
  if (!QFileInfo(libraryPath).isFile()) return fail(QStringLiteral("no library ") + libraryPath);

  // Clears any earlier dlerror message so the one read after a failed dlopen belongs to this call.
  dlerror();
  // RTLD_NOW resolves every symbol at open, so a missing one fails here rather than at a later
  // call; RTLD_LOCAL keeps the plug-in's symbols out of the lookup of libraries loaded later.
  void* handle = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(QString::fromLocal8Bit(dlerror()));

  auto entry =
      reinterpret_cast<CorviaPluginEntryFunction>(dlsym(handle, CORVIA_PLUGIN_ENTRY_SYMBOL));
  if (!entry) {
    dlclose(handle);
    return fail(QStringLiteral("no entry point " CORVIA_PLUGIN_ENTRY_SYMBOL));
  }
  const CorviaPluginDescriptor* d = entry();
  QString reason;
  // The checks run in order and the first failing one gives the reason; descriptorSize must be at
  // least the host's structure so each field read below lies within what the plug-in declared.
  if (!d) {
    reason = QStringLiteral("the entry point returned no descriptor");
  } else if (d->abiVersion != CORVIA_PLUGIN_ABI_VERSION) {
    reason = QStringLiteral("ABI version %1, host expects %2")
                 .arg(QString::number(d->abiVersion), QString::number(CORVIA_PLUGIN_ABI_VERSION));
  } else if (d->descriptorSize < sizeof(CorviaPluginDescriptor)) {
    reason = QStringLiteral("descriptor of %1 bytes, host expects %2")
                 .arg(QString::number(d->descriptorSize),
                      QString::number(sizeof(CorviaPluginDescriptor)));
  } else if (!sameQtMinor(d->qtVersion, QT_VERSION)) {
    reason =
        QStringLiteral("built with Qt %1.%2, host runs Qt %3.%4")
            .arg(QString::number(d->qtVersion >> 16), QString::number((d->qtVersion >> 8) & 0xff),
                 QString::number(QT_VERSION >> 16), QString::number((QT_VERSION >> 8) & 0xff));
  } else if (!d->name || !*d->name || !d->createFilter || !d->destroyFilter) {
    reason = QStringLiteral("incomplete descriptor");
  }
  if (!reason.isEmpty()) {
    // Nothing of the plug-in has run beyond its entry, so it is safe to unmap it again.
    dlclose(handle);
    return fail(reason);
  }

  auto plugin = std::make_unique<LoadedPlugin>();
  plugin->name = QString::fromUtf8(d->name);
  if (pluginNamed(plugin->name)) {
    // A second bundle of the same name (an older copy in another folder): the first one wins.
    // The library stays mapped: unmapping a library that registered Qt types is not safe.
    return fail(QStringLiteral("a plug-in named \"%1\" is already loaded").arg(plugin->name));
  }
  plugin->bundlePath = canonical;
  plugin->libraryPath = libraryPath;
  plugin->descriptor = d;
  // menuTitles is a null-terminated array of UTF-8 strings.
  if (d->menuTitles)
    for (const char* const* t = d->menuTitles; *t; ++t) plugin->menuTitles << QString::fromUtf8(*t);

  // Only std::exception is caught; the bundle path, filter creation and initPlugin all run before
  // the plug-in is listed, so one that throws is destroyed and never added.
  try {
    if (d->setBundlePath) d->setBundlePath(QFile::encodeName(canonical).constData());
    plugin->filter = d->createFilter();
    if (!plugin->filter) return fail(QStringLiteral("the plug-in created no object"));
    plugin->filter->setBundle(n2::Bundle(canonical));
    plugin->filter->initPlugin();
  } catch (const std::exception& e) {
    if (plugin->filter) d->destroyFilter(plugin->filter);
    return fail(QStringLiteral("exception while starting: ") + QString::fromUtf8(e.what()));
  }
  m_plugins.push_back(std::move(plugin));
  emit pluginsChanged();
  return m_plugins.back().get();
}

const LoadedPlugin* PluginManager::pluginNamed(const QString& name) const {
  for (const auto& p : m_plugins)
    if (p->name == name) return p.get();
  return nullptr;
}

// Gives the filter's own result, logging any nonzero one, or -1 when the plug-in has no filter or
// the filter throws.
long PluginManager::runPlugin(const LoadedPlugin& plugin, const QString& menuTitle,
                              ViewerController* viewer) {
  if (!plugin.filter) return -1;
  try {
    plugin.filter->setViewerController(viewer);
    const long result = plugin.filter->filterImage(menuTitle);
    if (result != 0)
      n2::logLine(QStringLiteral("--- plug-in %1 (%2) returned %3")
                      .arg(plugin.name, menuTitle, QString::number(result)));
    return result;
  } catch (const std::exception& e) {
    n2::logLine(QStringLiteral("******* EXCEPTION: plug-in %1 (%2): %3")
                    .arg(plugin.name, menuTitle, QString::fromUtf8(e.what())));
    return -1;
  }
}

// Each filter is destroyed through its own descriptor before the list is cleared; pluginsChanged
// is emitted only when there was something to remove.
void PluginManager::unloadAll() {
  for (auto& p : m_plugins) {
    if (p->filter && p->descriptor) p->descriptor->destroyFilter(p->filter);
    p->filter = nullptr;
  }
  const bool had = !m_plugins.empty();
  m_plugins.clear();
  if (had) emit pluginsChanged();
}
