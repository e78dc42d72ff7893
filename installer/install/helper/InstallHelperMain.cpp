// corvia-install-helper: does the installer's work that needs administrator rights, and nothing
// else. Started once per installer process (through pkexec when rights are needed), it answers
// the requests of its one client on the socket that is its standard input and output, and ends
// when the client closes it. It runs no other program and knows four verbs only (see
// install/InstallHelperProtocol.h); a request it does not know is refused.

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "HelperVerbs.h"
#include "foundation/PrivilegedProtocol.h"

namespace {

constexpr int kChannel = 0;  // the socket is both standard input and output
constexpr std::uint32_t kMaxWords = 8;

bool answer(const quillon::helper::Outcome& outcome) {
  n2::privileged::Writer w;
  w.u32(static_cast<std::uint32_t>(outcome.status));
  w.bytes(outcome.message);
  w.bytes(outcome.oldBundle);
  return w.send(kChannel);
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (n2::privileged::answersCommandLine(
          argc, argv,
          "Usage: corvia-install-helper\n"
          "Does the installer's work that needs administrator rights (check,\n"
          "install-from-staging, remove-old-bundle, remove-edition), for the installer that\n"
          "started it (through pkexec), which sends its requests on its standard input. It takes\n"
          "no arguments.\n",
          &status))
    return status;
  std::signal(SIGPIPE, SIG_IGN);
  ::umask(022);
  ::fcntl(kChannel, F_SETFD, FD_CLOEXEC);
  ::fcntl(1, F_SETFD, FD_CLOEXEC);

  const quillon::helper::Context context = quillon::helper::processContext();

  n2::privileged::Writer hello;
  hello.bytes(std::string(quillon::kInstallHelperHandshake));
  if (!hello.send(kChannel)) return 1;

  n2::privileged::Reader request;
  while (request.receive(kChannel)) {
    const std::uint32_t count = request.u32();
    std::vector<std::string> words;
    bool wellFormed = request.ok() && count >= 1 && count <= kMaxWords;
    for (std::uint32_t i = 0; wellFormed && i < count; ++i) {
      words.push_back(request.bytes());
      wellFormed = request.ok();
    }
    quillon::helper::Outcome outcome;
    if (!wellFormed || !request.atEnd())
      outcome = {quillon::HelperStatus::Refused, "The request is not well formed."};
    else
      outcome = quillon::helper::handleRequest(context, words);
    if (!answer(outcome)) return 1;
  }
  return 0;
}
