#pragma once
// The program's application object: a QApplication that knows whether an event is being handled
// on the main thread, so that work which must never run in the middle of other work waits for
// the turn of the event loop to end. A handler that turns the event loop itself (a progress
// panel that repaints while a report is made, a modal panel, a save panel) lets other events in
// meanwhile: work started by one of those (a signal's quit, which closes every window) would run
// inside the handler's own, and pull its window from under it.
//
// Main thread only.

#include <QApplication>
#include <functional>

class ProgramApplication : public QApplication {
  Q_OBJECT
 public:
  ProgramApplication(int& argc, char** argv);
  ~ProgramApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs `work` in a turn of the event loop of its own: at once when no event is being handled
  // (between turns, before the loop runs, after it); else once the handling of the outermost
  // event is over, never from within an event loop that a handler turns. Works asked for
  // meanwhile run in the order asked, each in a turn of its own. Without a ProgramApplication
  // (a test's own application object), at once.
  static void runBetweenTurns(std::function<void()> work);
  // How many events the main thread is handling, one inside the other (0 between turns).
  static int eventDepth();

 private:
  void runWaiting();
  void postWaiting();
};
