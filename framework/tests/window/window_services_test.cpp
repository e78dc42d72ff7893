// The report window's services: the preferred report type and its toolbar label, the default
// conclusion with the performing physician, the report-language pop-up, reset, delete keys and
// the absent dictation.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"

namespace {

using windowtest::TestWindowController;

const QString kType = QStringLiteral("TandryPreferedTypeForReports");
const QString kLanguage = QStringLiteral("TandryPreferedLanguageForReports");
const QString kConclusion = QStringLiteral("TestWindowControllerDefaultConclusion");

n2::UserDefaults& defaults() {
  return n2::UserDefaults::standard();
}

class WindowServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QString& key : {kType, kLanguage, kConclusion}) defaults().removeObjectForKey(key);
    db.reset(windowtest::newDatabase());
    windowtest::StudySpec spec;
    spec.performingPhysician = QStringLiteral("House^Gregory");
    study = windowtest::addStudy(db.get(), spec);
    ASSERT_TRUE(study);
    viewer = windowtest::openViewer(study);
    ASSERT_TRUE(viewer);
  }
  void TearDown() override {
    for (auto& c : controllers)
      if (c) c->close();
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TestWindowController* open(ViewerController* v = nullptr) {
    auto* c = new TestWindowController();
    c->setViewerController(v ? v : viewer.data());
    c->showWindow();
    controllers << c;
    return c;
  }
  static QString label(TestWindowController* c) { return c->defaultReportToolbarItem()->text(); }

  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
  QList<QPointer<TestWindowController>> controllers;
};

TEST_F(WindowServicesTest, ReportActionsRememberTheTypeAndRelabelEveryWindow) {
  TestWindowController* a = open();
  TestWindowController* b = open();
  EXPECT_EQ(label(a), QStringLiteral("PDF Report"));

  a->createDICOMPDFReport();
  EXPECT_EQ(defaults().integerForKey(kType), 2);
  EXPECT_EQ(a->testReport.outputType(), fwtest::ReportOutputTypeDICOMPDF);
  EXPECT_EQ(label(a), QStringLiteral("DICOM PDF Report"));
  EXPECT_EQ(label(b), QStringLiteral("DICOM PDF Report"));  // a change in one relabels all

  b->createDefaultTypeReport();
  EXPECT_EQ(b->testReport.outputType(), fwtest::ReportOutputTypeDICOMPDF);
  b->createPDFReport();
  EXPECT_EQ(defaults().integerForKey(kType), 1);
  EXPECT_EQ(label(a), QStringLiteral("PDF Report"));
  b->defaultReportToolbarItem()->trigger();  // the toolbar item makes the default type
  EXPECT_EQ(b->testReport.outputType(), fwtest::ReportOutputTypePDF);
  EXPECT_EQ(a->reportsCreated + b->reportsCreated, 4);

  // Without a report the actions do nothing at all.
  b->hasReport = false;
  b->createDICOMPDFReport();
  EXPECT_EQ(defaults().integerForKey(kType), 1);
  EXPECT_EQ(b->reportsCreated, 3);
}

TEST_F(WindowServicesTest, DefaultConclusionIsStoredPerClassAfterConfirmation) {
  TestWindowController* c = open();
  EXPECT_EQ(c->defaultConclusionUserDefaultKey(), kConclusion);
  c->conclusionTextView()->setPlainText(QStringLiteral("No lesion."));
  ui.alertAnswers = {1};  // Cancel
  c->saveDefaultConclusion();
  EXPECT_FALSE(defaults().contains(kConclusion));
  ui.alertAnswers = {0};
  c->saveDefaultConclusion();
  EXPECT_EQ(defaults().stringForKey(kConclusion), QStringLiteral("No lesion."));
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[1].messageText, QStringLiteral("Save as default conclusion"));
  EXPECT_EQ(ui.alerts[1].buttons, (QStringList{"Save", "Cancel"}));
}

