// For tests: takes the running-host lock as a host program would (with --installer, as an
// installer does while it swaps a bundle in), says on standard output whether it holds it
// ("held", or "not held: " and why), and keeps it until standard input closes or the process is
// killed. With --look it takes nothing: it says what holds the lock ("free", "host",
// "installation", or "unknown: " and why) and ends.
// With --helper as well, a second process (the installer's install helper) holds the lock with
// it, as a helper given the lock's descriptor does: its process number is the second line of
// output, and it keeps the lock until it gets SIGTERM (a minute at most), however this one ends.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/CommandLine.h"
#include "foundation/HostRunningLock.h"

namespace {

// In the forked process: only calls that are safe after a fork.
[[noreturn]] void holdUntilTerminated() {
  const int nothing = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(nothing, fd);
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  ::alarm(60);
  int received = 0;
  ::sigwait(&terminate, &received);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("For tests: takes the running-host lock as a host program would, says "
                     "whether it holds it and keeps it until standard input closes."));
  const QCommandLineOption installer(
      QStringLiteral("installer"),
      QStringLiteral("Takes it as an installer does while it swaps a bundle in."));
  const QCommandLineOption helper(
      QStringLiteral("helper"),
      QStringLiteral("With --installer: a second process holds it too, as an install helper "
                     "does, until it gets SIGTERM; its process number is the second line."));
  const QCommandLineOption look(
      QStringLiteral("look"),
      QStringLiteral("Takes nothing: says what holds the lock (free, host, installation, or "
                     "unknown and why) and ends."));
  commandLine.addOption(installer);
  commandLine.addOption(helper);
  commandLine.addOption(look);
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  QCoreApplication app(argc, argv);
  if (commandLine.isSet(look)) {
    QString why;
    switch (n2::HostRunningLock::running(&why)) {
      case n2::RunningProgram::None:
        std::printf("free\n");
        break;
      case n2::RunningProgram::Host:
        std::printf("host\n");
        break;
      case n2::RunningProgram::Installation:
        std::printf("installation\n");
        break;
      case n2::RunningProgram::Unknown:
        std::printf("unknown: %s\n", why.toLocal8Bit().constData());
        break;
    }
    return 0;
  }
  const n2::HostRunningLock lock(commandLine.isSet(installer)
                                     ? n2::HostRunningLock::Holder::Installer
                                     : n2::HostRunningLock::Holder::Host);
  if (lock.isHeld())
    std::printf("held\n");
  else
    std::printf("not held: %s\n", lock.error().toLocal8Bit().constData());
  if (lock.isHeld() && commandLine.isSet(helper)) {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &terminate, nullptr);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) holdUntilTerminated();
    ::sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
    std::printf("%d\n", int(child));
  }
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
