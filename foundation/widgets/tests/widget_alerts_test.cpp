#include "foundation/widgets/WidgetUserInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <optional>

#include "foundation/testing/ModalWindows.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/StringEscaping.h"
#include "foundation/widgets/ToolkitTranslations.h"

using namespace n2;
using n2::testing::whenModal;

namespace {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "widget_alerts_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
};
::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

QPushButton* buttonTitled(QWidget* window, const QString& title) {
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == title) return b;
  return nullptr;
}

}  // namespace

TEST(WidgetAlerts, TextsArePlainAndCarriageReturnsBreakLines) {
  struct Case {
    QString given, shown;
  } cases[] = {
      {"<b>x</b>", "<b>x</b>"},
      {"<a href=\"file:///etc/passwd\">here</a>", "<a href=\"file:///etc/passwd\">here</a>"},
      {"First.\r\rSecond.", "First.\n\nSecond."},
      {"One\r\nTwo", "One\nTwo"},
  };
  WidgetUserInteraction ui;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.toStdString());
    Alert alert;
    alert.messageText = c.given;
    alert.informativeText = c.given;
    alert.buttons = {"OK", "Cancel"};
    QStringList shown;
    QList<Qt::TextFormat> formats;
    whenModal([&](QWidget* w) {
      for (QLabel* l : w->findChildren<QLabel*>())
        if (l->objectName().startsWith("qt_msgbox_") && !l->text().isEmpty()) {
          shown << l->text();
          formats << l->textFormat();
        }
      buttonTitled(w, "Cancel")->click();
    });
    EXPECT_EQ(ui.runAlert(alert), 1);
    EXPECT_EQ(shown, QStringList({c.shown, c.shown}));
    EXPECT_EQ(formats, QList<Qt::TextFormat>({Qt::PlainText, Qt::PlainText}));
  }
}

// A button title may be a server's: its "&" is shown, never taken as a shortcut's mark; a
// prompt's title shows its "[*]".
TEST(WidgetAlerts, ButtonAndWindowTitlesShowWhatTheyHold) {
  WidgetUserInteraction ui;
  Alert alert;
  alert.messageText = "Renew [*] now";
  alert.buttons = {"OK", "Pay & renew"};
  for (bool prompt : {false, true}) {
    SCOPED_TRACE(prompt ? "text prompt" : "alert");
    QString title, mnemonic = "none";
    whenModal([&](QWidget* w) {
      title = w->windowHandle() ? w->windowHandle()->title() : QString();
      QPushButton* pay = buttonTitled(w, "Pay && renew");
      if (pay) mnemonic = QKeySequence::mnemonic(pay->text()).toString();
      buttonTitled(w, "OK")->click();
    });
    if (prompt) {
      TextPrompt asked;
      asked.alert = alert;
      EXPECT_EQ(ui.runTextPrompt(asked, nullptr), 0);
      EXPECT_EQ(title.toStdString(), "Renew [*] now");
    } else {
      EXPECT_EQ(ui.runAlert(alert), 0);
    }
    EXPECT_EQ(mnemonic.toStdString(), "") << "no button shows \"Pay & renew\"";
  }
}

TEST(WidgetAlerts, ReturnPicksTheFirstButtonAndClicksGiveTheirIndex) {
  WidgetUserInteraction ui;
  Alert alert;
  alert.messageText = "Error";
  alert.buttons = {"OK", "Try to Sign In", "Settings"};
  whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
  EXPECT_EQ(ui.runAlert(alert), 0);
  whenModal([](QWidget* w) { buttonTitled(w, "Settings")->click(); });
  EXPECT_EQ(ui.runAlert(alert), 2);
}