TEST_F(WindowServicesTest, PerformingPhysicianIsAppendedOnceInTheReportLanguage) {
  const QString physician = study->performingPhysician();
  ASSERT_FALSE(physician.isEmpty());
  // An empty conclusion becomes the label line alone.
  EXPECT_EQ(open()->conclusionTextView()->toPlainText(),
            QStringLiteral("Performing Physician: ") + physician);

  defaults().setValue(kLanguage, QStringLiteral("fr"));
  defaults().setValue(kConclusion, QStringLiteral("  Normal study.\n"));
  // French puts a no-break space before the colon (read back as a space).
  QTextEdit* french = open()->conclusionTextView();
  EXPECT_EQ(french->toPlainText(), QStringLiteral("Normal study.\n\nMédecin : ") + physician);
  EXPECT_TRUE(french->document()->toRawText().contains(QStringLiteral("Médecin\u00A0: ")));

  // A default conclusion that already names the physician gets nothing more.
  defaults().setValue(kConclusion, QStringLiteral("Seen with ") + physician + ".");
  EXPECT_EQ(open()->conclusionTextView()->toPlainText(),
            QStringLiteral("Seen with ") + physician + ".");

  // A study without a performing physician leaves the default conclusion as it is.
  windowtest::StudySpec plainSpec;
  plainSpec.patientName = QStringLiteral("Roe^Rita");
  plainSpec.patientID = QStringLiteral("P-9");
  plainSpec.birthDate = QString();
  plainSpec.images = 1;
  DicomStudy* plain = windowtest::addStudy(db.get(), plainSpec);
  ViewerController* other = windowtest::openViewer(plain);
  ASSERT_TRUE(other);
  EXPECT_EQ(open(other)->conclusionTextView()->toPlainText(),
            QStringLiteral("Seen with ") + physician + ".");
}

// The report language is shared by every plug-in: changed in another one's window, it differs
// from the language the conclusion's heading was saved in. Opening rewrites the heading lines
// only, with the colon as the language writes it (French puts a no-break space before it, which
// a heading saved before lacks); the heading's words elsewhere, and a line starting with them
// without a colon, stay.
TEST_F(WindowServicesTest, AHeadingSavedInAnotherLanguageIsRewrittenWhenTheWindowOpens) {
  const QString physician = study->performingPhysician();
  const QString rest = QStringLiteral(
      "Normal study. Performing Physician: on call.\nMédecin traitant informé.\nArzt");
  const struct {
    const char *saved, *opened, *written, *shown;
  } cases[] = {
      {"fr", "en", "Médecin\u00A0:", "Performing Physician:"},
      {"fr", "en", "Médecin:", "Performing Physician:"},
      {"en", "fr", "Performing Physician:", "Médecin :"},
      {"fr", "fr", "Médecin:", "Médecin :"},
      {"de", "en", "Arzt:", "Performing Physician:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    defaults().setValue(kLanguage, QString::fromUtf8(c.saved));
    TestWindowController* writer = open();
    writer->conclusionTextView()->setPlainText(rest + "\n" + QString::fromUtf8(c.written) + " " +
                                               physician);
    writer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    defaults().setValue(kLanguage, QString::fromUtf8(c.opened));
    TestWindowController* reader = open();
    EXPECT_EQ(reader->conclusionTextView()->toPlainText(),
              rest + "\n" + QString::fromUtf8(c.shown) + " " + physician);
    reader->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(WindowServicesTest, LanguagePopUpHasTwoFixedItemsAndOnePerTranslation) {
  reporttest::writeStringsFile(QStringLiteral("Base"), QString());  // names no language
  TestWindowController* c = open();
  const QVariantList languages = c->reportLanguagesArray();
  ASSERT_EQ(languages.size(), 3);
  QStringList full, shortNames;
  for (const QVariant& v : languages) {
    full << v.toMap().value("LanguageFullName").toString();
    shortNames << v.toMap().value("LanguageShortName").toString();
  }
  EXPECT_EQ(full, (QStringList{"English", "French", "German"}));
  EXPECT_EQ(shortNames, (QStringList{"en", "fr", "de"}));

  QMenu* menu = c->reportLanguagePopUpButton();
  ASSERT_TRUE(menu);
  const QList<QAction*> fixed = menu->actions();
  ASSERT_EQ(fixed.size(), 2);
  for (const char* junk : {"Old 1", "Old 2", "Old 3"}) menu->addAction(QString::fromLatin1(junk));
  // The window's own language is ticked (a switch in another plug-in's window changes only
  // the shared setting, which this report does not follow).
  c->setReportLanguage(QStringLiteral("fr"));
  defaults().setValue(kLanguage, QStringLiteral("de"));
  emit menu->aboutToShow();  // the pop-up is refreshed each time it opens
  emit menu->aboutToShow();
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items.mid(0, 2), fixed);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[2 + i]->text(), full[i]);
    EXPECT_EQ(items[2 + i]->isChecked(), i == 1) << i;
  }

  items[4]->trigger();  // German
  EXPECT_EQ(defaults().stringForKey(kLanguage), QStringLiteral("de"));
  items[4]->setData(7);  // a tag beyond the languages changes nothing
  items[4]->trigger();
  EXPECT_EQ(defaults().stringForKey(kLanguage), QStringLiteral("de"));
  c->changeReportLanguageFromPopUpButton(nullptr);
  EXPECT_EQ(defaults().stringForKey(kLanguage), QStringLiteral("de"));

  fixed[0]->trigger();  // the system language
  EXPECT_FALSE(defaults().stringForKey(kLanguage).isEmpty());
  EXPECT_NE(defaults().stringForKey(kLanguage), QStringLiteral("de"));
}

