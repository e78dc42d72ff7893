#pragma once
// What the program is still writing for the user: a report printing into the PDF file the user
// chose, a DICOM PDF on its way into the database. Such an output belongs to the program, not to
// the window that asked for it: the window may close or switch to another patient meanwhile,
// and the output goes on. Whoever writes one registers it (begin) and ends it (end) once the
// file is written or the user was told why not; the program's quit waits for them
// (finishBeforeQuit), so that nothing the user asked for ends with the program unsaid, or lets
// them go when the user says so (each cancelled: nothing of it is written after that).
//
// Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class PendingOutputs : public QObject {
  Q_OBJECT
 public:
  // The program's one list (made on first use).
  static PendingOutputs& shared();

  // An output in progress, named for the user ("DOE^JANE PI-RADS Report – DICOM PDF Report"):
  // its number, for end(). `cancel`, when given, stops it for good when the quit lets it go: it
  // writes nothing from then on (an output that is not told is let go by the program's end).
  quint64 begin(const QString& description, std::function<void()> cancel = {});
  // The output is over (written, or the user told why not). Unknown numbers are ignored.
  void end(quint64 number);
  bool isEmpty() const { return m_outputs.empty(); }
  // The outputs in progress, in the order they began.
  QStringList descriptions() const;

  // Every output in progress let go: logged as not written, and cancelled.
  void cancelAll();

  // Held by whoever writes an output while it asks the user about it (why it failed, where the
  // written file is): a quit asked for meanwhile leaves the question to the user (ProgramQuit).
  class Asking {
   public:
    Asking() { ++shared().m_asking; }
    ~Asking() { --shared().m_asking; }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;
  };
  bool isAsking() const { return m_asking > 0; }

  // How long the quit waits with its progress panel before it asks (ms).
  static constexpr int kPatienceMs = 15000;
  // Before the program quits, in a turn of the event loop of its own (ProgramQuit). Nothing in
  // progress: true at once. Else a progress panel says what is being finished while the event
  // loop runs, until every output is over (true) or the user presses Cancel or Escape on it
  // (false: the program stays, the outputs go on). The panel blocks no window: an output may
  // still ask where to save, or tell a failure, and is answered as without the quit. After
  // `patienceMs` the user is asked, the outputs named: wait on (the panel again), quit without
  // them (true, each cancelled and logged as not written), or, with `mayStay`, not quit (false);
  // the question goes away by itself when the last output ends meanwhile (true). Without
  // `mayStay` (no window is left to stay in) the panel has no Cancel and the question no such
  // choice.
  bool finishBeforeQuit(bool mayStay = true, int patienceMs = kPatienceMs);

 signals:
  // An output began or ended.
  void changed();

 private:
  PendingOutputs() = default;

  struct Output {
    QString description;
    std::function<void()> cancel;
  };
  quint64 m_next = 1;
  std::map<quint64, Output> m_outputs;
  int m_asking = 0;
};