TEST(WidgetTextPrompt, CentredFieldWithPlaceholderGivesButtonAndText) {
  WidgetUserInteraction ui;
  TextPrompt prompt;
  prompt.alert.messageText = "Two-Factor Authentication";
  prompt.alert.informativeText = "Enter the SMS token:\r 12345 XXX 789";
  prompt.alert.buttons = {"OK", "Cancel"};
  prompt.placeholder = "SMS token";

  QString informative;
  QRect field, column, dialog;
  QString placeholder;
  whenModal([&](QWidget* w) {
    auto* label = w->findChild<QLabel*>("informativeText");
    informative = label->text();
    column = label->geometry();
    auto* edit = w->findChild<QLineEdit*>("textField");
    placeholder = edit->placeholderText();
    field = QRect(edit->mapTo(w, QPoint(0, 0)), edit->size());
    dialog = w->rect();
    QTest::keyClicks(edit, "424242");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QString text;
  EXPECT_EQ(ui.runTextPrompt(prompt, &text), 0);
  EXPECT_EQ(text, "424242");
  EXPECT_EQ(informative, "Enter the SMS token:\n 12345 XXX 789");
  EXPECT_EQ(placeholder, "SMS token");
  EXPECT_EQ(field.size(), QSize(290, 24));
  // Centred under the texts (right of the icon), inside the window.
  EXPECT_LE(std::abs(field.center().x() - column.center().x()), 1);
  EXPECT_TRUE(dialog.contains(field));

  whenModal([](QWidget* w) {
    QTest::keyClicks(w->findChild<QLineEdit*>("textField"), "1");
    buttonTitled(w, "Cancel")->click();
  });
  EXPECT_EQ(ui.runTextPrompt(prompt, &text), 1);
  EXPECT_EQ(text, "1");
}

// Escape answers a prompt's cancelling button (with the field's text, as its click does), never
// a button for being second; a prompt without one stays up.
TEST(WidgetTextPrompt, EscapeAnswersOnlyTheCancellingButton) {
  struct Case {
    QStringList buttons;
    int expected;  // -1: Escape leaves the prompt up
  } cases[] = {
      {{"OK", "Cancel"}, 1},
      {{"OK"}, -1},
      {{"OK", "Resend", "Cancel"}, 2},
      {{"OK", "Resend"}, -1},
  };
  WidgetUserInteraction ui;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons.join(",").toStdString());
    TextPrompt prompt;
    prompt.alert.buttons = c.buttons;
    bool stayed = false;
    whenModal([&](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>("textField");
      edit->setText("typed");
      QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
      stayed = w->isVisible();
      if (stayed) buttonTitled(w, c.buttons.last())->click();
    });
    QString text = "before";
    const int answer = ui.runTextPrompt(prompt, &text);
    EXPECT_EQ(stayed, c.expected < 0);
    EXPECT_EQ(answer, c.expected < 0 ? c.buttons.size() - 1 : c.expected);
    EXPECT_EQ(text, "typed");
  }
}

// Escape, and the alert's close box, answer only the button that cancels or keeps things as they
// are: a button titled "Cancel", or the one the caller declares; the only button of an alert
// that tells. Never a button for being second (it may capture, discard or quit): an alert
// without a cancelling button stays up. The quit finds the same button as the message box's
// escape button.
TEST(WidgetAlerts, EscapeAndTheCloseBoxAnswerOnlyTheCancellingButton) {
  struct Case {
    const char* what;
    QStringList buttons;
    std::optional<int> cancel;
    int expected;  // -1: the alert stays up
  } cases[] = {
      {"Cancel first", {"Cancel", "Capture"}, {}, 0},
      {"Cancel second", {"OK", "Cancel"}, {}, 1},
      {"declared first", {"Keep Open", "Close Without Saving"}, 0, 0},
      {"declared last", {"Wait", "Quit Without Them", "Don't Quit"}, 2, 2},
      {"declared second", {"Wait", "Quit Without Them"}, 0, 0},
      {"one button", {"OK"}, {}, 0},
      {"none of two", {"Wait", "Quit Without Them"}, {}, -1},
      {"none of three", {"OK", "Try to Sign In", "Settings"}, {}, -1},
  };
  WidgetUserInteraction ui;
  for (const Case& c : cases) {
    for (const bool closeBox : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (closeBox ? ", close box" : ", Escape"));
      Alert alert;
      alert.messageText = "Question";
      alert.buttons = c.buttons;
      alert.cancelButton = c.cancel;
      bool stayed = false;
      QString escapeButton;
      whenModal([&](QWidget* w) {
        if (QAbstractButton* b = static_cast<QMessageBox*>(w)->escapeButton())
          escapeButton = b->text();
        if (closeBox)
          w->close();
        else
          QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        stayed = w->isVisible();
        if (stayed) buttonTitled(w, c.buttons.first())->click();
      });
      const int answer = ui.runAlert(alert);
      EXPECT_EQ(stayed, c.expected < 0);
      EXPECT_EQ(answer, c.expected < 0 ? 0 : c.expected);
      EXPECT_EQ(escapeButton, c.expected < 0 ? QString() : c.buttons[c.expected]);
    }
  }
}

