// corvia: the host program. Locks the local DICOM database, shows the database window while the
// database's index is read on a worker thread (the studies appear when it is in), then loads the
// plug-in bundles and reads the files that changed since the last run; opens 2D viewers whose
// Plugins menu runs the plug-ins.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <sched.h>

#include <fontconfig/fontconfig.h>

#include "DatabaseWindow.h"
#include "StartupLock.h"
#include "TerminationSignals.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "foundation/WritingPermissions.h"
#include "foundation/widgets/ToolkitTranslations.h"
#include "foundation/widgets/WidgetUserInteraction.h"
#include "host/BrowserController.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/PluginManager.h"
#include "host/ProgramApplication.h"
#include "host/ProgramQuit.h"
#include "host/ROI.h"
#include "host/ViewerController.h"

namespace {

QString defaultDatabasePath() {
  return DicomDatabase::defaultBaseDirPath();
}

// A few ROIs on the shown slice, so a screenshot shows the measurement display.
void addDemoROIs(ViewerController* viewer) {
  DCMView* view = viewer->imageView();
  DCMPix* pix = view->curDCM();
  if (!pix) return;
  const double w = pix->width(), h = pix->height();
  auto* line = new ROI(tLength, pix);
  line->setPoints({{0.40 * w, 0.62 * h}, {0.60 * w, 0.62 * h}});
  viewer->addROI(line, view->curImage());
  auto* polygon = new ROI(tCPolygon, pix);
  polygon->setPoints(
      {{0.44 * w, 0.44 * h}, {0.56 * w, 0.44 * h}, {0.58 * w, 0.54 * h}, {0.42 * w, 0.54 * h}});
  viewer->addROI(polygon, view->curImage());
  auto* point = new ROI(t2DPoint, pix);
  point->setPoints({{0.5 * w, 0.3 * h}});
  viewer->addROI(point, view->curImage());
  auto* text = new ROI(tText, pix);
  text->setPoints({{0.12 * w, 0.85 * h}});
  text->setName(QStringLiteral("Demo label"));
  viewer->addROI(text, view->curImage());
}

// The database window, every viewer and every other shown window (plug-in windows), side by
// side in one picture.
// The program's alerts, and a word before each one that waits for an answer: with --screenshot,
// a picture waits for no one (the alert is in it, and the end closes it).
class ProgramUserInteraction : public n2::WidgetUserInteraction {
 public:
  std::function<void()> beforeAlert;
  int runAlert(const n2::Alert& alert) override {
    if (beforeAlert) beforeAlert();
    return WidgetUserInteraction::runAlert(alert);
  }
};

bool saveScreenshot(const QString& path, QWidget* databaseWindow) {
  QList<QPixmap> shots;
  if (databaseWindow) shots << databaseWindow->grab();
  for (ViewerController* v : ViewerController::getDisplayed2DViewers()) shots << v->grab();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (!w->isVisible() || w == databaseWindow || qobject_cast<ViewerController*>(w) ||
        (type != Qt::Window && type != Qt::Dialog))
      continue;
    shots << w->grab();
  }
  int width = 0, height = 0;
  for (const QPixmap& p : shots) {
    width += p.width() + 8;
    height = std::max(height, p.height());
  }
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(QColor(60, 60, 60));
  QPainter painter(&canvas);
  int x = 0;
  for (const QPixmap& p : shots) {
    painter.drawPixmap(x, 0, p);
    x += p.width() + 8;
  }
  painter.end();
  return canvas.save(path);
}

