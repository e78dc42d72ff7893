#pragma once
// What the program is still writing for the user: a report printing into the PDF file the user
// chose, a DICOM PDF on its way into the database. Such an output belongs to the program, not to
// the window that asked for it: the window may close or switch to another patient meanwhile,
// and the output goes on. Whoever writes one registers it (begin) and ends it (end) once the
// file is written or the user was told why not; the program's quit waits for them
// (finishBeforeQuit), so that nothing the user asked for ends with the program unsaid.
//
// Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>

class PendingOutputs : public QObject {
  Q_OBJECT
 public:
  // The program's one list (made on first use).
  static PendingOutputs& shared();

  // An output in progress, named for the user ("DOE^JANE PI-RADS Report – DICOM PDF Report"):
  // its number, for end().
  quint64 begin(const QString& description);
  // The output is over (written, or the user told why not). Unknown numbers are ignored.
  void end(quint64 number);
  bool isEmpty() const { return m_outputs.empty(); }
  // The outputs in progress, in the order they began.
  QStringList descriptions() const;

  // How long the quit waits with its progress panel before it asks (ms).
  static constexpr int kPatienceMs = 15000;
  // Before the program quits. Nothing in progress: true at once. Else a progress panel says
  // what is being finished while the event loop runs (an output may still ask where to save,
  // or tell a failure), until every output is over (true) or the user presses Cancel on it (false:
  // the program stays, the outputs go on). After `patienceMs` the user is asked, the outputs
  // named: wait on (the panel again), quit without them (true, each logged as not written), or,
  // with `mayStay`, not quit (false). Without `mayStay` (no window is left to stay in) the panel
  // has no Cancel and the question no such choice.
  bool finishBeforeQuit(bool mayStay = true, int patienceMs = kPatienceMs);

 signals:
  // An output began or ended.
  void changed();

 private:
  PendingOutputs() = default;

  quint64 m_next = 1;
  std::map<quint64, QString> m_outputs;
};
