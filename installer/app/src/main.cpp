// quillon: the installer program. Checks that no host runs and that the temporary folder works,
// shows its window, and on Install runs the install sequence: agreement, "Corvia Prime.app" into
// the install root, desktop entry, launch of the installed host, sign-out.
//
// It reads one argument of its own, `--install-root DIR` (default /opt/corvia), the folder that
// stands for the Applications folder; any other argument is left alone. Only an install into the
// default root adds the desktop entry: another root is a trial, which leaves the menu alone.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "account/AccountContext.h"
#include "account/Subscriptions.h"
#include "app/Installer.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "foundation/widgets/WidgetUserInteraction.h"

namespace {

constexpr char kInstallerBundleIdentifier[] = "example.corvia.Quillon";

// The install root given with --install-root, or the default; false after a usage error.
bool installRootArgument(const QStringList& arguments, QString* root) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QStringLiteral("--install-root")) {
      if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) return false;
      *root = arguments[++i];
    } else if (a.startsWith(QStringLiteral("--install-root="))) {
      *root = a.mid(int(sizeof("--install-root=")) - 1);
      if (root->isEmpty()) return false;
    }
  }
  *root = QDir::cleanPath(QFileInfo(*root).absoluteFilePath());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  QApplication::setApplicationVersion(QStringLiteral(QUILLON_SHORT_VERSION));
  // The window only hides when closed, and the panels come and go while the install sequence
  // runs in nested loops: the program ends when the installer says so, never by itself.
  QApplication::setQuitOnLastWindowClosed(false);

  QString installRoot = QString::fromLatin1(quillon::kDefaultInstallRoot);
  if (!installRootArgument(QApplication::arguments(), &installRoot)) {
    std::fprintf(stderr, "usage: quillon [--install-root DIR]\n");
    return 2;
  }

  const QString resources =
      QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
  n2::Bundle::setMain(n2::Bundle(resources));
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
  return status;
}