TEST_F(WindowServicesTest, LanguagePopUpTicksTheLanguageTheReportIsWrittenIn) {
  // Stored setting, user's locale, the one language ticked afterwards. Without a usable setting
  // the report is written in the user's language when there is a table for it, else in
  // English: that one is ticked, never none.
  struct Case {
    const char* stored;  // null: nothing stored
    const char* locale;
    const char* ticked;
  };
  const Case cases[] = {
      {nullptr, "fr_FR", "fr"}, {nullptr, "it_IT", "en"}, {"de", "fr_FR", "de"},
      {"it", "de_DE", "de"},    {"../fr", "en_US", "en"},
  };
  const QLocale before;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.stored ? k.stored : "(none)") + " " + k.locale);
    if (k.stored)
      defaults().setValue(kLanguage, QString::fromLatin1(k.stored));
    else
      defaults().removeObjectForKey(kLanguage);
    QLocale::setDefault(QLocale(QString::fromLatin1(k.locale)));
    TestWindowController* c = open();
    QMenu* menu = c->reportLanguagePopUpButton();
    ASSERT_TRUE(menu);
    emit menu->aboutToShow();
    const QVariantList entries = c->reportLanguagesArray();
    QStringList ticked;
    for (QAction* item : menu->actions().mid(2))
      if (item->isChecked())
        ticked << entries.value(item->data().toInt()).toMap().value("LanguageShortName").toString();
    EXPECT_EQ(ticked, QStringList{QString::fromLatin1(k.ticked)});
    // The report itself is written in that language.
    EXPECT_EQ(c->report()->language(), QString::fromLatin1(k.ticked));
    c->close();
  }
  QLocale::setDefault(before);
}

TEST_F(WindowServicesTest, WindowFrameIsKeptInsideTheScreenAndRestoredWithoutDrift) {
  const QString key = QStringLiteral("TestWindowFrame");
  defaults().removeObjectForKey(key);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  auto openFramed = [&](const std::function<void(TestWindowController*)>& beforeShow = {}) {
    auto* c = new TestWindowController();
    c->frameKey = key;
    c->setViewerController(viewer.data());
    if (beforeShow) beforeShow(c);
    c->showWindow();
    controllers << c;
    return c;
  };
  auto closeAndFlush = [](TestWindowController* c) {
    c->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };

  // Laid out larger than the screen: shown inside its available area.
  TestWindowController* c = openFramed([&](TestWindowController* w) {
    w->window()->resize(available.size() + QSize(400, 300));
    w->window()->move(available.topLeft() + QPoint(200, 150));
  });
  EXPECT_TRUE(available.contains(c->window()->frameGeometry()))
      << c->window()->frameGeometry().width() << "x" << c->window()->frameGeometry().height();

  // Moved and sized by the user: the same frame at every reopening, not one pixel further.
  const QSize least = c->window()->minimumSizeHint();
  const QRect chosen(available.topLeft() + QPoint(37, 61), least + QSize(23, 17));
  c->window()->setGeometry(chosen);
  closeAndFlush(c);
  for (int i = 0; i < 3; ++i) {
    c = openFramed();
    EXPECT_EQ(c->window()->geometry(), chosen) << "opening " << i;
    closeAndFlush(c);
  }

  // Kept on a larger screen, or half off this one: brought back inside.
  c = openFramed();
  c->window()->setGeometry(QRect(available.bottomRight() - QPoint(100, 80), least + QSize(40, 30)));
  closeAndFlush(c);
  c = openFramed();
  EXPECT_TRUE(available.contains(c->window()->frameGeometry()));
  EXPECT_EQ(c->window()->size(), least + QSize(40, 30));
  closeAndFlush(c);

  // A kept frame that is not one: the window is placed anew, and it is said once in the log.
  defaults().setValue(key, QStringLiteral("bm90IGEgZnJhbWU="));
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&](const QString& line) { log << line; });
  c = openFramed();
  n2::setLogSink(previous);
  EXPECT_TRUE(available.contains(c->window()->frameGeometry()));
  EXPECT_EQ(log.filter(key).size(), 1) << log.join('\n').toStdString();
  closeAndFlush(c);
}

