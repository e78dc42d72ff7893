// The program's quit as the program runs it: its application object, its termination
// signals wired as the program wires them, its event loop (ProgramQuit::exec), real
// panels and alerts. A quit never runs in the middle of a report's own work, never blocks a save
// panel of a report it waits for, keeps the user's "Quit Without Them", and its question and panel
// follow the user.

#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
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
#include "host/CRVWindow.h"
#include "host/NotificationCenter.h"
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
  // Calls `then` once the quit's answering of alerts has had `ticks` more chances to answer.
  void afterAnsweringTicks(int ticks, std::function<void()> then) {
    auto* answering = qApp->findChild<QTimer*>(QStringLiteral("ProgramQuit answering"));
    ASSERT_NE(answering, nullptr);
    ASSERT_TRUE(answering->isActive());
    auto left = std::make_shared<int>(ticks);
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Queued: the quit's own answer at that tick comes first.
    *connection = QObject::connect(
        answering, &QTimer::timeout, qApp,
        [left, connection, then] {
          if (--*left > 0) return;
          QObject::disconnect(*connection);
          then();
        },
        Qt::QueuedConnection);
  }
  // A report of `report` written where the user saves it from a save panel (none when the panel is
  // cancelled), in the turn of the event loop this is called in, as a report's PDF is written.
  static void writeThroughASavePanel(quint64 report, const QString& directory = {}) {
    n2::SavePanelRequest request;
    request.suggestedName = QStringLiteral("report.pdf");
    request.directory = directory;
    const QString chosen = n2::userInteraction().runSavePanel(request);
    if (!chosen.isEmpty()) n2::WholeFile::replace(chosen, QByteArrayLiteral("%PDF-1.4 whole"));
    PendingOutputs::shared().end(report);
  }
  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* b : box->buttons())
      if (b->text() == title) return b;
    return nullptr;
  }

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
    writeThroughASavePanel(report);
  });
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(contents(path), QByteArrayLiteral("%PDF-1.4 whole"));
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

// Escape on the quit's question, a real key press: "Don't Quit" while there are windows to stay
// in (the reports go on), "Wait" once the program's loop has ended (the question comes back);
// never "Quit Without Them".
TEST_F(ProgramQuitTest, EscapeOnTheQuitsQuestionNeverLetsTheReportsGo) {
  ProgramQuit::setPatienceMs(0);
  PendingOutputs& outputs = PendingOutputs::shared();
  int cancelled = 0;
  quint64 report = 0;
  report = outputs.begin(QStringLiteral("DOE^JANE PI-RADS Report \u2013 DICOM PDF Report"), [&] {
    ++cancelled;
    outputs.end(report);
  });
  // Asked by File > Quit, the window open: Escape, and the program stays.
  once([] { return shown<QMessageBox>() != nullptr; },
       [] { QTest::keyClick(shown<QMessageBox>()->windowHandle(), Qt::Key_Escape); });
  bool stayed = false;
  int asked = 0;
  std::function<void()> answer = [&] {
    QMessageBox* question = shown<QMessageBox>();
    if (!question) return QTimer::singleShot(10, answer);
    EXPECT_EQ(buttonTitled(question, QStringLiteral("Don't Quit")), nullptr);
    if (++asked == 1) {
      QTest::keyClick(question->windowHandle(), Qt::Key_Escape);
      QTimer::singleShot(0, answer);
    } else {
      outputs.end(report);  // the question goes away by itself
    }
  };
  // Then the last window closed ends the loop: the end of the program asks, and Escape waits on.
  once([this] { return logged(QStringLiteral("--- quit cancelled")); },
       [&] {
         stayed = window.isVisible() && cancelled == 0 && !outputs.isEmpty();
         window.close();
         QTimer::singleShot(0, answer);
       });
  QTimer::singleShot(0, &ProgramQuit::request);
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(cancelled, 0);
  EXPECT_TRUE(outputs.isEmpty());
}

