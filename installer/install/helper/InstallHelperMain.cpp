// corvia-install-helper: does the installer's work that needs administrator rights, and nothing
// else. Started once per installer process (through pkexec when rights are needed), it answers
// the requests of its one client on the socket that is its standard input and output, and ends
// when the client closes it. That client's end of the socket closing is also how it learns that
// its installer has ended, whatever the rights of each (pkexec starts it as root). It runs no other
// program and knows four verbs only (see install/InstallHelperProtocol.h); a request it does not
// know is refused.

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether the client's end of the channel has closed: the installer has ended (it sends nothing
// while it waits for an answer).
bool clientGone() {
  pollfd channel{kChannel, POLLRDHUP, 0};
  int n;
  do {
    n = ::poll(&channel, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (channel.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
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

  quillon::helper::Context context = quillon::helper::processContext();
  context.installerGone = clientGone;

  n2::privileged::Writer hello;
  hello.bytes(std::string(quillon::kInstallHelperHandshake));
  if (!hello.send(kChannel)) return 1;

  n2::privileged::Reader request;
  int passed = -1;
  // The bundle the last swap replaced, until the installer asks for its removal.
  std::string swappedRoot, replaced;
  bool answered = true;
  while (answered && request.receive(kChannel, &passed)) {
    const std::uint32_t count = request.u32();
    std::vector<std::string> words;
    bool wellFormed = request.ok() && count >= 1 && count <= kMaxWords;
    for (std::uint32_t i = 0; wellFormed && i < count; ++i) {
      words.push_back(request.bytes());
      wellFormed = request.ok();
    }
    quillon::helper::Outcome outcome;
    if (!wellFormed || !request.atEnd()) {
      if (passed >= 0) ::close(passed);
      outcome = {quillon::HelperStatus::Refused, "The request is not well formed."};
    } else {
      outcome = quillon::helper::handleRequest(context, words, passed);
      if (words[0] == quillon::kVerbInstallFromStaging && outcome.ok() &&
          !outcome.oldBundle.empty()) {
        swappedRoot = words[1];
        replaced = outcome.oldBundle;
      } else if (words[0] == quillon::kVerbRemoveOldBundle && words.size() == 3 &&
                 words[1] == swappedRoot && words[2] == replaced) {
        replaced.clear();
      }
    }
    passed = -1;
    answered = answer(outcome);
  }
  // A frame cut short may have brought its descriptor.
  if (passed >= 0) ::close(passed);
  // The installer ended between a swap and the removal of the bundle it replaced: the helper
  // finishes the installation, and tells the next one.
  if (!replaced.empty()) quillon::helper::finishForEndedInstaller(context, swappedRoot, replaced);
  return answered ? 0 : 1;
}
