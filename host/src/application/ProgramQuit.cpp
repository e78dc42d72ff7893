#include "host/ProgramQuit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include "foundation/Log.h"
#include "host/CRVWindow.h"
#include "host/PendingOutputs.h"
#include "host/ProgramApplication.h"
#include "host/Wait.h"

namespace {

bool g_requested = false;
bool g_running = false;
int g_patienceMs = PendingOutputs::kPatienceMs;
QPointer<QWidget> g_mainWindow;

// While the quit waits for the turn that asked for it to end: an alert or a prompt up that only
// waits for the user's answer is answered as its Escape would (the code that asked goes on with
// no answer, and the turn ends), as the quit closed it before. A save panel, a progress panel,
// and what a report being written asks the user are left to the user and to their work.
void answerWaitingPanel() {
  if (PendingOutputs::shared().isAsking()) return;
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (!dialog || qobject_cast<QFileDialog*>(dialog) || qobject_cast<Wait*>(dialog)) return;
  n2::logLine(
      QStringLiteral("--- the quit answers \"%1\" as its Escape would").arg(dialog->windowTitle()));
  dialog->reject();
}

QTimer& answering() {
  static QTimer* timer = [] {
    auto* t = new QTimer(QCoreApplication::instance());
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, t, &answerWaitingPanel);
    return t;
  }();
  return *timer;
}

// The windows the plug-ins opened, asked to close before the program's own: a report window
// may refuse (its work could not be stored, or it shows a refusal the user has not seen), and
// the quit stops there with the viewers and the program's main window still open. False when
// one refused.
bool closePluginWindows() {
  QSet<const QWidget*> asked;
  for (;;) {
    QWidget* next = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->windowType() == Qt::Window && w != g_mainWindow &&
          !qobject_cast<CRVWindow*>(w) && !asked.contains(w)) {
        next = w;
        break;
      }
    }
    if (!next) return true;
    asked.insert(next);
    if (!next->close()) return false;
  }
}

void quitNow() {
  // Reports still being written for the user first, while their windows are there to tell a
  // failure on: the quit waits for them, or the user decides.
  if (!PendingOutputs::shared().finishBeforeQuit(true, g_patienceMs)) return;
  if (!closePluginWindows()) return;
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
  if (ProgramApplication::eventDepth() > 0) {
    answerWaitingPanel();
    answering().start();  // and those that come up before the turn is over
  }
  ProgramApplication::runBetweenTurns([] {
    if (QCoreApplication::instance()) answering().stop();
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

void ProgramQuit::setMainWindow(QWidget* window) {
  g_mainWindow = window;
}

void ProgramQuit::setPatienceMs(int ms) {
  g_patienceMs = ms;
}
