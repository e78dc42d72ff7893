#include "host/ProgramQuit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include "foundation/Log.h"
#include "host/CRVWindow.h"
#include "host/NotificationCenter.h"
#include "host/PendingOutputs.h"
#include "host/ProgramApplication.h"

namespace {

bool g_requested = false;
bool g_running = false;
int g_patienceMs = PendingOutputs::kPatienceMs;
QPointer<QWidget> g_mainWindow;

// Whether `widget` is a save panel or what one asks (its "Replace?").
bool inSavePanel(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (qobject_cast<const QFileDialog*>(w)) return true;
  return false;
}

// While the quit waits for the turn that asked for it to end: an alert up that only waits for the
// user's answer is answered as its Escape would, with the button that cancels or keeps things as
// they are; one that has none is closed unanswered (-1, which its asker takes as no answer). The
// code that asked goes on, and the turn ends. A panel the user works in is left to the user: a
// save panel and what it asks, a progress panel, a field to fill in, and what a report being
// written asks (PendingOutputs::Asking).
void answerWaitingAlert() {
  if (PendingOutputs::shared().isAsking()) return;
  auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!alert || !alert->isVisible() || inSavePanel(alert)) return;
  if (QAbstractButton* escape = alert->escapeButton()) {
    n2::logLine(QStringLiteral("--- the quit answers the alert \"%1\" with \"%2\", as its Escape "
                               "would")
                    .arg(alert->text(), escape->text()));
    escape->click();
  } else {
    n2::logLine(QStringLiteral("--- the quit closes the alert \"%1\" unanswered: none of its "
                               "buttons cancels")
                    .arg(alert->text()));
    alert->done(QDialog::Rejected);
  }
}

QTimer& answering() {
  static QTimer* timer = [] {
    auto* t = new QTimer(QCoreApplication::instance());
    t->setObjectName(QStringLiteral("ProgramQuit answering"));
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, t, &answerWaitingAlert);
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

// Whether a window is open whose close, were it the last, would end the program (as Qt counts
// them: no tool window, no window of another).
bool windowLeft() {
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->testAttribute(Qt::WA_QuitOnClose) && !w->parentWidget()) return true;
  return false;
}

// Ctrl+Q in any window of the program asks for the quit, also while the main window is closed or
// a modal panel is up (the main window's menu item answers it only when neither is so): a quit
// asked for while a save panel is up runs once the panel is answered.
class QuitKey final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The platform's Quit key, Ctrl+Q also where the platform names none (a headless one).
    if (!key->matches(QKeySequence::Quit) &&
        key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_Q))
      return false;
    if (!key->isAutoRepeat()) ProgramQuit::request();
    return true;
  }
};

void quitNow() {
  // Reports still being written for the user first, while their windows are there to tell a
  // failure on: the quit waits for them, or the user decides.
  if (!PendingOutputs::shared().finishBeforeQuit(true, g_patienceMs)) {
    // Called off after the user closed every window meanwhile (the wait keeps the last one's
    // close from ending the program): the program ends as that close ends it, once the reports
    // are written (exec), rather than go on with no window.
    if (!windowLeft()) {
      n2::logLine(
          QStringLiteral("--- no window is left: the program ends once the reports "
                         "are written"));
      QApplication::quit();
    }
    return;
  }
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
    answerWaitingAlert();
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
  // The session that sent it ends the process soon, answered or not: whatever panel or alert is
  // up, every window stores what it keeps now.
  NotificationCenter::defaultCenter().postNotification(
      QString::fromLatin1(CorviaWillTerminateNotification));
  request();
}

int ProgramQuit::exec() {
  static QPointer<QuitKey> quitKey;
  if (!quitKey) {
    quitKey = new QuitKey(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(quitKey);
  }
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
