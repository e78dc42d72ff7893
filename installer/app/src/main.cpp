// quillon: the installer program. Checks that no host runs and that the temporary folder works,
// shows its window, and on Install runs the install sequence: agreement, "Corvia Prime.app" into
// the install root, desktop entry, launch of the installed host, sign-out.
//
// It reads one option of its own, `--install-root DIR` (default /opt/corvia), the folder that
// stands for the Applications folder, besides --help and Qt's own options; anything else is a
// mistake, told with the usage. Only an install into the default root adds the desktop entry:
// another root is a trial, which leaves the menu alone.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "account/AccountContext.h"
#include "account/Subscriptions.h"
#include "app/Installer.h"
#include "foundation/Bundle.h"
#include "foundation/CommandLine.h"
#include "foundation/UserDefaults.h"
#include "foundation/widgets/ToolkitTranslations.h"
#include "foundation/widgets/WidgetUserInteraction.h"
#include "install/TemporaryFolder.h"

namespace {

constexpr char kInstallerBundleIdentifier[] = "example.corvia.Quillon";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_SHORT_VERSION));
  n2::CommandLine commandLine(QStringLiteral(
      "The Corvia installer: installs Corvia Prime into the install folder, adds it to the "
      "applications menu (only for the default folder) and starts it."));
  const QCommandLineOption installRootOption(
      QStringLiteral("install-root"),
      QStringLiteral("The folder that stands for the Applications folder (default %1).")
          .arg(QString::fromLatin1(quillon::kDefaultInstallRoot)),
      QStringLiteral("DIR"));
  commandLine.addOption(installRootOption);
  commandLine.acceptQtOptions();
  // Read before the application object: help and mistakes need no display and touch nothing.
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QApplication>(argc, argv))
    return *ended;
  QString installRoot = QString::fromLatin1(quillon::kDefaultInstallRoot);
  if (commandLine.isSet(installRootOption)) {
    installRoot = commandLine.value(installRootOption);
    if (installRoot.isEmpty())
      return commandLine.wrongUse(QStringLiteral("--install-root is empty"));
  }
  installRoot = QDir::cleanPath(QFileInfo(installRoot).absoluteFilePath());

  QApplication app(argc, argv);
  // The private temporary folder is held from the start, before anything is made in it: another
  // installer takes a folder that nobody holds for an ended installer's, and removes it.
  quillon::holdPrivateTemporaryFolder();
  // The window only hides when closed, and the panels come and go while the install sequence
  // runs in nested loops: the program ends when the installer says so, never by itself.
  QApplication::setQuitOnLastWindowClosed(false);

  const QString resources =
      QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
  n2::Bundle::setMain(n2::Bundle(resources));
  n2::installToolkitTranslations();
  n2::WidgetUserInteraction userInteraction;
  n2::setUserInteraction(&userInteraction);

  const std::unique_ptr<quillon::AccountContext> account =
      quillon::AccountContext::createForProgram(quillon::ProgramInfo::forRunningProgram(
          QStringLiteral(QUILLON_SHORT_VERSION), QStringLiteral(QUILLON_BUNDLE_VERSION),
          QString::fromLatin1(kInstallerBundleIdentifier), QStringLiteral(__DATE__)));

  quillon::InstallerOptions options;
  options.shortVersion = QStringLiteral(QUILLON_SHORT_VERSION);
  options.resourcesPath = resources;
  options.install.installRoot = installRoot;
  options.defaults = &n2::UserDefaults::named(QStringLiteral("Quillon"));
  options.logout = [&account] {
    if (auto* s = quillon::Subscriptions::sharedInstance(*account)) s->logout();
  };

  int status = 0;
  {
    quillon::Installer installer(options);
    QObject::connect(&installer, &quillon::Installer::exitRequested, &app,
                     [](int code) { QCoreApplication::exit(code); });
    if (const std::optional<int> ended = installer.start())
      status = *ended;
    else
      status = QApplication::exec();
  }
  n2::setUserInteraction(nullptr);
  // Whatever it holds, the private temporary folder goes with the installer.
  quillon::removePrivateTemporaryFolder();
  return status;
}