// A long run without spaces (a server's text, a path) gets places to break, between whole
// characters as the reader sees them; a short run and the text itself are kept.
TEST(WidgetAlerts, LongRunsGetBreaksBetweenWholeCharacters) {
  const QChar zwsp(0x200B);
  struct Case {
    const char* name;
    QString text;
  };
  const QString accented = QString(QStringLiteral("e\u0301\u0323")).repeated(30);
  const QString emoji = QString(QStringLiteral("\U0001F468\u200D\U0001F469")).repeated(20);
  const QList<Case> cases{
      {"short words", QStringLiteral("a short text with words")},
      {"ascii run", QString(100, QLatin1Char('x'))},
      {"combining marks", accented},
      {"joined emoji", emoji},
      {"path", QStringLiteral("/home/reader/") + QString(60, QLatin1Char('d'))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = WidgetUserInteraction::wrappableText(c.text);
    EXPECT_EQ(QString(shown).remove(zwsp), c.text);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, QString(shown).remove(zwsp));
    qsizetype removed = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      if (shown.at(i) == zwsp) {
        characters.setPosition(i - removed);
        EXPECT_TRUE(characters.isAtBoundary()) << "break inside a character at " << i;
        ++removed;
        run = 0;
      } else if (shown.at(i).isSpace()) {
        run = 0;
      } else {
        ++run;
      }
      EXPECT_LE(run, 40) << "run without a break at " << i;
    }
  }
  EXPECT_EQ(WidgetUserInteraction::wrappableText(QStringLiteral("a short text with words")),
            QStringLiteral("a short text with words"));
}

// A long name (an archive's entry, a path) is cut in the middle: its start and its end stay,
// "…" between them; short names and ordinary words are left alone.
TEST(WidgetAlerts, LongNamesAreCutInTheMiddle) {
  const QString deep = QStringLiteral("Corvia Prime.app/") + QString(230, 'a') + "/" +
                       QString(230, 'b') + "/zero.bin";
  const QString shown = WidgetUserInteraction::shortenedRuns("\"" + deep + "\": name too long.");
  EXPECT_LT(shown.size(), 140);
  EXPECT_TRUE(shown.startsWith("\"Corvia Prime.app/aaaa")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_TRUE(shown.endsWith("bbbb/zero.bin\": name too long.")) << shown.toStdString();
  // A run just within the limit, and words, stay whole.
  const QString within(WidgetUserInteraction::kLongestRun, 'x');
  EXPECT_EQ(WidgetUserInteraction::shortenedRuns(within + " words"), within + " words");
  // Characters as the reader sees them stay whole where the cut falls.
  const QString accented = QString(QStringLiteral("e\u0301")).repeated(200);
  const QString cut = WidgetUserInteraction::shortenedRuns(accented);
  EXPECT_TRUE(cut.startsWith(QStringLiteral("e\u0301")));
  EXPECT_FALSE(cut.contains(QStringLiteral("\u2026\u0301")));
  EXPECT_TRUE(cut.endsWith(QStringLiteral("e\u0301")));
}

// However long the names in an alert, the alert fits its screen: the reason after the name and
// the buttons show.
TEST(WidgetAlerts, AnAlertWithAHugeNameFitsItsScreenWithItsReasonAndButtons) {
  const QString spaced =
      QStringLiteral("Corvia Prime.app/") + QString(QStringLiteral("a b ")).repeated(1200);
  const struct {
    const char* what;
    QString name;
  } cases[] = {
      {"65 KB without spaces", QString(65535, 'n')},
      {"4.9 KB in 21 levels",
       QStringLiteral("Corvia Prime.app/") + (QString(230, 'd') + "/").repeated(21) + "zero.bin"},
      {"4.8 KB of short words", spaced},
      {"5,000 lines", QString(QStringLiteral("line\r")).repeated(5000)},
  };
  WidgetUserInteraction ui;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Alert alert;
    alert.messageText = "Installation Failed";
    alert.informativeText =
        "Corvia Prime could not be installed in the Applications folder.\r\r\"" + c.name +
        "\": the reason at the end.";
    alert.buttons = {"OK", "Details"};
    QRect frame, screen;
    QString informative;
    QList<QRect> buttons;
    whenModal([&](QWidget* w) {
      frame = w->frameGeometry();
      screen = w->screen()->availableGeometry();
      for (QLabel* l : w->findChildren<QLabel*>())
        if (l->objectName() == "qt_msgbox_informativelabel") informative = l->text();
      for (QPushButton* b : w->findChildren<QPushButton*>())
        buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
      buttonTitled(w, "OK")->click();
    });
    EXPECT_EQ(ui.runAlert(alert), 0);
    EXPECT_LE(frame.height(), screen.height());
    EXPECT_LE(frame.width(), screen.width());
    const QString plain = QString(informative).remove(QChar(0x200B));
    EXPECT_TRUE(plain.startsWith("Corvia Prime could not be installed")) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith("\": the reason at the end.")) << plain.right(80).toStdString();
    EXPECT_TRUE(plain.contains(QChar(0x2026)));
    ASSERT_EQ(buttons.size(), 2);
    for (const QRect& b : buttons) EXPECT_TRUE(screen.contains(b)) << b.y();
  }
}

