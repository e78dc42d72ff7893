#pragma once
// The real program on a database of the test's own: `corvia` of the build, offscreen, with a
// private home (its XDG folders), the build's plug-ins, and its output (standard output and error
// together) read as it comes. The test fills the database before start() (fill(): writeStudy's
// study imported, then what the test stores for it, and the database let go, so that the program
// can lock the folder); start() imports the study folder again, which opens a viewer on its
// study, and runs a plug-in from that viewer. quitOnceLogged() is the usual run: start, wait for
// a log line, quit by SIGTERM as a desktop session does.
//
// Header only; the test program needs CORVIA_BINARY_DIR (corvia_add_gtest defines it).

#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/testing/StudyFixture.h"

namespace hosttesting {

class RunningProgram {
 public:
  RunningProgram() = default;
  ~RunningProgram() {
    if (m_program.state() != QProcess::NotRunning) {
      m_program.kill();
      m_program.waitForFinished(10000);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  QString databasePath() const { return m_home.filePath(QStringLiteral("db")); }
  QString studyFolder() const { return m_home.filePath(QStringLiteral("study")); }

  // Writes the small study into studyFolder(), imports it into the database and lets `store`
  // store what the test needs for it (saved states); false when any step failed.
  bool fill(const std::function<bool(DicomStudy*)>& store) {
    DicomDatabase database(databasePath());
    const QList<DicomImage*> added = database.addFilesAtPaths(writeStudy(studyFolder()));
    if (added.isEmpty() || !store(added[0]->series()->study())) return false;
    database.flushIndexFile();
    return true;
  }

  // Starts the program and runs the plug-in named `plugin` (its first menu item) from the
  // viewer of the imported study.
  bool start(const QString& plugin) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVIA_PLUGIN_PATH"), QString());
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env.insert(QString::fromLatin1(folder), m_home.path());
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    const QString binaryDir = QStringLiteral(CORVIA_BINARY_DIR);
    m_program.start(
        binaryDir + QStringLiteral("/host/corvia"),
        {QStringLiteral("--database"), databasePath(), QStringLiteral("--import"), studyFolder(),
         QStringLiteral("--plugins"), binaryDir + QStringLiteral("/plugins"),
         QStringLiteral("--run-plugin"), plugin});
    return m_program.waitForStarted(30000);
  }
  // Reads the output until it holds `text`; false when `ms` passed first or the program ended.
  bool waitForOutput(const QString& text, int ms = 60000) {
    const QDeadlineTimer deadline(ms);
    while (!m_output.contains(text)) {
      if (deadline.hasExpired() || m_program.state() == QProcess::NotRunning) return false;
      m_program.waitForReadyRead(500);
      m_output += QString::fromUtf8(m_program.readAll());
    }
    return true;
  }
  bool send(int signalNumber) { return ::kill(pid_t(m_program.processId()), signalNumber) == 0; }
  // Waits until the program ended (`ms` at most): true when it ended by itself with exit code 0.
  bool endedCleanly(int ms = 60000) {
    const bool ended = m_program.waitForFinished(ms);
    m_output += QString::fromUtf8(m_program.readAll());
    return ended && m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0;
  }
  const QString& output() const { return m_output; }

  // Runs `plugin` (start()), waits for the log line `logged`, then sends SIGTERM: true when the
  // program said it received the signal and ended by itself with exit code 0. output() tells
  // where it went otherwise.
  bool quitOnceLogged(const QString& plugin, const QString& logged) {
    return start(plugin) && waitForOutput(logged) && send(SIGTERM) && endedCleanly() &&
           m_output.contains(QStringLiteral("--- signal 15 received"));
  }

 private:
  QTemporaryDir m_home;
  QProcess m_program;
  QString m_output;
};

}  // namespace hosttesting
