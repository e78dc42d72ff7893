// The plug-in loader: bundles found and loaded once, incompatible ones skipped, and two
// plug-ins with a class of the same name kept apart.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <memory>

#include "ViewerTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/NotificationCenter.h"
#include "host/PluginFilter.h"
#include "host/PluginManager.h"

namespace {

const QString kPluginDir = QStringLiteral(CORVIA_TEST_PLUGIN_DIR);

class PluginLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = n2::setLogSink([this](const QString& line) { log << line; });
    manager = std::make_unique<PluginManager>();
  }
  void TearDown() override {
    manager.reset();
    n2::setLogSink(previousSink);
  }
  n2::LogSink previousSink;
  QStringList log;
  std::unique_ptr<PluginManager> manager;
};

TEST_F(PluginLoaderTest, LoadsCompatibleBundlesAndSkipsTheOldAbi) {
  EXPECT_EQ(manager->loadPluginsInFolders({kPluginDir, QStringLiteral("/nonexistent/folder")}), 2);
  ASSERT_EQ(manager->plugins().size(), 2u);
  const LoadedPlugin* alpha = manager->pluginNamed(QStringLiteral("CorviaTestAlpha"));
  const LoadedPlugin* beta = manager->pluginNamed(QStringLiteral("CorviaTestBeta"));
  ASSERT_TRUE(alpha && beta);
  EXPECT_EQ(alpha->menuTitles, (QStringList{QStringLiteral("Run"), QStringLiteral("Probe"),
                                            QStringLiteral("FrontViewer"), QStringLiteral("Report"),
                                            QStringLiteral("AskingReport")}));
  EXPECT_EQ(alpha->bundlePath, QDir(kPluginDir + "/CorviaTestAlpha.plugin").canonicalPath());
  EXPECT_EQ(manager->pluginNamed(QStringLiteral("CorviaTestOldAbi")), nullptr);
  EXPECT_EQ(log.filter(QStringLiteral("CorviaTestOldAbi.plugin"))
                .filter(QStringLiteral("ABI version 2, host expects 1"))
                .size(),
            1)
      << log.join('\n').toStdString();

  // Loading the same folder again adds nothing.
  EXPECT_EQ(manager->loadPluginsInFolders({kPluginDir}), 0);
  EXPECT_EQ(manager->plugins().size(), 2u);
}

// The program is given its build's plug-in folder (--plugins <build>/plugins) before its default
// ones, which hold the same folder as <build>/host/../plugins: each folder is scanned once,
// however it is named (through "..", a link, a trailing slash), so a refused bundle is logged
// once, at once and in the background.
TEST_F(PluginLoaderTest, AFolderNamedSeveralWaysIsScannedOnce) {
  QTemporaryDir links;
  const QString link = links.filePath(QStringLiteral("plugins"));
  ASSERT_TRUE(QFile::link(kPluginDir, link));
  const QStringList folders{kPluginDir, kPluginDir,
                            kPluginDir + QStringLiteral("/../") + QFileInfo(kPluginDir).fileName(),
                            link, kPluginDir + QLatin1Char('/')};
  const auto refusals = [this] {
    return log.filter(QStringLiteral("CorviaTestOldAbi.plugin")).size();
  };
  EXPECT_EQ(manager->loadPluginsInFolders(folders), 2);
  EXPECT_EQ(refusals(), 1) << log.join('\n').toStdString();

  log.clear();
  PluginManager background;
  QSignalSpy loaded(&background, &PluginManager::pluginsLoaded);
  background.loadPluginsInFoldersInBackground(folders);
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_EQ(background.plugins().size(), 2u);
  EXPECT_EQ(refusals(), 1) << log.join('\n').toStdString();
}

