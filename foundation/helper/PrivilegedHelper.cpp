// corvia-privileged-helper: runs, with the rights it was started with (root through pkexec),
// the argument vectors its one client sends on standard input, and answers on standard output.
// It serves that client only and ends when the client closes the channel. Nothing it receives
// is read by a shell; a request that is not well formed is refused, not guessed at.

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/PrivilegedProtocol.h"

namespace {

using namespace n2::privileged;

constexpr int kChannel = 0;  // read and write: the socket is both standard input and output

void reapDetached() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

bool answer(int error, pid_t pid, int waitStatus, const std::string& out, const std::string& err) {
  Writer w;
  w.u32(std::uint32_t(error));
  w.u32(std::uint32_t(pid));
  w.u32(std::uint32_t(waitStatus));
  w.bytes(out);
  w.bytes(err);
  return w.send(kChannel);
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (answersCommandLine(
          argc, argv,
          "Usage: corvia-privileged-helper\n"
          "Runs the commands of the privileged command runner that started it (through\n"
          "pkexec), which sends them on its standard input. It takes no arguments.\n",
          &status))
    return status;
  ::signal(SIGPIPE, SIG_IGN);
  // Nothing but the channel and the error stream stays open in the commands we start.
  ::fcntl(kChannel, F_SETFD, FD_CLOEXEC);
  ::fcntl(1, F_SETFD, FD_CLOEXEC);

  Writer hello;
  hello.bytes(kHandshake);
  if (!hello.send(kChannel)) return 1;

  Reader request;
  while (request.receive(kChannel)) {
    reapDetached();
    const bool wait = request.u32() != 0;
    const std::uint32_t argc = request.u32();
    std::vector<std::string> args;
    bool wellFormed = request.ok() && argc >= 1 && argc <= kMaxArguments;
    for (std::uint32_t i = 0; wellFormed && i < argc; ++i) {
      args.push_back(request.bytes());
      wellFormed = request.ok() && args.back().find('\0') == std::string::npos;
    }
    if (!wellFormed || !request.atEnd()) {
      if (!answer(EINVAL, -1, -1, {}, {})) return 1;
      continue;
    }

    const Started started = spawnCommand(args, wait);
    if (started.error != 0) {
      if (!answer(started.error, -1, -1, {}, {})) return 1;
      continue;
    }
    if (!wait) {
      if (!answer(0, started.pid, -1, {}, {})) return 1;
      continue;
    }
    const Finished finished = waitForCommand(started, -1, 0);
    if (!answer(0, started.pid, finished.waitStatus, finished.out, finished.err)) return 1;
  }
  reapDetached();
  return 0;
}
