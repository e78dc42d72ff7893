// For tests: takes the running-host lock as a host program would (with --installer, as an
// installer does while it swaps a bundle in), says on standard output whether it holds it
// ("held" or "not held"), and keeps it until standard input closes or the process is killed.
#include <QCoreApplication>
#include <cstdio>

#include "foundation/CommandLine.h"
#include "foundation/HostRunningLock.h"

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("For tests: takes the running-host lock as a host program would, says "
                     "whether it holds it and keeps it until standard input closes."));
  const QCommandLineOption installer(
      QStringLiteral("installer"),
      QStringLiteral("Takes it as an installer does while it swaps a bundle in."));
  commandLine.addOption(installer);
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  QCoreApplication app(argc, argv);
  const n2::HostRunningLock lock(commandLine.isSet(installer)
                                     ? n2::HostRunningLock::Holder::Installer
                                     : n2::HostRunningLock::Holder::Host);
  std::printf("%s\n", lock.isHeld() ? "held" : "not held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
