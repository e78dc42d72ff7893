#pragma once
// The plug-in loader: finds "<Name>.plugin" bundles, loads them once per process, and runs their
// principal objects for a viewer.
//
// Bundles whose library cannot be opened, lacks the entry symbol or answers an incompatible
// descriptor are logged ("***** ...") and skipped; loading goes on with the next bundle.
// Libraries stay mapped for the life of the process (their classes may still be referenced by
// Qt's type registry). Main thread only (the background load opens libraries on a thread of its
// own, and makes every plug-in object on the main thread).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/CorviaPlugin.h"

class PluginFilter;
class ViewerController;

struct LoadedPlugin {
  QString name;         // the descriptor's display name
  QString bundlePath;   // absolute, canonical path of the "<Name>.plugin" folder
  QString libraryPath;  // the library inside it
  QStringList menuTitles;
  PluginFilter* filter = nullptr;  // owned by the manager
  const CorviaPluginDescriptor* descriptor = nullptr;
};

class PluginManager : public QObject {
  Q_OBJECT
 public:
  static PluginManager& shared();

  PluginManager();
  ~PluginManager() override;

  // The folders searched when the program is given none: each entry of the environment variable
  // CORVIA_PLUGIN_PATH (':'-separated), then "plugins" beside the executable and beside its
  // parent folder (the build tree keeps plug-ins in <build>/plugins, the program in <build>/host).
  static QStringList defaultSearchPaths();

  // Loads every "*.plugin" folder directly inside each folder, in order; a folder named again
  // (by any path to it) is scanned once. A bundle whose name or path is already loaded is
  // skipped. Returns how many bundles were newly loaded.
  int loadPluginsInFolders(const QStringList& folders);

  // Loads what loadPluginsInFolders loads, in the same order and with the same log lines, without
  // holding the event loop: the libraries are opened (dlopen), their entry points asked and the
  // refused ones closed again on a worker thread, and each plug-in's object is made on this
  // thread in an event-loop turn of its own. Nothing this thread does meanwhile should need the
  // dynamic loader: Qt's global thread pool (painting's helpers) has its threads started before
  // the first library is opened and kept until the load ends. Returns at once;
  // pluginsLoaded() follows once every bundle is in or skipped (also when there are none).
  // Folders asked for while a background load runs are loaded after it.
  void loadPluginsInFoldersInBackground(const QStringList& folders);
  bool isLoadingInBackground() const { return m_background != nullptr; }
  // Completes a background load now: waits for its libraries and makes the plug-ins left
  // (pluginsLoaded() is emitted before it returns). Nothing when none runs.
  void finishLoadingInBackground();

  // Loads one bundle folder. Returns the loaded plug-in, or nullptr with `error` set.
  const LoadedPlugin* loadBundle(const QString& bundlePath, QString* error = nullptr);

  const std::vector<std::unique_ptr<LoadedPlugin>>& plugins() const { return m_plugins; }
  const LoadedPlugin* pluginNamed(const QString& name) const;

  // Sets the plug-in's viewer controller and calls filterImage with the menu title. Exceptions
  // thrown by the plug-in are caught and logged; the result is then -1.
  long runPlugin(const LoadedPlugin& plugin, const QString& menuTitle, ViewerController* viewer);

  // Destroys every plug-in object (the libraries stay mapped). The program calls it before the
  // application object goes away.
  void unloadAll();

 signals:
  void pluginsChanged();
  // A background load is complete.
  void pluginsLoaded();

 private:
  // A bundle's library as opened (any thread), before its plug-in is made (main thread).
  struct OpenedBundle {
    QString bundlePath;
    QString canonical;  // empty when the bundle failed before
    QString libraryPath;
    void* handle = nullptr;  // null when it failed (a refused library is closed again)
    // What the entry point answered, asked where the library was opened: a look-up, like a
    // closing, waits for the dynamic loader, which a library opened meanwhile on the worker can
    // hold for long.
    const CorviaPluginDescriptor* descriptor = nullptr;
    QString failure;  // why it cannot be loaded (logged when it is taken)
  };
  static OpenedBundle openBundle(const QString& bundlePath);
  const LoadedPlugin* takeBundle(OpenedBundle opened, QString* error);
  // The next opened bundle of the background load (one per turn), or its end.
  void takeNextInBackground();
  // Qt's global thread pool with all its threads started and kept, for as long as it lives.
  class PoolThreadsKept {
   public:
    PoolThreadsKept();
    ~PoolThreadsKept();
    PoolThreadsKept(const PoolThreadsKept&) = delete;
    PoolThreadsKept& operator=(const PoolThreadsKept&) = delete;

   private:
    QPointer<QThreadPool> m_pool;  // null once the application's pool is gone
    int m_expiry = 0;
  };
  struct Background {
    PoolThreadsKept poolThreads;  // started before the worker
    std::thread worker;
    std::mutex mutex;
    std::deque<OpenedBundle> opened;  // in bundle order
    bool workerDone = false;
    QStringList moreFolders;  // asked for while this load ran
  };

  std::vector<std::unique_ptr<LoadedPlugin>> m_plugins;
  std::unique_ptr<Background> m_background;
};