// A long path is shortened by its folders: its first one and its last ones stay with the file
// name; short paths, a lone folder, web addresses and words with a slash are left as they are.
TEST(WidgetAlerts, LongPathsAreShortenedByTheirFolders) {
  const struct {
    QString given, shown;
  } cases[] = {
      {"/home/radiologist/Studies/Hospital Archive/2024/CT/IMG0001.dcm: no rescale",
       "/home/\u2026/2024/CT/IMG0001.dcm: no rescale"},
      {"12 files of folder /data/archive/a/b/c/d/e/f/g/h/CT THORAX: no rescale",
       "12 files of folder /data/\u2026/a/b/c/d/e/f/g/h/CT THORAX: no rescale"},
      {"The report is in \u201C/home/radiologist/Reports of the week/Monday/Doe.pdf\u201D.",
       "The report is in \u201C/home/\u2026/Monday/Doe.pdf\u201D."},
      {"/a-folder-name-longer-than-the-limit/x.dcm", "/a-folder-name-longer-than-the-limit/x.dcm"},
      {"/tmp/short/x.dcm: fine", "/tmp/short/x.dcm: fine"},
      {"See https://example.org/a/b/c/d/e/f/g/h/i/page.html",
       "See https://example.org/a/b/c/d/e/f/g/h/i/page.html"},
      {"Calcifications 1/2 and/or more", "Calcifications 1/2 and/or more"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WidgetUserInteraction::shortenedFolders(c.given, 24).toStdString(),
              c.shown.toStdString());
}

// At 1024 x 768 an alert's sentences are never cut: what gives way to fit are the folders of
// long paths, then whole lines of a list from its middle; the lines shown, the first and the
// last among them, are whole with their reason.
TEST(WidgetAlerts, AnAlertWithALongReasonKeepsItWholeAt1024x768) {
  const QString reason =
      "it has no rescale (Rescale Intercept), so its Hounsfield units are not known";
  const QString folder = "/home/radiologist/Studies/Hospital Archive/2024/CT THORAX ABDOMEN/";
  QStringList files;
  for (int i = 1; i <= 12; ++i)
    files << folder + QString("Series %1/IMG%2.dcm: ").arg(i).arg(i, 4, 10, QChar('0')) + reason;
  const QString why =
      "None of the files of this series can be shown: each was refused for the reason after its "
      "name, and a series needs at least one image that can be read to open in a viewer. The "
      "log names each file and why it cannot be read.";
  const QString last = "Import the series again from its source once its files are mended.";
  const struct {
    const char* what;
    QString informative;
  } cases[] = {
      {"a line a file", "These files cannot be read:\n" + files.join('\n')},
      {"a reason, a list and a closing sentence", why + "\n" + files.join('\n') + "\n\n" + last},
  };
  const QFont font = QApplication::font();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Alert alert;
    alert.messageText = "This series cannot be shown.";
    alert.informativeText = c.informative;
    const auto [message, informative] =
        WidgetUserInteraction::alertTexts(alert, font, QRect(0, 0, 1024, 768));
    EXPECT_EQ(message.toStdString(), alert.messageText.toStdString());
    const QStringList given = c.informative.split('\n');
    const QStringList shown = QString(informative).remove(QChar(0x200B)).split('\n');
    ASSERT_GE(shown.size(), 3) << informative.toStdString();
    // Every line shown is whole, a file's but for its folders; the first and the last are there.
    EXPECT_EQ(shown.first().toStdString(), given.first().toStdString());
    int named = 0;
    for (const QString& line : shown) {
      if (line == QString(QChar(0x2026))) continue;
      if (line.contains(".dcm: ")) {
        ++named;
        EXPECT_TRUE(line.contains(QRegularExpression("/Series \\d+/IMG\\d{4}\\.dcm: ")) &&
                    line.endsWith(".dcm: " + reason))
            << line.toStdString();
      } else {
        EXPECT_TRUE(given.contains(line)) << line.toStdString();
      }
    }
    EXPECT_GE(named, 2) << informative.toStdString();
    EXPECT_TRUE(shown.last().endsWith(given.last().section('/', -1))) << shown.last().toStdString();
  }
}

