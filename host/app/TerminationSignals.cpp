#include "TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "foundation/Log.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Shared with the handler: written before the handlers are installed, read there only.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

// Async-signal-safe: only write(2), sigaction(2) and raise(3), and errno kept as it was.
extern "C" void onTerminationSignal(int signalNumber) {
  const int savedErrno = errno;
  if (g_received != 0) {
    // The second one: the default action (the signal is blocked while its handler runs, so it
    // takes effect as the handler returns).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    ::raise(signalNumber);
  } else {
    g_received = signalNumber;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // The pipe does not block; a byte that does not fit changes nothing (one is enough).
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  }
  errno = savedErrno;
}

void setDisposition(void (*handler)(int)) {
  for (const int s : kSignals) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Slow system calls go on where they were: the main loop learns of the signal from the pipe.
    action.sa_flags = SA_RESTART;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (g_pipe[0] >= 0) {
    n2::logLine(QStringLiteral("***** termination signals: already handled in this process"));
    return;
  }
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    n2::logLine(QStringLiteral("***** termination signals keep their default action: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  g_received = 0;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
  setDisposition(&onTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
  if (!m_notifier) return;
  setDisposition(SIG_DFL);
  delete m_notifier;
  m_notifier = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::readPipe() {
  unsigned char bytes[16];
  int signalNumber = 0;
  for (;;) {
    const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
    if (n > 0) {
      signalNumber = bytes[0];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // empty (EAGAIN) or closed
  }
  if (signalNumber != 0) emit received(signalNumber);
}

#include "moc_TerminationSignals.cpp"
