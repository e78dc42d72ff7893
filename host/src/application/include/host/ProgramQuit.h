#pragma once
// The program's quit, however it is asked for: File > Quit, Ctrl+Q in any window, a termination
// signal, the last window closed. It runs in a turn of the event loop of its own
// (ProgramApplication::runBetweenTurns), never in the middle of other work: a report being made
// that turns the event loop in its progress panel, a save panel and what it asks, another panel
// the user fills in, or what a report being written asks the user, finish first; an alert that
// only waits for an answer is answered meanwhile as its Escape would, with its cancelling button
// (one without is closed unanswered). A termination signal first has every window store what it
// keeps (CorviaWillTerminateNotification), whatever is up. Then the quit waits for
// the reports still being written (PendingOutputs::finishBeforeQuit: the user may stay; one who
// closed every window meanwhile is not left with a program without one: it ends once they are
// written), asks every window to close (report windows store their state first), and quits once
// none is left open. A window that refuses (its work could not be stored and the user keeps it,
// or it holds a refusal the user has not seen) stops the quit: the plug-ins' windows are asked
// first, so that the viewers and the program's main window are still open then.
//
// Main thread only.

class QWidget;

class ProgramQuit {
 public:
  // Asks for the quit. Asked again while one runs, it is that one.
  static void request();
  // A termination signal (its number) asks for the quit: logged, then as request().
  static void requestForSignal(int signalNumber);
  // Runs the application's event loop to its end, and returns its result. Ctrl+Q asks for the
  // quit from any window meanwhile. A quit asked for
  // before it ran (a signal taken while an alert of the start waited for the user, which could
  // not end a loop that was not running yet) is asked again as soon as it runs. Once it ended
  // (the last window closed by the user ends it as a quit does) the reports still being written
  // are finished first, or the user lets them go.
  static int exec();
  // The program's main window (the database window), asked to close after every other.
  static void setMainWindow(QWidget* window);
  // How long the quit waits for the reports being written before it asks the user
  // (PendingOutputs::kPatienceMs unless changed; tests shorten it).
  static void setPatienceMs(int ms);
};