// A window-modal question left behind another window of the program (the user brought it forward):
// when the window it blocks comes to the front, as the window system activates it, the question
// comes along and takes the keyboard; the blocked window alone in front would answer nothing.
TEST(WidgetAlerts, AWindowModalQuestionComesToTheFrontWithItsWindow) {
  WidgetUserInteraction ui;
  for (const bool prompt : {false, true}) {
    SCOPED_TRACE(prompt ? "text prompt" : "alert");
    QWidget blocked;
    blocked.resize(300, 200);
    blocked.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&blocked));
    QWidget other;
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    Alert alert;
    alert.messageText = "The import was cut short.";
    alert.buttons = {"OK", "Cancel"};
    alert.sheetParent = &blocked;
    QWidget* question = nullptr;
    QWidget* activeOnceInFront = nullptr;
    whenModal([&](QWidget* w) {
      question = w;
      other.activateWindow();
      if (QTest::qWaitForWindowActive(&other)) {
        QApplication::setActiveWindow(&blocked);
        if (QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 2000))
          activeOnceInFront = w;
        else
          activeOnceInFront = QApplication::activeWindow();
      }
      buttonTitled(w, "Cancel")->click();
    });
    TextPrompt asked;
    asked.alert = alert;
    QString text;
    EXPECT_EQ(prompt ? ui.runTextPrompt(asked, &text) : ui.runAlert(alert), 1);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(activeOnceInFront, question);
  }
}

// A window that opens while a question is up (a viewer an import opens) opens behind it, for a
// window-modal question as for one of the whole program; a second question that opens over the
// first is the one left in front.
TEST(WidgetAlerts, AWindowOpenedWhileAQuestionIsUpOpensBehindIt) {
  WidgetUserInteraction ui;
  struct Case {
    const char* name;
    bool windowModal, prompt;
  } cases[] = {{"window-modal alert", true, false},
               {"window-modal prompt", true, true},
               {"application-modal alert", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget blocked;
    blocked.resize(300, 200);
    blocked.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&blocked));
    QWidget opened;
    opened.resize(400, 300);
    Alert alert;
    alert.messageText = "2 files stored in the database can no longer be read.";
    alert.buttons = {"OK", "Cancel"};
    if (c.windowModal) alert.sheetParent = &blocked;
    QWidget* question = nullptr;
    QWidget* activeOnceOpened = nullptr;
    whenModal([&](QWidget* w) {
      question = w;
      opened.show();
      opened.activateWindow();
      (void)QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 2000);
      activeOnceOpened = QApplication::activeWindow();
      buttonTitled(w, "Cancel")->click();
    });
    TextPrompt asked;
    asked.alert = alert;
    QString text;
    EXPECT_EQ(c.prompt ? ui.runTextPrompt(asked, &text) : ui.runAlert(alert), 1);
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(opened.isVisible());
    EXPECT_EQ(activeOnceOpened, question);
  }

  // A second question over the first, of the whole program or of the same window (two questions
  // modal to one window took the focus from each other without end): the second is in front and
  // answered first, the first waits for it.
  for (const bool sameWindow : {false, true}) {
    SCOPED_TRACE(sameWindow ? "second question of the same window" : "second of the program");
    QWidget blocked;
    blocked.resize(300, 200);
    blocked.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&blocked));
    Alert first;
    first.messageText = "A file stored in the database cannot be read now.";
    first.sheetParent = &blocked;
    Alert second;
    second.messageText = "The series cannot be shown.";
    if (sameWindow) second.sheetParent = &blocked;
    QWidget* secondShown = nullptr;
    QWidget* activeWithBoth = nullptr;
    bool firstWaited = false;
    whenModal([&](QWidget* firstBox) {
      whenModal([&](QWidget* secondBox) {
        secondShown = secondBox;
        (void)QTest::qWaitFor([secondBox] { return QApplication::activeWindow() == secondBox; },
                              2000);
        // What the first question queued, were it to come forward over the second, is done here.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        activeWithBoth = QApplication::activeWindow();
        // For the window system, the second stands over the first, not beside it.
        firstWaited = secondBox->windowHandle()->transientParent() == firstBox->windowHandle() ||
                      secondBox->windowModality() == Qt::ApplicationModal;
        buttonTitled(secondBox, "OK")->click();
      });
      ui.runAlert(second);
      buttonTitled(firstBox, "OK")->click();
    });
    ui.runAlert(first);
    ASSERT_NE(secondShown, nullptr);
    EXPECT_EQ(activeWithBoth, secondShown);
    EXPECT_TRUE(firstWaited);
  }
}

