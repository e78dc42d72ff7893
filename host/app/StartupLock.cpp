#include "StartupLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/HostRunningLock.h"
#include "foundation/Log.h"
#include "foundation/StringEscaping.h"

namespace {

// How often a waiting program looks whether the installation has ended.
constexpr int kLookEveryMs = 250;
// How often a running program that has lost its lock tries to take it again.
constexpr int kRetakeEveryMs = 1000;

QString text(const char* source) {
  return QCoreApplication::translate("StartupLock", source);
}

int refuse(const QString& why) {
  n2::logLine(QStringLiteral("***** cannot start: ") + why);
  // Its label guesses the format: a path in it is shown as it reads.
  QMessageBox::critical(nullptr, text("Corvia cannot start"), n2::string::plainAutoText(why));
  return 1;
}

}  // namespace

StartupLock::StartupLock(int argc, char** argv) {
  // The path the program was started by, as the system was given it: after a bundle swap it
  // names the new program, where the running one (/proc/self/exe) is the replaced file.
  const auto* executed = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  m_program = executed ? QByteArray(executed) : QByteArray();
  if (m_program.isEmpty() && argc > 0) m_program = argv[0];
  if (!m_program.startsWith('/')) {
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder)) m_program = QByteArray(folder) + '/' + m_program;
  }
  for (int i = 0; i < argc; ++i) m_arguments.emplace_back(argv[i]);
}

StartupLock::~StartupLock() = default;

std::optional<int> StartupLock::take() {
  m_lock = std::make_unique<n2::HostRunningLock>(n2::HostRunningLock::Holder::Host,
                                                 n2::HostRunningLock::Start::Later);
  if (!m_lock->tryTake() && m_lock->blocker() == n2::RunningProgram::Installation) {
    if (!waitForTheInstallation()) return 0;
  }
  if (!m_lock->isHeld()) {
    // Without a lock that works, nothing keeps an installation from replacing the bundle under
    // this program.
    if (m_lock->blocker() != n2::RunningProgram::Host) {
      return refuse(text("Corvia cannot tell whether an installation is replacing it: %1.")
                        .arg(m_lock->error()));
    }
    // Held by a host of an earlier release, which held the whole file alone: this one runs on
    // beside it, said in the log.
    n2::logLine(QStringLiteral("***** lock %1 not taken (held by another host); running on")
                    .arg(n2::HostRunningLock::lockFilePath()));
  }
  keepHolding();

  // With the lock no installation swaps the bundle any more: whether it did since this process
  // was started is told by the program file it was started from.
  struct stat running, named;
  if (::stat("/proc/self/exe", &running) != 0) return std::nullopt;
  if (::stat(m_program.constData(), &named) != 0) {
    const QString why = QString::fromLocal8Bit(strerror(errno));
    // An installation cut between moving the bundle aside and putting the new one in place leaves
    // it under a hidden name beside its place ("." and the bundle's name and a suffix), which the
    // next installation puts back.
    const QFileInfo bundle(QFileInfo(QFile::decodeName(m_program)).path());
    const QStringList aside =
        bundle.dir().entryList({QLatin1Char('.') + bundle.fileName() + QStringLiteral(".*")},
                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!aside.isEmpty()) {
      n2::logLine(QStringLiteral("--- what a cut installation left beside the bundle: ") +
                  aside.join(QStringLiteral(", ")));
      return refuse(text("An installation of Corvia was cut short and left it under another name "
                         "in %1. Run the installer again: it puts Corvia back in place.")
                        .arg(bundle.path()));
    }
    return refuse(text("Corvia was removed while it started (%1: %2). Start it again once the "
                       "installation has ended.")
                      .arg(QFile::decodeName(m_program), why));
  }
  if (named.st_dev == running.st_dev && named.st_ino == running.st_ino) return std::nullopt;
  n2::logLine(QStringLiteral("--- the program was replaced while it started: starting %1 in its "
                             "place")
                  .arg(QFile::decodeName(m_program)));
  startAgain();
  return refuse(text("Corvia was replaced while it started, and the new program cannot be "
                     "started (%1: %2).")
                    .arg(QFile::decodeName(m_program), QString::fromLocal8Bit(strerror(errno))));
}

bool StartupLock::waitForTheInstallation() {
  n2::logLine(QStringLiteral("--- an installation is under way: waiting for it to end"));
  QMessageBox box(QMessageBox::Information, text("Corvia"),
                  text("An installation of Corvia is under way."));
  box.setInformativeText(text("Corvia starts when it has ended."));
  box.addButton(text("Quit"), QMessageBox::RejectRole);
  box.setWindowModality(Qt::ApplicationModal);

  // The installation holds the lock until no part of it (the installer, or its install helper,
  // which holds the lock with it) can swap the bundle any more.
  bool ended = false, quitChosen = false;
  QEventLoop loop;
  QTimer look;
  look.setInterval(kLookEveryMs);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    ended = m_lock->tryTake() || m_lock->blocker() != n2::RunningProgram::Installation;
    if (ended) loop.quit();
  });
  QObject::connect(&box, &QMessageBox::finished, &loop, [&] {
    quitChosen = true;
    loop.quit();
  });
  box.show();
  look.start();
  loop.exec();
  look.stop();
  box.disconnect(&loop);
  box.hide();
  if (quitChosen && !ended) {
    n2::logLine(QStringLiteral("--- quit while an installation was under way"));
    return false;
  }
  n2::logLine(QStringLiteral("--- the installation has ended"));
  return true;
}

void StartupLock::keepHolding() {
  if (!m_lock->isHeld()) return;
  const QString folder = QFileInfo(n2::HostRunningLock::lockFilePath()).path();
  m_watcher = std::make_unique<QFileSystemWatcher>();
  m_watcher->addPath(folder);
  // A folder removed (its user logged out) leaves the watcher, and one made again tells it
  // nothing: while the lock is not held, it is looked at again every second too.
  m_retake = std::make_unique<QTimer>();
  m_retake->setInterval(kRetakeEveryMs);
  const auto look = [this, folder] {
    bool held;
    if (m_lock->isHeld()) {
      held = m_lock->stillHeld();
    } else if ((held = m_lock->tryTake())) {
      // A lock let go because another program took the new file first, or because its folder
      // was gone, is taken again once it can be.
      n2::logLine(
          QStringLiteral("--- the lock %1 is held again").arg(n2::HostRunningLock::lockFilePath()));
    }
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
      m_watcher->addPath(folder);
    if (held)
      m_retake->stop();
    else if (!m_retake->isActive())
      m_retake->start();
  };
  QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, look);
  QObject::connect(m_retake.get(), &QTimer::timeout, look);
}

void StartupLock::startAgain() {
  m_retake.reset();
  m_watcher.reset();
  m_lock.reset();  // the new program takes it itself
  std::vector<char*> arguments;
  for (QByteArray& a : m_arguments) arguments.push_back(a.data());
  arguments.push_back(nullptr);
  ::execv(m_program.constData(), arguments.data());
}
