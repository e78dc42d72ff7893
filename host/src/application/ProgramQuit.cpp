#include "host/ProgramQuit.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "foundation/Log.h"
#include "host/PendingOutputs.h"
#include "host/ProgramApplication.h"

namespace {

bool g_requested = false;
bool g_running = false;
int g_patienceMs = PendingOutputs::kPatienceMs;

void quitNow() {
  // Reports still being written for the user first, while their windows are there to tell a
  // failure on: the quit waits for them, or the user decides.
  if (!PendingOutputs::shared().finishBeforeQuit(true, g_patienceMs)) return;
  QApplication::closeAllWindows();
  // Quitting on the last window's close needs a window that closes: with none shown (a quit
  // asked for before the first window) the program quits here.
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return;
  QApplication::quit();
}

}  // namespace

void ProgramQuit::request() {
  g_requested = true;
  if (g_running) return;  // the quit that runs covers it
  g_running = true;
  ProgramApplication::runBetweenTurns([] {
    quitNow();
    g_running = false;
  });
}

void ProgramQuit::requestForSignal(int signalNumber) {
  n2::logLine(QStringLiteral("--- signal %1 received: quitting").arg(signalNumber));
  request();
}

int ProgramQuit::exec() {
  if (g_requested) QTimer::singleShot(0, QCoreApplication::instance(), &ProgramQuit::request);
  const int result = QApplication::exec();
  g_requested = false;
  // Outside the loop, no other work runs: the wait turns the event loop for the outputs alone.
  PendingOutputs::shared().finishBeforeQuit(false, g_patienceMs);
  return result;
}

void ProgramQuit::setPatienceMs(int ms) {
  g_patienceMs = ms;
}