// A question asked of another window while one is up (a viewer of another patient) stands over
// that window, modal to it: it blocks the window it is about, and does not come up over the
// first question's window. A further question of the first window stands over the first question.
TEST(WidgetAlerts, AQuestionOfAnotherWindowStandsOverThatWindow) {
  WidgetUserInteraction ui;
  QWidget first, other;
  for (QWidget* w : {&first, &other}) {
    w->resize(300, 200);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }
  Alert ofFirst;
  ofFirst.messageText = "18 of 20 images shown";
  ofFirst.sheetParent = &first;
  Alert ofOther = ofFirst;
  ofOther.sheetParent = &other;
  Alert ofFirstAgain = ofFirst;
  ofFirstAgain.messageText = "The series cannot be shown.";
  QWindow *firstBox = nullptr, *otherOver = nullptr, *againOver = nullptr;
  bool otherModal = false;
  whenModal([&](QWidget* a) {
    firstBox = a->windowHandle();
    whenModal([&](QWidget* b) {
      otherOver = b->windowHandle()->transientParent();
      otherModal = b->windowModality() == Qt::WindowModal;
      whenModal([&](QWidget* c) {
        againOver = c->windowHandle()->transientParent();
        buttonTitled(c, "OK")->click();
      });
      ui.runAlert(ofFirstAgain);
      buttonTitled(b, "OK")->click();
    });
    ui.runAlert(ofOther);
    buttonTitled(a, "OK")->click();
  });
  ui.runAlert(ofFirst);
  ASSERT_NE(firstBox, nullptr);
  EXPECT_EQ(otherOver, other.windowHandle());
  EXPECT_TRUE(otherModal);
  EXPECT_EQ(againOver, firstBox);
}

namespace {

// The tool tip shown for `text` (its label), or null.
QLabel* toolTipShowing(const QString& text) {
  QToolTip::showText(QPoint(20, 20), text);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w);
  return nullptr;
}

}  // namespace

// Text from outside that Qt would take for markup (n2::string::plainAutoText): drawn as the very
// characters it holds, as a label of plain text draws them, and in a tool tip laid out as plain
// text is: one line where it fits, wrapped only where it would not fit the screen.
TEST(WidgetToolTips, TextThatLooksLikeMarkupIsDrawnAndLaidOutAsPlainText) {
  const QString hostile[] = {
      "<span style=\"font-size:1pt\">REAL-4711</span>FAKE-0815",
      "<table><tr><td><font color=red size=7>12 OF 12 SHOWN</font><!-- is none\n/db/y.dcm: cut",
      "&lt;b&gt;entities&lt;/b&gt; & <br>",
      "  <b>  two  blanks\tand a tab</b>\n\n  second paragraph  ",
      "<!DOCTYPE html><html><body>x</body></html>",
      "<?xml version=\"1.0\"?><b>x</b>",
      "a < b and c > d",
      "\n  <b>after a blank line</b>\tand a tab",
  };
  for (const QString& text : hostile) {
    SCOPED_TRACE(text.toStdString());
    QLabel automatic(string::plainAutoText(text));
    QLabel plain(text);
    plain.setTextFormat(Qt::PlainText);
    automatic.adjustSize();
    plain.adjustSize();
    EXPECT_TRUE(automatic.grab().toImage() == plain.grab().toImage());
  }

  QLabel* oneLine = toolTipShowing("x");
  ASSERT_NE(oneLine, nullptr);
  const int lineHeight = oneLine->height();
  // A Patient ID of 47 characters without a blank: one line, as wide as it is.
  const QString id = "<b>PID-20240131-0815-4711-0042-1234567890</b>AB";
  ASSERT_EQ(id.size(), 47);
  QLabel* idTip = toolTipShowing(string::plainAutoText(id));
  ASSERT_NE(idTip, nullptr);
  EXPECT_EQ(idTip->height(), lineHeight);
  EXPECT_GE(idTip->width(), QFontMetrics(idTip->font()).horizontalAdvance(id));
  // A reason wider than the screen wraps, and the tool tip stays on the screen.
  const QString reason = "<b>/db/1.2/3.4/IMG0007.dcm</b>: " +
                         QString("it was cut short since it was stored, ").repeated(12);
  QLabel* reasonTip = toolTipShowing(string::plainAutoText(reason));
  ASSERT_NE(reasonTip, nullptr);
  const QRect screen = reasonTip->screen()->geometry();
  ASSERT_GT(QFontMetrics(reasonTip->font()).horizontalAdvance(reason), screen.width());
  EXPECT_GT(reasonTip->height(), 2 * lineHeight);
  EXPECT_TRUE(screen.contains(reasonTip->geometry())) << reasonTip->width();
  QToolTip::hideText();
}