// Loaded in the background, the plug-ins are those of a load at once, in the same order, made on
// the main thread in later turns of the event loop, with the same skips logged; a load finished
// at once takes what is left; folders asked for meanwhile come after.
TEST_F(PluginLoaderTest, ABackgroundLoadGivesWhatALoadAtOnceGives) {
  QStringList expected;
  {
    PluginManager atOnce;
    atOnce.loadPluginsInFolders({kPluginDir});
    for (const auto& p : atOnce.plugins()) expected << p->name;
  }
  ASSERT_EQ(expected.size(), 2);
  const QStringList logAtOnce = log;
  log.clear();

  QSignalSpy loaded(manager.get(), &PluginManager::pluginsLoaded);
  QSignalSpy changed(manager.get(), &PluginManager::pluginsChanged);
  manager->loadPluginsInFoldersInBackground({kPluginDir, QStringLiteral("/nonexistent/folder")});
  // Nothing of a plug-in runs before the event loop turns.
  EXPECT_TRUE(manager->plugins().empty());
  EXPECT_TRUE(manager->isLoadingInBackground());
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_FALSE(manager->isLoadingInBackground());
  QStringList names;
  for (const auto& p : manager->plugins()) {
    names << p->name;
    EXPECT_EQ(p->filter->thread(), QThread::currentThread()) << p->name.toStdString();
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(log, logAtOnce);  // the same skips, in the same words
  EXPECT_EQ(log.filter(QStringLiteral("ABI version 2, host expects 1")).size(), 1);

  // Finished at once: everything is in when the call returns, and told once.
  PluginManager other;
  QSignalSpy otherLoaded(&other, &PluginManager::pluginsLoaded);
  other.loadPluginsInFoldersInBackground({kPluginDir});
  other.finishLoadingInBackground();
  EXPECT_EQ(other.plugins().size(), 2u);
  EXPECT_EQ(otherLoaded.count(), 1);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(otherLoaded.count(), 1);

  // A folder asked for while a load runs is loaded after it; the bundles already in are kept.
  QTemporaryDir empty;
  PluginManager third;
  QSignalSpy thirdLoaded(&third, &PluginManager::pluginsLoaded);
  third.loadPluginsInFoldersInBackground({empty.path()});
  third.loadPluginsInFoldersInBackground({kPluginDir});
  ASSERT_TRUE(thirdLoaded.wait(30000));
  EXPECT_EQ(thirdLoaded.count(), 1);
  EXPECT_EQ(third.plugins().size(), 2u);
  // And a load at once after it finds them there.
  EXPECT_EQ(third.loadPluginsInFolders({kPluginDir}), 0);
}

// The gate bundle holds the dynamic loader while the worker opens it, until the test lets it go
// (as the loader is held while the web engine's libraries are opened). A link to it, or to a
// test bundle, goes into a folder of the test's.
class LoaderGate {
 public:
  LoaderGate() {
    EXPECT_EQ(::pipe(m_tell), 0);
    EXPECT_EQ(::pipe(m_gate), 0);
    qputenv("CORVIA_TEST_LOADER_GATE",
            QStringLiteral("%1,%2").arg(m_tell[1]).arg(m_gate[0]).toLatin1());
  }
  ~LoaderGate() {
    qunsetenv("CORVIA_TEST_LOADER_GATE");
    for (int fd : {m_tell[0], m_tell[1], m_gate[0], m_gate[1]}) ::close(fd);
  }
  static bool link(const QTemporaryDir& folder, const QString& bundle) {
    const QString from = bundle == QLatin1String("CorviaTestGate")
                             ? QStringLiteral(CORVIA_TEST_GATE_PLUGIN_DIR)
                             : kPluginDir;
    return QFile::link(from + QLatin1Char('/') + bundle + QStringLiteral(".plugin"),
                       folder.filePath(bundle + QStringLiteral(".plugin")));
  }
  // 'E' when the gate holds the loader, then 'R' once let go, or 'T' when it gave up waiting.
  char told() {
    char c = 0;
    return ::read(m_tell[0], &c, 1) == 1 ? c : '?';
  }
  void letGo() { EXPECT_EQ(::write(m_gate[1], "g", 1), 1); }

 private:
  int m_tell[2] = {-1, -1};
  int m_gate[2] = {-1, -1};
};

// While the worker holds the loader, the main thread makes the plug-ins opened before: nothing it
// does for them waits for the loader.
TEST_F(PluginLoaderTest, PlugInsAreMadeWhileTheWorkerHoldsTheLoader) {
  QTemporaryDir folder;  // Alpha, then the gate (bundles load in name order)
  LoaderGate gate;
  ASSERT_TRUE(LoaderGate::link(folder, QStringLiteral("CorviaTestAlpha")));
  ASSERT_TRUE(LoaderGate::link(folder, QStringLiteral("CorviaTestGate")));

  QSignalSpy loaded(manager.get(), &PluginManager::pluginsLoaded);
  manager->loadPluginsInFoldersInBackground({folder.path()});
  ASSERT_EQ(gate.told(), 'E');  // the worker opened Alpha and now holds the loader in the gate's
  QSignalSpy changed(manager.get(), &PluginManager::pluginsChanged);
  ASSERT_TRUE(changed.wait(30000));
  EXPECT_NE(manager->pluginNamed(QStringLiteral("CorviaTestAlpha")), nullptr);
  gate.letGo();
  EXPECT_EQ(gate.told(), 'R') << "Alpha was made only once the gate had given up waiting";
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_EQ(manager->plugins().size(), 2u);
}

// A refused bundle opened before the gate is told, and skipped, while the worker holds the loader:
// its library is closed again where it was opened.
TEST_F(PluginLoaderTest, RefusedBundlesAreSkippedWhileTheWorkerHoldsTheLoader) {
  QTemporaryDir first, second;  // the old ABI's bundle, then the gate (folders load in order)
  LoaderGate gate;
  ASSERT_TRUE(LoaderGate::link(first, QStringLiteral("CorviaTestOldAbi")));
  ASSERT_TRUE(LoaderGate::link(second, QStringLiteral("CorviaTestGate")));

  QSignalSpy loaded(manager.get(), &PluginManager::pluginsLoaded);
  manager->loadPluginsInFoldersInBackground({first.path(), second.path()});
  ASSERT_EQ(gate.told(), 'E');
  const auto skipped = [&] {
    return log.filter(QStringLiteral("CorviaTestOldAbi.plugin"))
        .filter(QStringLiteral("ABI version 2, host expects 1"))
        .size();
  };
  QElapsedTimer waited;
  waited.start();
  while (skipped() == 0 && waited.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(skipped(), 1);
  gate.letGo();
  EXPECT_EQ(gate.told(), 'R') << "the refused library was closed only once the gate gave up";
  ASSERT_TRUE(loaded.wait(30000));
  ASSERT_EQ(manager->plugins().size(), 1u);
  EXPECT_EQ(manager->plugins()[0]->name, QStringLiteral("CorviaTestGate"));
}

// Painting hands parts of large fills to Qt's global thread pool. While the worker holds the
// loader, the pool takes as much work as it has threads without starting one (a thread's start
// waits for the loader).
TEST_F(PluginLoaderTest, PaintingsThreadPoolStartsNoThreadWhileTheWorkerHoldsTheLoader) {
  QTemporaryDir folder;
  LoaderGate gate;
  ASSERT_TRUE(LoaderGate::link(folder, QStringLiteral("CorviaTestGate")));

  QSignalSpy loaded(manager.get(), &PluginManager::pluginsLoaded);
  manager->loadPluginsInFoldersInBackground({folder.path()});
  ASSERT_EQ(gate.told(), 'E');
  QThreadPool* pool = QThreadPool::globalInstance();
  // Each piece of work holds its thread until all are handed out: each needs a thread of its own.
  const int threads = pool->maxThreadCount();
  const auto release = std::make_shared<QSemaphore>();
  for (int i = 0; i < threads; ++i) pool->start([release] { release->acquire(); });
  release->release(threads);
  gate.letGo();
  EXPECT_EQ(gate.told(), 'R') << "the pool started a thread, which waited for the loader";
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_EQ(manager->plugins().size(), 1u);
}

TEST_F(PluginLoaderTest, RejectsFoldersThatAreNotBundles) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("Empty.plugin"));
  QDir(dir.path()).mkpath(QStringLiteral("NotABundle"));
  QFile junk(dir.filePath(QStringLiteral("Junk.plugin/Junk.so")));
  QDir(dir.path()).mkpath(QStringLiteral("Junk.plugin"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a shared library");
  junk.close();

  QString error;
  EXPECT_EQ(manager->loadBundle(dir.filePath(QStringLiteral("Empty.plugin")), &error), nullptr);
  EXPECT_TRUE(error.startsWith(QStringLiteral("no library"))) << error.toStdString();
  EXPECT_EQ(manager->loadBundle(dir.filePath(QStringLiteral("NotABundle")), &error), nullptr);
  EXPECT_EQ(manager->loadBundle(dir.filePath(QStringLiteral("Junk.plugin")), &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(manager->loadPluginsInFolders({dir.path()}), 0);
  EXPECT_TRUE(manager->plugins().empty());
}

TEST_F(PluginLoaderTest, SameNamedClassesOfTwoPlugInsStayDistinct) {
  manager->loadPluginsInFolders({kPluginDir});
  const LoadedPlugin* alpha = manager->pluginNamed(QStringLiteral("CorviaTestAlpha"));
  const LoadedPlugin* beta = manager->pluginNamed(QStringLiteral("CorviaTestBeta"));
  ASSERT_TRUE(alpha && beta);
  const QMetaObject* ma = alpha->filter->metaObject();
  const QMetaObject* mb = beta->filter->metaObject();
  EXPECT_STREQ(ma->className(), "TestFilter");
  EXPECT_STREQ(mb->className(), "TestFilter");
  EXPECT_NE(ma, mb);
  EXPECT_TRUE(ma->inherits(&PluginFilter::staticMetaObject));  // one host class for both
  EXPECT_TRUE(mb->inherits(&PluginFilter::staticMetaObject));
  EXPECT_FALSE(ma->inherits(mb));

  // Each plug-in's qobject_cast recognises only its own objects.
  auto probe = [&](const LoadedPlugin* asker, QObject* target) {
    asker->filter->setProperty("probeTarget", QVariant::fromValue(target));
    return manager->runPlugin(*asker, QStringLiteral("Probe"), nullptr);
  };
  EXPECT_EQ(probe(alpha, alpha->filter), 1);
  EXPECT_EQ(probe(alpha, beta->filter), 0);
  EXPECT_EQ(probe(beta, beta->filter), 1);
  EXPECT_EQ(probe(beta, alpha->filter), 0);

  // Each plug-in reads its own string table, both through its filter and its hidden bundle.
  QObject context;
  QMap<QString, QVariantMap> seen;
  NotificationCenter::defaultCenter().addObserver(
      QStringLiteral("CorviaTestPluginRan"), &context,
      [&](const Notification& n) { seen[n.userInfo.value("plugin").toString()] = n.userInfo; });
  EXPECT_EQ(manager->runPlugin(*alpha, QStringLiteral("Run"), nullptr), 0);
  EXPECT_EQ(manager->runPlugin(*beta, QStringLiteral("Run"), nullptr), 0);
  EXPECT_EQ(seen["CorviaTestAlpha"]["greeting"].toString(), QStringLiteral("Hello from Alpha"));
  EXPECT_EQ(seen["CorviaTestAlpha"]["filterGreeting"].toString(),
            QStringLiteral("Hello from Alpha"));
  EXPECT_EQ(seen["CorviaTestBeta"]["greeting"].toString(), QStringLiteral("Hello from Beta"));
  EXPECT_EQ(seen["CorviaTestAlpha"]["initCount"].toInt(), 1);
}

TEST_F(PluginLoaderTest, PlugInsShareTheHostsProcessWideState) {
  manager->loadPluginsInFolders({kPluginDir});
  const LoadedPlugin* alpha = manager->pluginNamed(QStringLiteral("CorviaTestAlpha"));
  ASSERT_TRUE(alpha);
  const QString hostResources = QStringLiteral(CORVIA_SOURCE_DIR "/host/resources");
  n2::Bundle::setMain(n2::Bundle(hostResources));
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"), true);
  n2::ScriptedUserInteraction scripted;
  n2::ScopedUserInteraction scope(&scripted);

  QObject context;
  QVariantMap seen;
  NotificationCenter::defaultCenter().addObserver(
      QStringLiteral("CorviaTestPluginRan"), &context,
      [&](const Notification& n) { seen = n.userInfo; });
  EXPECT_EQ(manager->runPlugin(*alpha, QStringLiteral("Run"), nullptr), 0);
  ASSERT_EQ(scripted.alerts.size(), 1u);
  EXPECT_EQ(scripted.alerts[0].messageText, QStringLiteral("CorviaTestAlpha ran"));
  EXPECT_EQ(seen.value("hostMainBundle").toString(), n2::Bundle(hostResources).bundlePath());
  EXPECT_EQ(seen.value("hostOK").toString(), QStringLiteral("OK"));
  EXPECT_TRUE(seen.value("preferMM").toBool());
  n2::UserDefaults::standard().removeObjectForKey(QStringLiteral("ROIPreferMM"));
  n2::Bundle::setMain(n2::Bundle());
}

}  // namespace