// Contents that need more than the screen has: the window fits the screen's free area and its
// contents scroll (at their own least size), when first shown and after the program resizes the
// window or the contents grow; with room enough nothing scrolls and the least size is theirs.
TEST_F(WindowServicesTest, ContentsLargerThanTheScreenScrollInAWindowThatFits) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  auto scrollArea = [](TestWindowController* c) {
    return c->window()->findChild<QScrollArea*>(QStringLiteral("reportContentScrollArea"));
  };
  auto inside = [&](TestWindowController* c) {
    QCoreApplication::processEvents();
    return available.contains(c->window()->frameGeometry());
  };

  // Room enough: the contents fill the window as before, with no scroll bar.
  TestWindowController* roomy = open();
  ASSERT_TRUE(scrollArea(roomy));
  const QSize roomyLeast = roomy->window()->minimumSize();
  EXPECT_EQ(roomyLeast, roomy->window()->minimumSizeHint());
  QCoreApplication::processEvents();
  EXPECT_FALSE(scrollArea(roomy)->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scrollArea(roomy)->verticalScrollBar()->isVisible());
  EXPECT_EQ(roomy->diagram->window(), roomy->window());
  roomy->close();

  // Wrapped texts that would like more height than the window gives them are squeezed to the
  // room they have, as they were in the window, rather than scrolled (a conclusion cut at the
  // window's usual size).
  {
    auto* c = new TestWindowController();
    c->setViewerController(viewer.data());
    QWidget* contents = scrollArea(c)->widget();
    auto* wrapped = new QLabel(QStringLiteral("words that wrap ").repeated(400), contents);
    wrapped->setWordWrap(true);
    wrapped->setMinimumSize(40, 20);
    contents->layout()->addWidget(wrapped);
    c->showWindow();
    controllers << c;
    const QSize least = c->window()->minimumSize();
    ASSERT_LT(least.height() + 60, available.height());
    c->window()->resize(least + QSize(30, 60));
    ASSERT_TRUE(inside(c));
    EXPECT_FALSE(scrollArea(c)->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scrollArea(c)->horizontalScrollBar()->isVisible());
    EXPECT_EQ(contents->size(), scrollArea(c)->viewport()->size());
    // The text is squeezed: it would have liked more height than it has.
    EXPECT_GT(wrapped->heightForWidth(wrapped->width()), wrapped->height());
    c->close();
  }

  for (const QSize& over : {QSize(300, 0), QSize(0, 250), QSize(300, 250)}) {
    SCOPED_TRACE(QStringLiteral("%1 x %2 over").arg(over.width()).arg(over.height()).toStdString());
    auto* c = new TestWindowController();
    c->setViewerController(viewer.data());
    QWidget* contents = c->window()->centralWidget();
    ASSERT_EQ(contents, scrollArea(c));
    contents = scrollArea(c)->widget();
    // Over in the dimensions asked only: in the other the contents keep their own least size.
    contents->setMinimumSize(over.width() ? available.width() + over.width() : 0,
                             over.height() ? available.height() + over.height() : 0);
    c->showWindow();
    controllers << c;
    EXPECT_TRUE(inside(c)) << c->window()->frameGeometry().width() << "x"
                           << c->window()->frameGeometry().height();
    EXPECT_LE(c->window()->minimumSize().width(), available.width());
    EXPECT_LE(c->window()->minimumSize().height(), available.height());
    EXPECT_GE(contents->width(), contents->minimumWidth());
    EXPECT_GE(contents->height(), contents->minimumHeight());
    EXPECT_EQ(scrollArea(c)->horizontalScrollBar()->isVisible(), over.width() > 0);
    EXPECT_EQ(scrollArea(c)->verticalScrollBar()->isVisible(), over.height() > 0);

    // The program resizes the shown window beyond the screen: kept inside again.
    c->window()->resize(available.size() + QSize(200, 200));
    EXPECT_TRUE(inside(c));
    c->close();
  }

  // Contents that grow once shown (longer texts of another language) keep the window inside.
  TestWindowController* c = open();
  ASSERT_TRUE(inside(c));
  scrollArea(c)->widget()->setMinimumSize(available.size() + QSize(120, 90));
  EXPECT_TRUE(inside(c)) << c->window()->frameGeometry().width() << "x"
                         << c->window()->frameGeometry().height();
}

