#include "host/PluginManager.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <condition_variable>
#include <exception>

#include "foundation/Log.h"
#include "host/PluginFilter.h"

namespace {

void logSkip(const QString& bundlePath, const QString& reason) {
  n2::logLine(QStringLiteral("***** plug-in skipped: %1: %2").arg(bundlePath, reason));
}

bool sameQtMinor(uint32_t a, uint32_t b) {
  return (a >> 8) == (b >> 8);
}

// The "*.plugin" folders directly inside each folder, in order (by name within a folder).
QStringList bundlesInFolders(const QStringList& folders) {
  QStringList bundles;
  // A folder named twice (the program's own plug-in folder is also a default one, named through
  // "..") is scanned once, where it is first named: its refused bundles are logged once.
  QSet<QString> scanned;
  for (const QString& folder : folders) {
    QDir dir(folder);
    if (!dir.exists()) continue;
    const QString canonical = dir.canonicalPath();
    if (scanned.contains(canonical)) continue;
    scanned.insert(canonical);
    for (const QString& b :
         dir.entryList({QStringLiteral("*.plugin")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
      bundles << dir.filePath(b);
  }
  return bundles;
}

// Why a plug-in is refused from what its entry point answered (empty when it is not).
QString descriptorRefusal(const CorviaPluginDescriptor* d) {
  if (!d) return QStringLiteral("the entry point returned no descriptor");
  if (d->abiVersion != CORVIA_PLUGIN_ABI_VERSION)
    return QStringLiteral("ABI version %1, host expects %2")
        .arg(QString::number(d->abiVersion), QString::number(CORVIA_PLUGIN_ABI_VERSION));
  if (d->descriptorSize < sizeof(CorviaPluginDescriptor))
    return QStringLiteral("descriptor of %1 bytes, host expects %2")
        .arg(QString::number(d->descriptorSize), QString::number(sizeof(CorviaPluginDescriptor)));
  if (!sameQtMinor(d->qtVersion, QT_VERSION))
    return QStringLiteral("built with Qt %1.%2, host runs Qt %3.%4")
        .arg(QString::number(d->qtVersion >> 16), QString::number((d->qtVersion >> 8) & 0xff),
             QString::number(QT_VERSION >> 16), QString::number((QT_VERSION >> 8) & 0xff));
  if (!d->name || !*d->name || !d->createFilter || !d->destroyFilter)
    return QStringLiteral("incomplete descriptor");
  return {};
}

}  // namespace

// Painting hands parts of large fills to Qt's global thread pool, which starts a thread when none
// of its own is free. A thread started while the worker opens a library waits for the dynamic
// loader (its thread-local storage is set up under the loader's lock, which is held while a
// library such as the web engine is relocated): the pool's threads are all started before the
// first library is opened, and kept (never expired) until the load ends.
PluginManager::PoolThreadsKept::PoolThreadsKept() : m_pool(QThreadPool::globalInstance()) {
  if (!m_pool) return;  // the process is ending
  m_expiry = m_pool->expiryTimeout();
  m_pool->setExpiryTimeout(-1);
  // Each task holds its thread until all are handed out, so that every one needs a thread of its
  // own: the pool starts those it lacks now. Nothing here waits for them.
  struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
  };
  const auto hold = std::make_shared<Hold>();
  for (int i = m_pool->maxThreadCount(); i > 0; --i)
    m_pool->start([hold] {
      std::unique_lock lock(hold->mutex);
      hold->released.wait(lock, [&] { return hold->open; });
    });
  {
    std::lock_guard lock(hold->mutex);
    hold->open = true;
  }
  hold->released.notify_all();
}

PluginManager::PoolThreadsKept::~PoolThreadsKept() {
  if (m_pool) m_pool->setExpiryTimeout(m_expiry);
}

PluginManager& PluginManager::shared() {
  static PluginManager manager;
  return manager;
}

PluginManager::PluginManager() = default;

PluginManager::~PluginManager() {
  if (m_background && m_background->worker.joinable()) m_background->worker.join();
  unloadAll();
}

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
  // A background load runs first to its end, so that bundles keep their order.
  finishLoadingInBackground();
  int loaded = 0;
  for (const QString& bundle : bundlesInFolders(folders)) {
    QString error;
    const size_t before = m_plugins.size();
    if (loadBundle(bundle, &error) && m_plugins.size() > before) ++loaded;
  }
  return loaded;
}

void PluginManager::loadPluginsInFoldersInBackground(const QStringList& folders) {
  if (m_background) {
    std::lock_guard lock(m_background->mutex);
    m_background->moreFolders += folders;
    return;
  }
  m_background = std::make_unique<Background>();
  Background* background = m_background.get();
  // Bundles already loaded are not opened again (their libraries are mapped already).
  QStringList known;
  for (const auto& p : m_plugins) known << p->bundlePath;
  background->worker = std::thread([this, background, folders, known] {
    QStringList todo = folders;
    while (!todo.isEmpty()) {
      for (const QString& bundle : bundlesInFolders(todo)) {
        OpenedBundle opened;
        const QFileInfo info(bundle);
        if (known.contains(info.canonicalFilePath())) {
          opened.bundlePath = bundle;
          opened.canonical = info.canonicalFilePath();  // taken as the plug-in already there
        } else {
          opened = openBundle(bundle);
        }
        {
          std::lock_guard lock(background->mutex);
          background->opened.push_back(std::move(opened));
        }
        QMetaObject::invokeMethod(this, &PluginManager::takeNextInBackground, Qt::QueuedConnection);
      }
      std::lock_guard lock(background->mutex);
      todo.swap(background->moreFolders);
      background->moreFolders.clear();
      if (todo.isEmpty()) background->workerDone = true;
    }
    QMetaObject::invokeMethod(this, &PluginManager::takeNextInBackground, Qt::QueuedConnection);
  });
}

void PluginManager::takeNextInBackground() {
  if (!m_background) return;  // finished already (finishLoadingInBackground)
  OpenedBundle next;
  bool have = false, done = false;
  {
    std::lock_guard lock(m_background->mutex);
    if (!m_background->opened.empty()) {
      next = std::move(m_background->opened.front());
      m_background->opened.pop_front();
      have = true;
    }
    done = !have && m_background->workerDone;
  }
  if (have) {
    QString error;
    takeBundle(std::move(next), &error);
    return;
  }
  if (done) {
    m_background->worker.join();
    // Folders asked for after the worker had ended: a load of their own follows.
    const QStringList more = m_background->moreFolders;
    m_background.reset();
    if (!more.isEmpty()) {
      loadPluginsInFoldersInBackground(more);
      return;
    }
    emit pluginsLoaded();
  }
}

void PluginManager::finishLoadingInBackground() {
  if (!m_background) return;
  m_background->worker.join();
  // The worker is done: what it opened is taken now, in order.
  for (;;) {
    OpenedBundle next;
    {
      std::lock_guard lock(m_background->mutex);
      if (m_background->opened.empty()) break;
      next = std::move(m_background->opened.front());
      m_background->opened.pop_front();
    }
    QString error;
    takeBundle(std::move(next), &error);
  }
  const QStringList more = m_background->moreFolders;  // asked for after the worker had ended
  m_background.reset();
  for (const QString& bundle : bundlesInFolders(more)) {
    QString error;
    loadBundle(bundle, &error);
  }
  emit pluginsLoaded();
}

const LoadedPlugin* PluginManager::loadBundle(const QString& bundlePath, QString* error) {
  const QFileInfo info(bundlePath);
  if (info.isDir() && info.suffix() == QLatin1String("plugin")) {
    const QString canonical = info.canonicalFilePath();
    for (const auto& p : m_plugins)
      if (p->bundlePath == canonical) return p.get();
  }
  return takeBundle(openBundle(bundlePath), error);
}

PluginManager::OpenedBundle PluginManager::openBundle(const QString& bundlePath) {
  OpenedBundle opened;
  opened.bundlePath = bundlePath;
  const QFileInfo info(bundlePath);
  if (!info.isDir() || info.suffix() != QLatin1String("plugin")) {
    opened.failure = QStringLiteral("not a .plugin folder");
    return opened;
  }
  opened.canonical = info.canonicalFilePath();
  opened.libraryPath =
      QDir(opened.canonical).filePath(info.completeBaseName() + QStringLiteral(".so"));
  if (!QFileInfo(opened.libraryPath).isFile()) {
    opened.failure = QStringLiteral("no library ") + opened.libraryPath;
    return opened;
  }
  // dlerror's message is the calling thread's own.
  dlerror();
  opened.handle = dlopen(QFile::encodeName(opened.libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!opened.handle) {
    opened.failure = QString::fromLocal8Bit(dlerror());
    return opened;
  }
  // The entry point is looked up, and a refused library closed again, here: on the worker, where
  // waiting for the dynamic loader holds nothing up.
  const auto entry =
      reinterpret_cast<CorviaPluginEntryFunction>(dlsym(opened.handle, CORVIA_PLUGIN_ENTRY_SYMBOL));
  if (!entry) {
    opened.failure = QStringLiteral("no entry point " CORVIA_PLUGIN_ENTRY_SYMBOL);
  } else {
    opened.descriptor = entry();
    opened.failure = descriptorRefusal(opened.descriptor);
  }
  if (!opened.failure.isEmpty()) {
    // Nothing of the plug-in has run beyond its entry, so it is safe to unmap it again.
    dlclose(opened.handle);
    opened.handle = nullptr;
    opened.descriptor = nullptr;
  }
  return opened;
}

const LoadedPlugin* PluginManager::takeBundle(OpenedBundle opened, QString* error) {
  const QString& bundlePath = opened.bundlePath;
  auto fail = [&](const QString& reason) -> const LoadedPlugin* {
    logSkip(bundlePath, reason);
    if (error) *error = reason;
    return nullptr;
  };
  if (!opened.failure.isEmpty()) return fail(opened.failure);
  const QString canonical = opened.canonical;
  for (const auto& p : m_plugins) {
    if (p->bundlePath == canonical) {
      // Loaded meanwhile: the second opening of its library is given back.
      if (opened.handle) dlclose(opened.handle);
      return p.get();
    }
  }
  if (!opened.handle) return fail(QStringLiteral("not loaded"));
  const QString libraryPath = opened.libraryPath;
  const CorviaPluginDescriptor* d = opened.descriptor;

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
  if (d->menuTitles)
    for (const char* const* t = d->menuTitles; *t; ++t) plugin->menuTitles << QString::fromUtf8(*t);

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

void PluginManager::unloadAll() {
  for (auto& p : m_plugins) {
    if (p->filter && p->descriptor) p->descriptor->destroyFilter(p->filter);
    p->filter = nullptr;
  }
  const bool had = !m_plugins.empty();
  m_plugins.clear();
  if (had) emit pluginsChanged();
}

#include "host/moc_PluginManager.cpp"