// The user closes every window while the quit waits for a report, then calls the quit off (on
// the panel, or "Don't Quit" on the question): no process is left without a window; the program
// ends once the report is written, as the last window's close ends it.
TEST_F(ProgramQuitTest, AQuitCalledOffWithEveryWindowClosedEndsOnceTheReportsAreWritten) {
  for (const bool question : {false, true}) {
    SCOPED_TRACE(question ? "Don't Quit" : "the panel's Cancel");
    watchdog.start(20000);
    ProgramQuit::setPatienceMs(question ? 0 : PendingOutputs::kPatienceMs);
    window.show();
    CRVWindow viewer;
    viewer.show();
    log.clear();
    PendingOutputs& outputs = PendingOutputs::shared();
    int cancelled = 0;
    quint64 report = 0;
    report = outputs.begin(QStringLiteral("ROE^RICHARD Liver Report \u2013 DICOM PDF Report"), [&] {
      ++cancelled;
      outputs.end(report);
    });
    if (question) {
      once([] { return shown<QMessageBox>() != nullptr; },
           [&] {
             viewer.close();
             window.close();
             buttonTitled(shown<QMessageBox>(), QStringLiteral("Don't Quit"))->click();
           });
    } else {
      once([] { return shown<Wait>() != nullptr; },
           [&] {
             viewer.close();
             window.close();
             QTest::keyClick(shown<Wait>(), Qt::Key_Escape);
           });
    }
    // Written after the quit was called off.
    once([this] { return logged(QStringLiteral("--- no window is left")); },
         [&] { QTimer::singleShot(0, [&] { outputs.end(report); }); });
    QTimer::singleShot(0, &ProgramQuit::request);
    EXPECT_EQ(ProgramQuit::exec(), 0);
    EXPECT_FALSE(hung);
    EXPECT_TRUE(logged(QStringLiteral("--- quit cancelled")));
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(outputs.isEmpty());
  }
}

// The quit's question, or a report's save panel, while a quit waits: Save As's own "Replace?"
// question is the user's, however long it stays up; the report is written over the old file,
// then the program quits.
TEST_F(ProgramQuitTest, TheQuitLeavesSaveAsItsReplaceQuestion) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("report.pdf"));
  ASSERT_TRUE(n2::WholeFile::replace(path, QByteArrayLiteral("%PDF-1.4 older")));
  PendingOutputs& outputs = PendingOutputs::shared();
  const quint64 report = outputs.begin(QStringLiteral("DOE^JANE BI-RADS Report \u2013 PDF Report"));
  once([] { return shown<QFileDialog>() != nullptr; },
       [&] {
         QFileDialog* panel = shown<QFileDialog>();
         panel->selectFile(path);
         QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
       });
  once([] { return shown<QMessageBox>() != nullptr; },
       [&] {
         afterAnsweringTicks(3, [&] {
           QMessageBox* replace = shown<QMessageBox>();
           ASSERT_NE(replace, nullptr) << "the quit answered Save As's question";
           replace->button(QMessageBox::Yes)->click();
         });
       });
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, &ProgramQuit::request);
    writeThroughASavePanel(report, folder.path());
  });
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(contents(path), QByteArrayLiteral("%PDF-1.4 whole"));
  EXPECT_FALSE(window.isVisible());
}

// What an output asks while it is written (why it failed) is for the user: a quit asked meanwhile
// leaves it up, and quits once it is answered.
TEST_F(ProgramQuitTest, AnOutputsFailureAlertUpAtAQuitStaysForTheUser) {
  PendingOutputs& outputs = PendingOutputs::shared();
  const quint64 report = outputs.begin(QStringLiteral("DOE^JANE PI-RADS Report \u2013 PDF Report"));
  bool stayed = false;
  once([] { return shown<QMessageBox>() != nullptr; },
       [&] {
         afterAnsweringTicks(3, [&] {
           stayed = shown<QMessageBox>() != nullptr;
           if (stayed) buttonTitled(shown<QMessageBox>(), QStringLiteral("OK"))->click();
         });
       });
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, &ProgramQuit::request);
    n2::Alert failed;
    failed.messageText = QStringLiteral("The report could not be written.");
    failed.informativeText = QStringLiteral("The disk is full.");
    failed.buttons = {QStringLiteral("OK")};
    {
      const PendingOutputs::Asking asking;
      n2::userInteraction().runAlert(failed);
    }
    outputs.end(report);
  });
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(window.isVisible());
}

// An alert that only waits for an answer when the quit comes is answered as its Escape would:
// with the button that cancels, never one that captures or quits; one without is closed
// unanswered. The log names the alert and the answer.
TEST_F(ProgramQuitTest, TheQuitAnswersAnAlertWithItsCancellingButtonAndSaysWhich) {
  struct Case {
    QStringList buttons;
    int expected;
    QString logLine;
  } cases[] = {
      {{"Cancel", "Capture"},
       0,
       "--- the quit answers the alert \"Capture from that study?\" with \"Cancel\""},
      {{"Capture", "Quit Without Them"},
       -1,
       "--- the quit closes the alert \"Capture from that study?\" unanswered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons.join(",").toStdString());
    watchdog.start(20000);
    window.show();
    log.clear();
    int answer = -2;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, &ProgramQuit::request);
      n2::Alert alert;
      alert.messageText = QStringLiteral("Capture from that study?");
      alert.buttons = c.buttons;
      answer = n2::userInteraction().runAlert(alert);
    });
    EXPECT_EQ(ProgramQuit::exec(), 0);
    EXPECT_FALSE(hung);
    EXPECT_EQ(answer, c.expected);
    EXPECT_TRUE(logged(c.logLine)) << log.join("\n").toStdString();
    EXPECT_FALSE(window.isVisible());
  }
}