TEST_F(WindowServicesTest, AWindowUsedWithTheViewerOpensBesideIt) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // The viewer on the left half: the report window on its right, touching nothing of it.
  viewer->setGeometry(
      QRect(available.topLeft(), QSize(available.width() / 2, available.height() - 40)));
  auto* c = new TestWindowController();
  c->besideViewer = true;
  c->setViewerController(viewer.data());
  c->window()->resize(available.width() / 3, available.height() / 2);
  c->showWindow();
  controllers << c;
  const QRect frame = c->window()->frameGeometry();
  EXPECT_TRUE(available.contains(frame));
  EXPECT_FALSE(frame.intersects(viewer->frameGeometry()))
      << frame.x() << "," << frame.y() << " viewer right " << viewer->frameGeometry().right();

  // Without that wish a window opens where the window system puts it (here over the viewer).
  auto* plain = new TestWindowController();
  plain->setViewerController(viewer.data());
  plain->window()->resize(available.width() / 3, available.height() / 2);
  plain->window()->move(available.topLeft());
  plain->showWindow();
  controllers << plain;
  EXPECT_EQ(plain->window()->frameGeometry().topLeft(), available.topLeft());
}

TEST_F(WindowServicesTest, PopUpListsShowTheirWholeTexts) {
  // An editable pop-up, whose list Qt makes as narrow as its field, in a narrow window.
  QComboBox popUp;
  popUp.setEditable(true);
  popUp.addItems({QStringLiteral("ACR1"), QStringLiteral("ACR2 - Seins graisseux")});
  popUp.resize(80, popUp.sizeHint().height());
  TestWindowController::fitPopUpListToItems(&popUp);
  const QFontMetrics metrics = popUp.view()->fontMetrics();
  auto widest = [&] {
    int w = 0;
    for (int i = 0; i < popUp.count(); ++i)
      w = std::max(w, metrics.horizontalAdvance(popUp.itemText(i)));
    return w;
  };
  EXPECT_GE(popUp.view()->minimumWidth(), widest());
  EXPECT_EQ(popUp.view()->textElideMode(), Qt::ElideNone);
  // Items that come later (another language) widen it again.
  popUp.addItem(QStringLiteral("ACR3 - Seins denses de fa\u00E7on h\u00E9t\u00E9rog\u00E8ne"));
  EXPECT_GE(popUp.view()->minimumWidth(), widest());
  popUp.setItemText(0, QStringLiteral("ACR4 - Seins extr\u00EAmement denses, tr\u00E8s longs"));
  EXPECT_GE(popUp.view()->minimumWidth(), widest());
}

TEST_F(WindowServicesTest, ResetAsksFirstAndDeleteKeysReachTheHook) {
  defaults().setValue(kLanguage, QStringLiteral("en"));
  TestWindowController* c = open();
  ui.alertAnswers = {1, 0};
  c->resetAction();
  EXPECT_EQ(c->resets, 0);
  c->resetAction();
  EXPECT_EQ(c->resets, 1);
  EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Reset Radiology Report"));
  EXPECT_EQ(ui.alerts[0].buttons, (QStringList{"OK", "Cancel"}));

  QMainWindow* w = c->window();
  QTest::keyClick(w, Qt::Key_Delete);
  QTest::keyClick(w, Qt::Key_Backspace);
  QTest::keyClick(w, Qt::Key_A);
  EXPECT_EQ(c->deleteKeys, 2);
  QKeyEvent empty(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString());
  c->keyDown(&empty);
  QKeyEvent functionDelete(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                           QString(QChar(0xF73E)));
  c->keyDown(&functionDelete);
  EXPECT_EQ(c->deleteKeys, 3);
  // A key the conclusion view takes is the view's.
  c->conclusionTextView()->setFocus();
  QTest::keyClick(c->conclusionTextView(), Qt::Key_Backspace);
  EXPECT_EQ(c->deleteKeys, 3);
}

TEST_F(WindowServicesTest, DictationIsAbsent) {
  TestWindowController* c = open();
  EXPECT_FALSE(c->useDictation());
  QAction* dictation = c->window()->findChild<QAction*>(QStringLiteral("actionStartDictation"));
  ASSERT_TRUE(dictation);
  EXPECT_FALSE(dictation->isVisible());
  const QString before = c->conclusionTextView()->toPlainText();
  c->startDictationInConclusion();
  EXPECT_EQ(c->conclusionTextView()->toPlainText(), before);
}

}  // namespace