// Fontconfig reads its configuration files and font caches (several milliseconds) the first time
// a font is asked for, which the database window does as it lays out its columns. Read on a
// thread of its own, started before the application object is made, that time passes beside the
// main thread's start instead of on it. Joined before the first window (or alert) lays out text,
// so that the main thread finds it done rather than reading it a second time. On one processor
// there is nothing to gain: the main thread reads it when it needs it, as before.
class FontConfigurationReader {
 public:
  FontConfigurationReader() {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (::sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) < 2)
      return;
    try {
      m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
      // No thread to be had (a process limit): Qt reads it on the main thread when it needs it.
    }
  }
  ~FontConfigurationReader() { wait(); }
  FontConfigurationReader(const FontConfigurationReader&) = delete;
  FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

  void wait() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
  StartupLock runningLock(argc, argv);  // how this process was started, before anything changes
  HostApplication::prepareProcess();

  n2::CommandLine commandLine(
      QStringLiteral("The Corvia DICOM viewer (host of the report plug-ins)."));
  const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Displays version information."));
  const QCommandLineOption databaseOption(
      QStringLiteral("database"),
      QStringLiteral("Database folder (default %1).").arg(defaultDatabasePath()),
      QStringLiteral("DIR"));
  const QCommandLineOption importOption(
      QStringLiteral("import"),
      QStringLiteral("Imports a folder of DICOM files at start and opens its first series."),
      QStringLiteral("DIR"));
  const QCommandLineOption pluginsOption(
      QStringLiteral("plugins"),
      QStringLiteral("Also loads the plug-in bundles of this folder (before the default ones)."),
      QStringLiteral("DIR"));
  const QCommandLineOption screenshotOption(
      QStringLiteral("screenshot"),
      QStringLiteral(
          "Debug: saves a picture of the windows to PATH shortly after start, then quits."),
      QStringLiteral("PATH"));
  const QCommandLineOption demoRoisOption(
      QStringLiteral("demo-rois"),
      QStringLiteral("Debug: draws sample ROIs on the middle slice of the first viewer."));
  const QCommandLineOption runPluginOption(
      QStringLiteral("run-plugin"),
      QStringLiteral("Debug: runs a plug-in from the first viewer, as its Plugins menu would "
                     "(NAME, or NAME/MENU TITLE)."),
      QStringLiteral("NAME"));
  const QCommandLineOption debugOption(
      QStringLiteral("debug"),
      QStringLiteral("Debug: offers the plug-ins' developer aids (such as random lesions)."));
  commandLine.addOptions({versionOption, databaseOption, importOption, pluginsOption,
                          screenshotOption, demoRoisOption, runPluginOption, debugOption});
  // The installer starts the program it has installed with its own path (nothing is done
  // with it): that word is taken, and nothing else.
  const QString installerWord = QStringLiteral("InstallerPath:");
  commandLine.addPositionalArgument(installerWord + QStringLiteral("PATH"),
                                    QStringLiteral("Given by the installer that started it."),
                                    QStringLiteral("[%1PATH]").arg(installerWord));
  commandLine.setArgumentCount(0, 1);
  commandLine.acceptQtOptions();
  // The whole command line is read before the application object exists: help, version and
  // every mistake are answered without a display and before anything is touched.
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QApplication>(argc, argv))
    return *ended;
  if (const QStringList words = commandLine.positionalArguments();
      !words.isEmpty() && !words.first().startsWith(installerWord))
    return commandLine.wrongUse(QStringLiteral("unexpected argument \"%1\"").arg(words.first()));
  if (commandLine.isSet(versionOption)) {
    std::fputs(QStringLiteral("%1 %2\n")
                   .arg(QApplication::applicationName(), QApplication::applicationVersion())
                   .toLocal8Bit()
                   .constData(),
               stdout);
    return 0;
  }

  FontConfigurationReader fontConfiguration;
  ProgramApplication app(argc, argv);
  HostApplication::prepareApplication();
  // The installer refuses to work while a host runs; a host waits while an installation runs.
  if (const std::optional<int> ended = runningLock.take()) return *ended;
  // Ended by the session or the terminal, the program quits as File > Quit does: every window
  // closes (report windows store their state first). A second signal ends it at once.
  TerminationSignals terminationSignals;
  QObject::connect(&terminationSignals, &TerminationSignals::received, &app,
                   &ProgramQuit::requestForSignal);

  if (commandLine.isSet(debugOption)) {
    // Before any plug-in is loaded: each reads it into its own copy of the switch.
    qputenv("CORVIA_DEBUG", "1");
    n2::N2Debug::setActive(true);
  }

  n2::Bundle::setMain(
      n2::Bundle(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("resources"))));
  n2::installToolkitTranslations();
  ProgramUserInteraction userInteraction;
  n2::setUserInteraction(&userInteraction);
  // --screenshot: an alert before the database window (its folder cannot be written into, or
  // opened) is pictured alone, and the program ends with it.
  bool endedAtAlert = false;
  int shotFailed = 0;
  if (commandLine.isSet(screenshotOption))
    userInteraction.beforeAlert = [&] {
      if (std::exchange(endedAtAlert, true)) return;
      QTimer::singleShot(1500, &app, [&] {
        if (!saveScreenshot(commandLine.value(screenshotOption), nullptr)) {
          std::fprintf(stderr, "corvia: cannot write %s\n",
                       qPrintable(commandLine.value(screenshotOption)));
          shotFailed = 1;
        }
        QApplication::closeAllWindows();
      });
    };

  const QString databasePath =
      commandLine.isSet(databaseOption) ? commandLine.value(databaseOption) : defaultDatabasePath();
  if (!QDir().mkpath(databasePath)) {
    std::fprintf(stderr, "corvia: cannot create the database folder %s\n",
                 qPrintable(databasePath));
    return 1;
  }
  // A database folder the user cannot write into (copied from elsewhere, made by another
  // account) is repaired owner-only, or the user is told before any import fails.
  n2::fm::correctWritingPermissionForDirectory(databasePath);
  if (endedAtAlert) {
    n2::setUserInteraction(nullptr);
    return shotFailed;
  }
  // The index kept from the last run is read on a worker thread once the window's first frame is
  // out (the window asks for it: the SQLite driver and the reading would hold the window); the
  // files that changed since are read after it. An import asked for on the command line needs
  // everything read first: it would otherwise copy in again what the folder already holds but
  // the index does not know yet. (Queries wait for the index: a screenshot shows it whole.)
  const auto openMode = commandLine.isSet(importOption)
                            ? DicomDatabase::OpenMode::ReadChangesNow
                            : DicomDatabase::OpenMode::ReadIndexWhenAsked;
  auto database = std::make_unique<DicomDatabase>(databasePath, openMode);
  fontConfiguration.wait();
  if (!database->isOpen()) {
    // Another program holds the folder, or one of its folders is a link or someone else's.
    n2::Alert alert;
    alert.style = n2::AlertStyle::Critical;
    alert.messageText = QStringLiteral("The database cannot be opened");
    alert.informativeText = database->openError();
    n2::userInteraction().runAlert(alert);
    n2::setUserInteraction(nullptr);
    return 1;
  }
  BrowserController::currentBrowser()->setDatabase(database.get());

  // The plug-ins load once the first window is up (viewers' Plugins menus follow the loader),
  // without holding the window: their libraries are opened on a worker thread, each plug-in made
  // in a turn of the event loop of its own. `now`: every plug-in is needed at once.
  bool pluginsStarted = false;
  QObject::connect(&PluginManager::shared(), &PluginManager::pluginsLoaded, &app, [] {
    for (const auto& p : PluginManager::shared().plugins())
      n2::logLine(QStringLiteral("--- plug-in loaded: %1 (%2)").arg(p->name, p->bundlePath));
    n2::logLine(
        QStringLiteral("--- plug-ins loaded: %1").arg(PluginManager::shared().plugins().size()));
  });
  const auto loadPlugins = [&pluginsStarted,
                            folders = commandLine.values(pluginsOption) +
                                      PluginManager::defaultSearchPaths()](bool now) {
    if (!pluginsStarted) {
      pluginsStarted = true;
      PluginManager::shared().loadPluginsInFoldersInBackground(folders);
    }
    if (now) PluginManager::shared().finishLoadingInBackground();
  };

  int rc = 0;
  {
    DatabaseWindow window(database.get());
    // Once the index is in the window (the window shows it as it is told, before this is): at
    // once when it was read before the window was made.
    const auto logLoaded = [&database] {
      n2::logLine(QStringLiteral("--- database loaded: %1 studies, %2 images")
                      .arg(database->studies().size())
                      .arg(database->numberOfImages()));
    };
    if (openMode == DicomDatabase::OpenMode::ReadIndexWhenAsked)
      QObject::connect(database.get(), &DicomDatabase::databaseLoaded, &window, logLoaded);
    // The window's first frame is out and the event loop turned after it: the window answers.
    QObject::connect(
        &window, &DatabaseWindow::firstFrameShown, &window,
        [&database, &loadPlugins, &logLoaded, openMode] {
          n2::logLine(database->isLoaded()
                          ? QStringLiteral("--- database window shown: %1 studies, %2 images")
                                .arg(database->studies().size())
                                .arg(database->numberOfImages())
                          : QStringLiteral("--- database window shown: reading the database"));
          if (openMode != DicomDatabase::OpenMode::ReadIndexWhenAsked) logLoaded();
          database->readChangedFilesInBackground();
          // What waits in the incoming folder is imported once it has settled, as what arrives
          // later.
          database->startWatchingIncomingDir();
          loadPlugins(false);
        });
    window.show();

    // --screenshot: a picture of the windows shortly after what the command line asked for is
    // done, or after an alert that waits for an answer shows, whichever comes first; then the
    // program ends.
    bool screenshotTaken = false;
    const auto takeScreenshot = [&] {
      if (!commandLine.isSet(screenshotOption) || std::exchange(screenshotTaken, true)) return;
      const QString path = commandLine.value(screenshotOption);
      QTimer::singleShot(1500, &app, [&window, path, &rc] {
        if (!saveScreenshot(path, &window)) {
          std::fprintf(stderr, "corvia: cannot write %s\n", qPrintable(path));
          rc = 1;
        }
        QApplication::closeAllWindows();
        QApplication::quit();
      });
    };
    userInteraction.beforeAlert = takeScreenshot;

    // What the command line asks for once its import is in (at once without one), with the
    // viewer it opened once that viewer has its images.
    const auto whenRead = [&app](ViewerController* viewer,
                                 const std::function<void(ViewerController*)>& then) {
      if (!viewer || viewer->isEverythingLoaded()) {
        then(viewer);
        return;
      }
      // Read, or closed (its images cannot be shown, or the user closed it): one of the two,
      // once. Closed is told as it closes: the viewer goes only once the event loop it closed
      // in turns again, which an alert saying why it closed holds.
      auto told = std::make_shared<bool>(false);
      QObject::connect(viewer, &ViewerController::imagesLoaded, viewer, [viewer, then, told] {
        if (!std::exchange(*told, true)) then(viewer);
      });
      NotificationCenter::defaultCenter().addObserver(
          CorviaCloseViewerNotification, viewer, [viewer, then, told](const Notification& n) {
            if (n.object.data() == viewer && !std::exchange(*told, true)) then(nullptr);
          });
      QObject::connect(viewer, &QObject::destroyed, &app, [then, told] {
        if (!std::exchange(*told, true)) then(nullptr);
      });
    };
    std::function<void(ViewerController*)> afterRead;
    const auto afterImport = [&](ViewerController* firstViewer) {
      if (commandLine.isSet(screenshotOption) && !firstViewer && !database->studies().isEmpty())
        firstViewer =
            window.openViewer(DatabaseWindow::firstImageSeries(database->studies().first()));
      whenRead(firstViewer, afterRead);
    };
    afterRead = [&](ViewerController* firstViewer) {
      if (firstViewer)
        n2::logLine(
            QStringLiteral("--- viewer ready: %1 images").arg(firstViewer->pixList().size()));
      if (commandLine.isSet(screenshotOption)) {
        if (firstViewer) {
          DCMView* view = firstViewer->imageView();
          view->setIndex(static_cast<int>(firstViewer->pixList().size()) / 2);
          if (commandLine.isSet(demoRoisOption)) addDemoROIs(firstViewer);
        }
        takeScreenshot();
      } else if (firstViewer && commandLine.isSet(demoRoisOption)) {
        firstViewer->imageView()->setIndex(static_cast<int>(firstViewer->pixList().size()) / 2);
        addDemoROIs(firstViewer);
      }

      if (firstViewer && commandLine.isSet(runPluginOption)) {
        const QString spec = commandLine.value(runPluginOption);
        QTimer::singleShot(0, firstViewer, [spec, firstViewer, &loadPlugins] {
          loadPlugins(true);
          const qsizetype slash = spec.indexOf(QLatin1Char('/'));
          const QString name = slash < 0 ? spec : spec.left(slash);
          const LoadedPlugin* plugin = PluginManager::shared().pluginNamed(name);
          if (!plugin) {
            std::fprintf(stderr, "corvia: no plug-in named %s\n", qPrintable(name));
            return;
          }
          const QString title = slash < 0 ? plugin->menuTitles.value(0, name) : spec.mid(slash + 1);
          PluginManager::shared().runPlugin(*plugin, title, firstViewer);
        });
      }
    };
    if (commandLine.isSet(importOption)) {
      // On the import's own thread, the window answering meanwhile; its first series opens once
      // it is in (also at a later start, when everything was imported before), in a viewer
      // shown at once that reads its images in the background.
      const QStringList paths = commandLine.values(importOption);
      QObject::connect(
          &window, &DatabaseWindow::importFinished, &window,
          [&window, &afterImport, paths](const QList<DicomImage*>& added) {
            n2::logLine(QStringLiteral("--- imported %1 images").arg(added.size()));
            ViewerController* firstViewer = nullptr;
            if (DicomSeries* shown = window.seriesToOpenAfterImport(paths, added))
              firstViewer = window.openViewer(shown);
            afterImport(firstViewer);
          },
          Qt::SingleShotConnection);
      window.startImport(paths);
    } else {
      afterImport(nullptr);
    }

    // Reports still being written when the loop ends are finished (or let go) while their
    // plug-ins are loaded.
    const int loopResult = ProgramQuit::exec();
    if (rc == 0) rc = loopResult;
    // The windows the quit closed are deleted at a turn of the loop that no longer comes: they go
    // now, before the viewers they were opened from (a 3D window's preparation stops with it).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (ViewerController* v : ViewerController::allViewers()) delete v;
    userInteraction.beforeAlert = nullptr;  // it names this block's window
  }
  PluginManager::shared().finishLoadingInBackground();
  PluginManager::shared().unloadAll();
  BrowserController::currentBrowser()->setDatabase(nullptr);
  n2::setUserInteraction(nullptr);
  return rc;
}