// After a quit the user called off, an alert stays up for the user: nothing of the quit answers
// it any more.
TEST_F(ProgramQuitTest, AnAlertAfterAQuitCalledOffStaysUp) {
  PendingOutputs& outputs = PendingOutputs::shared();
  const quint64 report = outputs.begin(QStringLiteral("DOE^JANE PI-RADS Report \u2013 PDF Report"));
  once([] { return shown<Wait>() != nullptr; },
       [] { QTest::keyClick(shown<Wait>(), Qt::Key_Escape); });
  int answer = -2;
  once([this] { return logged(QStringLiteral("--- quit cancelled")); },
       [&] {
         // Longer than the quit's answering would take, were it still at work.
         once([] { return shown<QMessageBox>() != nullptr; },
              [] {
                QTimer::singleShot(300, [] {
                  if (QMessageBox* alert = shown<QMessageBox>())
                    buttonTitled(alert, QStringLiteral("Reset"))->click();
                });
              });
         QTimer::singleShot(0, [&] {
           n2::Alert alert;
           alert.messageText = QStringLiteral("Reset BI-RADS Report");
           alert.buttons = {QStringLiteral("Reset"), QStringLiteral("Cancel")};
           answer = n2::userInteraction().runAlert(alert);
           outputs.end(report);
           QCoreApplication::exit(0);
         });
       });
  QTimer::singleShot(0, &ProgramQuit::request);
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(window.isVisible());
  window.close();
}

// A report window that refuses to close (its state could not be stored and the user keeps it)
// stops the quit before the viewers and the program's main window are asked: they stay open.
TEST_F(ProgramQuitTest, AWindowThatRefusesStopsTheQuitWithTheViewersAndMainWindowOpen) {
  class RefusingWindow : public QWidget {
   public:
    bool refuse = true;
    int asked = 0;

   protected:
    void closeEvent(QCloseEvent* event) override {
      ++asked;
      if (refuse) event->ignore();
    }
  };
  ProgramQuit::setMainWindow(&window);
  CRVWindow viewer;
  viewer.show();
  RefusingWindow report;
  report.show();
  bool openAfterTheQuit = false;
  once([&] { return report.asked > 0; },
       [&] {
         openAfterTheQuit = report.isVisible() && viewer.isVisible() && window.isVisible();
         report.refuse = false;
         ProgramQuit::request();  // the user quits again, and the window goes this time
       });
  QTimer::singleShot(0, &ProgramQuit::request);
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_TRUE(openAfterTheQuit);
  EXPECT_FALSE(report.isVisible() || viewer.isVisible() || window.isVisible());
  ProgramQuit::setMainWindow(nullptr);
}

// Ctrl+Q quits from any window, also with the main window closed (its menu item then answers no
// key), and from a save panel: the quit runs once the panel is answered, the report written where
// the user saved it. A termination signal has every window store its state at once, the save
// panel still up.
TEST_F(ProgramQuitTest, CtrlQFromAnyWindowAndASignalStoresStatesWhateverIsUp) {
  // Ctrl+Q in a report window, the main window closed.
  QWidget report;
  report.show();
  window.close();
  QTimer::singleShot(
      0, [&] { QTest::keyClick(report.windowHandle(), Qt::Key_Q, Qt::ControlModifier); });
  EXPECT_EQ(ProgramQuit::exec(), 0);
  EXPECT_FALSE(hung);
  EXPECT_FALSE(report.isVisible());

  // Ctrl+Q, then a signal, while a save panel is up.
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "SIGTERM" : "Ctrl+Q");
    watchdog.start(20000);
    window.show();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    PendingOutputs& outputs = PendingOutputs::shared();
    const quint64 pdf = outputs.begin(QStringLiteral("DOE^JANE BI-RADS Report \u2013 PDF Report"));
    bool storedWithThePanelUp = false;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(CorviaWillTerminateNotification), &context,
        [&](const Notification&) { storedWithThePanelUp = shown<QFileDialog>() != nullptr; });
    once([] { return shown<QFileDialog>() != nullptr; },
         [&, signal] {
           QFileDialog* panel = shown<QFileDialog>();
           if (signal)
             ::raise(SIGTERM);
           else
             QTest::keyClick(panel->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
           // Answered once the quit was asked for (a signal comes through the event loop).
           once([this, signal] { return !signal || logged(QStringLiteral("--- signal")); },
                [panel, path] {
                  panel->selectFile(path);
                  QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
                });
         });
    QTimer::singleShot(0, [&] { writeThroughASavePanel(pdf); });
    EXPECT_EQ(ProgramQuit::exec(), 0);
    EXPECT_FALSE(hung);
    EXPECT_EQ(contents(path), QByteArrayLiteral("%PDF-1.4 whole"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(storedWithThePanelUp, signal);
  }
}

}  // namespace