// A stored file's path in a tool tip (n2::string::breakablePaths): its UID folders, runs of
// digits and dots that Qt breaks nowhere, are too wide for the screen together; the tool tip
// breaks between them and stays on the screen, the file name and the reason after it shown.
TEST(WidgetToolTips, APathWiderThanTheScreenBreaksBetweenItsFolders) {
  const QString uid =
      QStringLiteral("1.2.826.0.1.3680043.8.498.") + QString("1234567890").repeated(4);
  const QString path = QStringLiteral("/home/reader/Corvia Data/DATABASE/") + uid.left(64) +
                       QLatin1Char('/') + uid.left(63) + QLatin1Char('/') + uid.left(62) +
                       QStringLiteral(".dcm: it was cut short since it was stored");
  for (const QString& text : {path, QStringLiteral("<b>") + path}) {
    SCOPED_TRACE(text.toStdString());
    QLabel* tip = toolTipShowing(string::plainAutoText(string::breakablePaths(text)));
    ASSERT_NE(tip, nullptr);
    const QRect screen = tip->screen()->geometry();
    const QFontMetrics metrics(tip->font());
    ASSERT_GT(metrics.horizontalAdvance(text), screen.width());
    EXPECT_TRUE(screen.contains(tip->geometry())) << tip->width();
    // Its lines as laid out in the tool tip's width: none wider.
    const int width = tip->contentsRect().width();
    EXPECT_LE(
        metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, tip->text()).width(),
        width);
    QToolTip::hideText();
  }
}

// Qt's standard texts follow the language the program's own texts are shown in: the user's,
// when the main bundle has it, else English.
TEST(ToolkitTranslations, StandardButtonsSpeakTheLanguageOfTheProgramsTexts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* folder : {"en.lproj", "fr.lproj", "eo.lproj"})
    ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
  const Bundle previousMain = Bundle::main();
  const QLocale previousLocale;
  Bundle::setMain(Bundle(dir.path()));
  QStringList logged;
  LogSink previousSink = setLogSink([&logged](const QString& line) { logged << line; });

  struct Case {
    QLocale locale;
    const char* cancel;
    bool logs;
  } cases[] = {
      {QLocale(QLocale::French, QLocale::France), "Annuler", false},
      {QLocale(QLocale::French, QLocale::Canada), "Annuler", false},
      // Qt has a translation, the program has not: the program's language wins.
      {QLocale(QLocale::German, QLocale::Germany), "Cancel", false},
      // The program has the language, Qt has not: English, and a line says why.
      {QLocale(QLocale::Esperanto), "Cancel", true},
      {QLocale(QLocale::English, QLocale::UnitedStates), "Cancel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    logged.clear();
    QLocale::setDefault(c.locale);
    installToolkitTranslations();
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), c.cancel);
    EXPECT_EQ(logged.filter(QStringLiteral("qtbase_eo")).size(), c.logs ? 1 : 0)
        << logged.join('\n').toStdString();
  }

  setLogSink(std::move(previousSink));
  QLocale::setDefault(previousLocale);
  Bundle::setMain(previousMain);
}
