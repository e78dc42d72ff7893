// The program ended by a signal: SIGTERM, SIGINT and SIGHUP quit it as File > Quit does, so an
// open report window stores its state in the study first; a second signal ends it at once, even
// while the first quit waits for the user. The real program runs on a synthetic study with the
// test plug-in's report window open.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"

namespace {

const QString kBinaryDir = QStringLiteral(CORVIA_BINARY_DIR);

class TerminationSignalsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "terminationsignals_test";
    static char* argv[] = {name, nullptr};
    app = new QCoreApplication(argc, argv);
    study = new QTemporaryDir;
    QProcess synth;
    synth.start(kBinaryDir + QStringLiteral("/host/corvia-synth"),
                {QStringLiteral("--out"), study->filePath(QStringLiteral("study")),
                 QStringLiteral("--slices"), QStringLiteral("4"), QStringLiteral("--size"),
                 QStringLiteral("64")});
    ASSERT_TRUE(synth.waitForFinished(60000));
    ASSERT_EQ(synth.exitCode(), 0) << synth.readAllStandardError().toStdString();
  }
  static void TearDownTestSuite() {
    delete study;
    delete app;
  }

  // Starts the program on a fresh database with the study imported and the test plug-in's
  // `menu` run from its viewer, and waits until the report window is open.
  bool start(const QString& menu) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CORVIA_PLUGIN_PATH"), QString());
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      env.insert(QString::fromLatin1(folder), home.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kBinaryDir + QStringLiteral("/host/corvia"),
                  {QStringLiteral("--database"), databasePath(), QStringLiteral("--import"),
                   study->filePath(QStringLiteral("study")), QStringLiteral("--plugins"),
                   kBinaryDir + QStringLiteral("/host/tests/plugins"),
                   QStringLiteral("--run-plugin"), QStringLiteral("CorviaTestAlpha/") + menu});
    return waitForOutput(QStringLiteral("--- test report open"));
  }
  // Reads the program's output until it holds `text` (60 s at most).
  bool waitForOutput(const QString& text) {
    const QDeadlineTimer deadline(60000);
    while (!output.contains(text)) {
      if (deadline.hasExpired() || program.state() == QProcess::NotRunning) return false;
      program.waitForReadyRead(1000);
      output += QString::fromUtf8(program.readAll());
    }
    return true;
  }
  bool finished() {
    const bool ended = program.waitForFinished(60000);
    output += QString::fromUtf8(program.readAll());
    return ended;
  }
  void send(int signalNumber) { ASSERT_EQ(::kill(pid_t(program.processId()), signalNumber), 0); }
  QString databasePath() const { return home.filePath(QStringLiteral("db")); }
  // The SRs the test report window stored in the study.
  int storedReports() const {
    DicomDatabase db(databasePath());
    int n = 0;
    for (DicomStudy* s : db.studies())
      for (DicomSeries* series : s->series())
        if (series->id() == 7001) n += series->numberOfImages();
    return n;
  }

  static inline QCoreApplication* app = nullptr;
  static inline QTemporaryDir* study = nullptr;
  QTemporaryDir home;
  QProcess program;
  QString output;
};

TEST_F(TerminationSignalsTest, EachSignalQuitsAsFileQuitAndTheReportIsStored) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    output.clear();
    ASSERT_TRUE(QDir(databasePath()).removeRecursively());
    ASSERT_TRUE(start(QStringLiteral("Report"))) << output.toStdString();
    send(signalNumber);
    ASSERT_TRUE(finished()) << output.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("--- signal %1 received").arg(signalNumber)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("--- test report stored: ")))
        << output.toStdString();
    EXPECT_EQ(storedReports(), 1);
  }
}

TEST_F(TerminationSignalsTest, ASecondSignalEndsTheProgramAtOnce) {
  ASSERT_TRUE(start(QStringLiteral("AskingReport"))) << output.toStdString();
  send(SIGTERM);
  // The report window's close waits for the user's answer; nobody answers.
  ASSERT_TRUE(waitForOutput(QStringLiteral("--- test report asks"))) << output.toStdString();
  send(SIGTERM);
  ASSERT_TRUE(finished()) << output.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("--- test report stored")));
}

}  // namespace
