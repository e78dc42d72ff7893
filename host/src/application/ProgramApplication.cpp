#include "host/ProgramApplication.h"

#include <QMetaObject>
#include <QThread>
#include <deque>

namespace {

ProgramApplication* g_application = nullptr;
int g_depth = 0;
std::deque<std::function<void()>> g_waiting;
bool g_posted = false;

}  // namespace

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {
  g_application = this;
}

ProgramApplication::~ProgramApplication() {
  g_application = nullptr;
  g_waiting.clear();
}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
  if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
  struct Depth {
    Depth() { ++g_depth; }
    ~Depth() { --g_depth; }
  };
  bool handled;
  {
    const Depth depth;
    handled = QApplication::notify(receiver, event);
  }
  if (g_depth == 0 && !g_waiting.empty()) postWaiting();
  return handled;
}

void ProgramApplication::runBetweenTurns(std::function<void()> work) {
  if (!g_application || g_depth == 0) {
    work();
    return;
  }
  g_waiting.push_back(std::move(work));
}

int ProgramApplication::eventDepth() {
  return g_depth;
}

void ProgramApplication::postWaiting() {
  if (g_posted) return;
  g_posted = true;
  QMetaObject::invokeMethod(this, &ProgramApplication::runWaiting, Qt::QueuedConnection);
}

void ProgramApplication::runWaiting() {
  g_posted = false;
  // Taken up by an event loop that a handler turns: it waits for that handler's turn to end
  // (notify posts it again then).
  if (g_depth > 1 || g_waiting.empty()) return;
  std::function<void()> work = std::move(g_waiting.front());
  g_waiting.pop_front();
  work();
  // The next one in a turn of its own.
  if (!g_waiting.empty()) postWaiting();
}

#include "host/moc_ProgramApplication.cpp"
