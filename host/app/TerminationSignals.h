#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl-C in the terminal, a closed terminal)
// end the program as File > Quit does, so that no open window loses its work: received() is
// emitted on the main thread, and the program closes every window (report windows store their
// state first). A second of these signals, while that work runs or after it was refused, ends
// the process at once with the signal's default action.
//
// The handler does nothing but write the signal's number to a pipe, which is async-signal-safe;
// a QSocketNotifier on the pipe's other end turns it into the signal. One object per process,
// made on the main thread once the application exists; destroying it gives the three signals
// their default action back.

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Whether the handlers are in place (false when the pipe could not be made: logged, and the
  // signals keep their default action).
  bool isInstalled() const { return m_notifier != nullptr; }

 signals:
  // The first of the signals arrived (its number).
  void received(int signalNumber);

 private:
  void readPipe();

  QSocketNotifier* m_notifier = nullptr;
};
