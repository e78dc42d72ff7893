// For tests: takes the running-host lock as a host program would, says on standard output
// whether it holds it ("held" or "not held"), and keeps it until standard input closes or the
// process is killed.
#include <QCoreApplication>
#include <cstdio>

#include "foundation/HostRunningLock.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const n2::HostRunningLock lock;
  std::printf("%s\n", lock.isHeld() ? "held" : "not held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
