#pragma once
// The plug-in loader: finds "<Name>.plugin" bundles, loads them once per process, and runs their
// principal objects for a viewer.
//
// Bundles whose library cannot be opened, lacks the entry symbol or answers an incompatible
// descriptor are logged ("***** ...") and skipped; loading goes on with the next bundle.
// Libraries stay mapped for the life of the process (their classes may still be referenced by
// Qt's type registry). Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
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

  // Loads every "*.plugin" folder directly inside each folder, in order. A bundle whose name or
  // path is already loaded is skipped. Returns how many bundles were newly loaded.
  int loadPluginsInFolders(const QStringList& folders);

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

 private:
  std::vector<std::unique_ptr<LoadedPlugin>> m_plugins;
};
