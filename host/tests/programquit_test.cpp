// The program's quit as the program runs it: its application object, its termination
// signals wired as the program wires them, its event loop (ProgramQuit::exec), real
// panels and alerts. A quit never runs in the middle of a report's own work, never blocks a save
// panel of a report it waits for, keeps the user's "Quit Without Them", and its question and panel
// follow the user.

#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "TerminationSignals.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/WholeFile.h"
#include "foundation/widgets/WidgetUserInteraction.h"
#include "host/PendingOutputs.h"
#include "host/ProgramApplication.h"
#include "host/ProgramQuit.h"
#include "host/Wait.h"

namespace {

class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "programquit_test";
    static char* argv[] = {name, nullptr};
    new ProgramApplication(argc, argv);
  }
};

::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

// The panel or alert up, whatever it is.
template <typename T>
T* shown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}

class ProgramQuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setWindowTitle(QStringLiteral("Database"));
    window.show();
    QObject::connect(&terminationSignals, &TerminationSignals::received, qApp,
                     &ProgramQuit::requestForSignal);
    previousSink = n2::setLogSink([this](const QString& line) { log << line; });
    // A quit that hangs ends the test instead: every panel and alert closed, every report let
    // go, the loop ended.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      hung = true;
      auto* unwind = new QTimer(qApp);
      QObject::connect(unwind, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
          if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
          else
            modal->hide();
        }
        PendingOutputs::shared().cancelAll();
        QCoreApplication::exit(1);
      });
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, unwind, &QObject::deleteLater);
      unwind->start(20);
    });
    watchdog.start(20000);
  }
  void TearDown() override {
    watchdog.stop();
    n2::setLogSink(previousSink);
    ProgramQuit::setPatienceMs(PendingOutputs::kPatienceMs);
    PendingOutputs::shared().cancelAll();
  }
  // Calls `then` once `ready` holds, looked at as the event loop turns (panels' loops too).
  void once(std::function<bool()> ready, std::function<void()> then) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, then] {
      if (!ready()) return;
      poll->stop();
      poll->deleteLater();
      then();
    });
    poll->start(10);
  }
  bool logged(const QString& text) const { return !log.filter(text).isEmpty(); }

  n2::WidgetUserInteraction widgets;
  n2::ScopedUserInteraction scopedWidgets{&widgets};
  QWidget window;
  TerminationSignals terminationSignals;
  QTimer watchdog;
  bool hung = false;
  QStringList log;
  n2::LogSink previousSink;
};

// A termination signal while a report is being made, its progress panel turning the event loop
// (as the PI-RADS window's does while it draws its maps): the report is made whole, then the
// program quits, its windows closed.
TEST_F(ProgramQuitTest, ASignalDuringAReportsCreationQuitsOnceTheReportIsMade) {
  bool received = false;
  QObject::connect(&terminationSignals, &TerminationSignals::received, [&] { received = true; });
  bool created = false;
  bool closedWhileCreating = false;
  QTimer::singleShot(0, [&] {
    Wait* wait = Wait::showWithString(QStringLiteral("Creating the report..."), 4, false);
    ::raise(SIGTERM);
    while (!received) wait->incrementBy(0);
    for (int map = 0; map < 4; ++map) {
      wait->incrementBy(1);
      closedWhileCreating = closedWhileCreating || !window.isVisible();
    }
    created = true;
    wait->close();
  });
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_TRUE(created);
  EXPECT_FALSE(closedWhileCreating);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(logged(QStringLiteral("--- signal %1 received").arg(SIGTERM)));
}

// The quit comes while a report's save panel is up: the panel still answers, the report is
// written where the user saved it, and the program quits after it.
TEST_F(ProgramQuitTest, AQuitWithASavePanelUpWaitsForTheReportSavedThere) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("report.pdf"));
  PendingOutputs& outputs = PendingOutputs::shared();
  const quint64 report = outputs.begin(QStringLiteral("DOE^JANE PI-RADS Report \u2013 PDF Report"));
  QObject::connect(&terminationSignals, &TerminationSignals::received, [&] {
    once([] { return shown<QFileDialog>() != nullptr; },
         [&] {
           QFileDialog* panel = shown<QFileDialog>();
           panel->selectFile(path);
           QMetaObject::invokeMethod(panel, "accept");
         });
  });
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    n2::SavePanelRequest request;
    request.suggestedName = QStringLiteral("report.pdf");
    const QString chosen = n2::userInteraction().runSavePanel(request);
    if (!chosen.isEmpty()) n2::WholeFile::replace(chosen, QByteArrayLiteral("%PDF-1.4 whole"));
    outputs.end(report);
  });
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArrayLiteral("%PDF-1.4 whole"));
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(outputs.isEmpty());
}

// The quit asks about the reports still being written; they end while the question is up: the
// question goes away by itself and the program quits.
TEST_F(ProgramQuitTest, TheQuestionGoesAwayWhenTheLastReportEndsWhileItIsUp) {
  ProgramQuit::setPatienceMs(0);
  PendingOutputs& outputs = PendingOutputs::shared();
  const quint64 report =
      outputs.begin(QStringLiteral("ROE^RICHARD Liver Report \u2013 DICOM PDF Report"));
  once([] { return shown<QMessageBox>() != nullptr; }, [&] { outputs.end(report); });
  QTimer::singleShot(0, &ProgramQuit::request);
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(shown<QMessageBox>(), nullptr);
  EXPECT_FALSE(window.isVisible());
}

// "Quit Without Them": the reports are let go (each cancelled, logged as not written) and the
// program quits without waiting for them again.
TEST_F(ProgramQuitTest, QuitWithoutThemLetsTheReportsGo) {
  ProgramQuit::setPatienceMs(0);
  PendingOutputs& outputs = PendingOutputs::shared();
  int cancelled = 0;
  quint64 report = 0;
  report = outputs.begin(QStringLiteral("DOE^JANE BI-RADS Report \u2013 PDF Report"), [&] {
    ++cancelled;
    outputs.end(report);
  });
  once([] { return shown<QMessageBox>() != nullptr; },
       [] {
         for (QAbstractButton* b : shown<QMessageBox>()->buttons())
           if (b->text() == QStringLiteral("Quit Without Them")) b->click();
       });
  QTimer::singleShot(0, &ProgramQuit::request);
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(outputs.isEmpty());
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(
      logged(QStringLiteral("report not written: the program quit before it was finished: "
                            "DOE^JANE BI-RADS Report")));
}

// Escape on the quit's panel is its Cancel: the program stays, the report goes on.
TEST_F(ProgramQuitTest, EscapeOnTheQuitsPanelIsDontQuit) {
  PendingOutputs& outputs = PendingOutputs::shared();
  const quint64 report = outputs.begin(QStringLiteral("DOE^JANE PI-RADS Report \u2013 PDF Report"));
  once([] { return shown<Wait>() != nullptr; },
       [] { QTest::keyClick(shown<Wait>(), Qt::Key_Escape); });
  once([this] { return logged(QStringLiteral("--- quit cancelled")); },
       [&] {
         EXPECT_TRUE(window.isVisible());
         EXPECT_FALSE(outputs.isEmpty());
         outputs.end(report);
         QCoreApplication::exit(0);
       });
  QTimer::singleShot(0, &ProgramQuit::request);
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_TRUE(window.isVisible());
  window.close();
}

}  // namespace
