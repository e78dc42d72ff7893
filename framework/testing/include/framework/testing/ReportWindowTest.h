#pragma once
// The fixture of a report window test: before each test a new active database, a study written
// and imported into it (the plug-in's study defaults and a performing physician) and a viewer on
// it; after it the window closed (when open), the viewer deleted and no active database. Header
// only (corvia_framework_testing), beside ReportWindowTestSupport.h.
//
// Base: the plug-in's per-test fixture (settings, bundle, log lines); Controller: its window
// controller (setViewerController, showWindow, window, close, createPDFReport); Spec: its
// hosttesting::StudySpec.
//
// The checks every report window passes in the same way live here as well: the PDF report made
// through the save panel (writePDFReport, then pdfText for what it prints), a saved state read
// only in part (readInPartThenEdited), one dated later than now (laterDatedStateOffered), a
// stored conclusion too long to show or holding direction controls (storedConclusionPayloads),
// a stored lesion comment too long to show (storedLesionCommentPayload), a key stored twice
// (storedKeyTwice), the developer's random lesion button (randomLesionOnlyInDebug), and the
// window on a small screen in English and in French (fitsSmallScreen).

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SRAnnotation.h"
#include "host/ViewerController.h"
#include "host/testing/StudyFixture.h"
#include "host/testing/TestProcess.h"

namespace reporttesting {

// The text of the PDF at `path` as pdftotext prints it with its layout, into `text`. Fails when
// pdftotext did not finish in 20 s.
inline ::testing::AssertionResult pdfText(const QString& path, QString* text) {
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
  if (!pdftotext.waitForFinished(20000))
    return ::testing::AssertionFailure() << "pdftotext did not finish on " << path.toStdString();
  *text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  return ::testing::AssertionSuccess();
}

// How the user leaves a table cell's editor.
// Open: the editor is not left (the window is closed or an action chosen with it open).
enum class LeaveEditor { Return, FocusElsewhere, Open };

// Edits the cell `index` of `table` as the user does: the cell made current, its editor opened
// with F2, `typed` typed over what it shows (with `paste`, put there from the clipboard; with
// `typed` null, nothing: the editor left untouched), then left with Return or by moving the
// focus to `elsewhere`, or left open. Fails when no editor opened, or it stayed open (closed,
// with Open).
inline ::testing::AssertionResult editCell(QTableView* table, const QModelIndex& index,
                                           const QString* typed, LeaveEditor leave,
                                           QWidget* elsewhere = nullptr, bool paste = false) {
  table->setFocus();
  table->setCurrentIndex(index);
  QTest::keyClick(table, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  if (!editor || editor == table || !table->isAncestorOf(editor))
    return ::testing::AssertionFailure() << "no editor opened on the cell";
  if (typed) {
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (typed->isEmpty()) {
      QTest::keyClick(editor, Qt::Key_Backspace);
    } else if (paste) {
      QGuiApplication::clipboard()->setText(*typed);
      QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::keyClicks(editor, *typed);
    }
  }
  if (leave == LeaveEditor::Open) {
    QCoreApplication::processEvents();
    if (!editor->isVisible() || QApplication::focusWidget() != editor)
      return ::testing::AssertionFailure() << "the editor closed";
    return ::testing::AssertionSuccess();
  }
  if (leave == LeaveEditor::Return) {
    QTest::keyClick(editor, Qt::Key_Return);
  } else {
    if (!elsewhere) return ::testing::AssertionFailure() << "nowhere to move the focus to";
    elsewhere->setFocus();
  }
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // An editor is a child of the viewport; the table has no other.
  for (QWidget* child : table->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isVisible())
      return ::testing::AssertionFailure()
             << "the editor stayed open (" << child->metaObject()->className() << ")";
  return ::testing::AssertionSuccess();
}

// What the notes of `window` that tell refusals (under its tables and fields) say while they
// show, one line each; "" when none shows.
inline QString refusalNote(QWidget* window) {
  QStringList shown;
  if (window)
    for (QFrame* note : window->findChildren<QFrame*>(QStringLiteral("editRefusalBanner")))
      if (auto* text = note->findChild<QLabel*>(QStringLiteral("editRefusalText"));
          text && note->isVisible())
        shown << text->text();
  return shown.join(QLatin1Char('\n'));
}

// The width `popUp` needs to show each of its items whole.
inline int wholeItemsWidth(const QComboBox* popUp) {
  QComboBox probe;
  probe.setEditable(popUp->isEditable());
  probe.setFont(popUp->font());
  probe.setIconSize(popUp->iconSize());
  probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (int i = 0; i < popUp->count(); ++i) probe.addItem(popUp->itemIcon(i), popUp->itemText(i));
  return probe.sizeHint().width();
}

// What of `window`'s contents shows cut, one line each: a widget shown outside the contents'
// visible part, smaller than its least size, or a pop-up narrower than its longest item. Only what
// the window's own layouts place is looked at, not the parts of a view, a pop-up or a spin box,
// nor a page a scroll area of the window's own shows (the TAVI findings, one at a time: a page
// larger than the room scrolls there, the capture views at the size their pictures are cut to).
inline QStringList cutControls(QMainWindow* window) {
  QStringList cut;
  auto* area = window->findChild<QScrollArea*>(QStringLiteral("reportContentScrollArea"));
  if (!area || !area->widget()) return {QStringLiteral("no contents")};
  QWidget* viewport = area->viewport();
  const auto name = [](const QWidget* w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
  };
  const auto insidePart = [area](const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && p != area->widget(); p = p->parentWidget())
      if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QComboBox*>(p) ||
          qobject_cast<const QAbstractSpinBox*>(p))
        return true;
    return false;
  };
  for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || insidePart(w)) continue;
    const QRect shown(w->mapTo(viewport, QPoint()), w->size());
    if (!viewport->rect().contains(shown))
      cut << QStringLiteral("%1 outside the window (%2,%3 %4x%5 in %6x%7)")
                 .arg(name(w))
                 .arg(shown.x())
                 .arg(shown.y())
                 .arg(shown.width())
                 .arg(shown.height())
                 .arg(viewport->width())
                 .arg(viewport->height());
    const QSize least = w->minimumSize().expandedTo(
        w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ? QSize()
                                                                   : w->minimumSizeHint());
    if (w->width() < least.width() || w->height() < least.height())
      cut << QStringLiteral("%1 squeezed (%2x%3, least %4x%5)")
                 .arg(name(w))
                 .arg(w->width())
                 .arg(w->height())
                 .arg(least.width())
                 .arg(least.height());
    if (auto* popUp = qobject_cast<QComboBox*>(w); popUp && popUp->width() < wholeItemsWidth(popUp))
      cut << QStringLiteral("%1 narrower (%2) than its longest item (%3)")
                 .arg(name(w))
                 .arg(popUp->width())
                 .arg(wholeItemsWidth(popUp));
  }
  return cut;
}

template <class Base, class Controller, class Spec>
class ReportWindowTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    db.reset(hosttesting::newDatabase());
    Spec spec;
    spec.performingPhysician = QStringLiteral("Curie^Marie");
    study = hosttesting::addStudy(db.get(), spec);
    ASSERT_NE(study, nullptr);
    viewer = hosttesting::openViewer(study);
    ASSERT_NE(viewer, nullptr);
  }
  void TearDown() override {
    if (controller) closeWindow();
    delete viewer.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DicomDatabase::setActiveLocalDatabase(nullptr);
    Base::TearDown();
  }

  // A new window on the viewer, shown and exposed.
  Controller* open() {
    controller = new Controller();
    controller->setViewerController(viewer);
    controller->showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    return controller;
  }
  // Closes the window and lets it be deleted.
  void closeWindow() {
    controller->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    controller.clear();
  }

  // Makes the PDF report as the user does, the save panel answered with `path`, and waits (60 s at
  // most) until `report` tells it is written. When the environment variable `copyVariable` is
  // set, a copy of the PDF is kept where it names (for a look at the page).
  template <class Report>
  ::testing::AssertionResult writePDFReport(Report* report, const QString& path,
                                            const char* copyVariable = nullptr) {
    n2::ScriptedUserInteraction panels;
    panels.savePanelAnswers = {path};
    n2::ScopedUserInteraction scope(&panels);
    QSignalSpy written(report, &Report::outputWritten);
    controller->createPDFReport();
    if (!(written.count() > 0 || written.wait(60000)))
      return ::testing::AssertionFailure() << "no PDF report written to " << path.toStdString();
    if (copyVariable && !qEnvironmentVariableIsEmpty(copyVariable))
      QFile::copy(path, qEnvironmentVariable(copyVariable));
    return ::testing::AssertionSuccess();
  }

  // The newest saved state of `store` is one read only in part. Opened, the window tells it once:
  // one alert, naming each of `told`; `whileOpen` then checks what the window shows. Closed
  // without an edit, nothing is saved over it. Opened again, `edit` changes something, and the
  // close saves one new state: that is `saved`. Call with ASSERT_NO_FATAL_FAILURE.
  template <class Store>
  void readInPartThenEdited(const Store& store, const QStringList& told,
                            const std::function<void()>& whileOpen,
                            const std::function<void()>& edit, QVariantMap* saved) {
    n2::ScriptedUserInteraction alerts;
    n2::ScopedUserInteraction scope(&alerts);
    open();
    if (whileOpen) whileOpen();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report was read only in part.");
    for (const QString& what : told)
      EXPECT_TRUE(alerts.alerts[0].informativeText.contains(what))
          << alerts.alerts[0].informativeText.toStdString();
    const qsizetype before = store.candidates(study).size();
    closeWindow();
    EXPECT_EQ(store.candidates(study).size(), before) << "closed without an edit, yet saved";

    open();
    edit();
    closeWindow();
    ASSERT_EQ(store.candidates(study).size(), before + 1);
    *saved = store.read(store.latest(study), study).value().toMap();
  }

  // Two saved states of `store`: `current`, then `later`, dated later than now (a workstation
  // whose clock is ahead). Each time the window opens it shows `current` and tells the later
  // one in one alert, with the choice to show it (one log line); the first time the user keeps
  // the state shown, the second time takes the later one. `shows(later)` checks what the window
  // shows. Closed without an edit, nothing is saved. Call with ASSERT_NO_FATAL_FAILURE.
  template <class Store>
  void laterDatedStateOffered(const Store& store, const QVariantMap& current,
                              const QVariantMap& later, const std::function<void(bool)>& shows) {
    ASSERT_TRUE(store.write(current, study));
    // Written as the store writes, then dated before the database first reads it.
    const DicomSeries* series = store.series(study).value(0);
    ASSERT_NE(series, nullptr);
    const QString path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), study);
    SRAnnotation sr(n2::PropertyList::toXml(later).value_or(QByteArray()), path,
                    study->referenceImage(), series->id(), series->name());
    ASSERT_TRUE(sr.writeToFileAtPath(path));
    ASSERT_TRUE(hosttesting::setContentDateTime(path, QStringLiteral("20991231"),
                                                QStringLiteral("235959")));
    ASSERT_FALSE(db->addFilesAtPaths({path}).isEmpty());
    ASSERT_FALSE(store.latest(study)->completePathResolved() == path)
        << "the later-dated state is tried last";
    for (const int answer : {0, 1}) {
      SCOPED_TRACE(answer == 0 ? "kept" : "taken");
      n2::ScriptedUserInteraction alerts;
      alerts.alertAnswers = {answer};
      n2::ScopedUserInteraction scope(&alerts);
      this->logLines.clear();
      open();
      shows(answer == 1);
      ASSERT_EQ(alerts.alerts.size(), 1u);
      EXPECT_EQ(alerts.alerts[0].messageText,
                "A saved state of this report is dated later than now.");
      EXPECT_TRUE(alerts.alerts[0].informativeText.contains("later than now, reads whole"))
          << alerts.alerts[0].informativeText.toStdString();
      EXPECT_EQ(alerts.alerts[0].buttons.size(), 2);
      EXPECT_EQ(this->logLines.filter("later than now").size(), 1)
          << this->logLines.join('\n').toStdString();
      closeWindow();
      EXPECT_EQ(store.candidates(study).size(), 2) << "closed without an edit, yet saved";
    }
  }

  // Stores `state` as the newest saved state (series `seriesID` / `description`) with its texts
  // as they stand: the plug-in's store cleans what it writes, a state written elsewhere may not
  // be clean.
  bool storeAsItStands(const QVariantMap& state, int seriesID, const QString& description) {
    const std::optional<QByteArray> xml = n2::PropertyList::toXml(state);
    return xml && storeXmlAsItStands(*xml, seriesID, description);
  }
  // The same for a property list written by hand.
  bool storeXmlAsItStands(const QByteArray& xml, int seriesID, const QString& description) {
    DicomImage* reference = study->referenceImage();
    if (!reference) return false;
    const QString path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), study);
    SRAnnotation sr(xml, path, reference, seriesID, description);
    return sr.isValid() && sr.writeToFileAtPath(path) &&
           !db->addFilesAtPaths({path}, {.rereadExistingItems = true, .generatedByCorvia = true})
                .isEmpty();
  }

  // A key stored twice, as every report window reads it: `state` reads whole; stored as the
  // newest state as it stands (`seriesID` / `description`) with its top-level `key` once more
  // after the first, holding `later` (the XML of a value), the window opens showing the first
  // value (`shows`), tells it in its one alert and one log line, and closed without an edit
  // writes nothing. Call with ASSERT_NO_FATAL_FAILURE.
  template <class Store>
  void storedKeyTwice(const Store& store, int seriesID, const QString& description,
                      const QVariantMap& state, const QString& key, const QByteArray& later,
                      const std::function<void()>& shows) {
    QByteArray xml = n2::PropertyList::toXml(state).value_or(QByteArray());
    const qsizetype end = xml.lastIndexOf("</dict>");
    ASSERT_GT(end, 0);
    xml.insert(end, "<key>" + key.toUtf8() + "</key>" + later);
    ASSERT_TRUE(storeXmlAsItStands(xml, seriesID, description));
    const qsizetype before = store.candidates(study).size();
    const QString told = QStringLiteral("\"%1\" stored 2 times; the first value read").arg(key);

    n2::ScriptedUserInteraction alerts;
    n2::ScopedUserInteraction scope(&alerts);
    this->logLines.clear();
    open();
    shows();
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report was read only in part.");
    EXPECT_TRUE(alerts.alerts[0].informativeText.contains(told))
        << alerts.alerts[0].informativeText.toStdString();
    EXPECT_EQ(this->logLines.filter(told).size(), 1) << this->logLines.join('\n').toStdString();
    closeWindow();
    EXPECT_EQ(store.candidates(study).size(), before) << "closed without an edit, yet saved";
  }

  // The stored conclusion as every report window shows it, a table of payloads: `state` reads
  // whole, and its text under `key` is replaced by each payload, stored as the newest state as it
  // stands (`seriesID` / `description`).
  //  - direction controls (embedding, override, isolate): shown left out, as a save leaves them
  //    out, without an alert; closed without an edit it writes nothing.
  //  - 1 MB of text: the window opens (in a test, no deadline: a hang fails the run) with it cut at
  //    `shownLength` characters and says so in its one alert; closed without an edit, or while
  //    the alert is up (the program quitting: every window closes), it writes nothing; after
  //    `edit` (of something else) it writes the stored text back whole.
  // Call with ASSERT_NO_FATAL_FAILURE.
  template <class Store>
  void storedConclusionPayloads(const Store& store, int seriesID, const QString& description,
                                const QVariantMap& state, const QString& key, qsizetype shownLength,
                                const std::function<void()>& edit) {
    QString huge;
    const QString words = QStringLiteral("Lorem ipsum dolor sit amet. ");
    while (huge.size() < 1024 * 1024) huge += words;
    const QString cut = QStringLiteral("longer than %1 characters; cut there").arg(shownLength);
    const QString overrides =
        QStringLiteral("\u202eLEFT\u202c kidney \u2067x\u2069, \u202a\u202b\u202dend.");
    const QString cleaned = QStringLiteral("LEFT kidney x, end.");
    const auto with = [&](const QString& conclusion) {
      QVariantMap s = state;
      s.insert(key, conclusion);
      return s;
    };
    const auto saves = [&] { return store.candidates(study).size(); };

    {
      SCOPED_TRACE("direction controls");
      ASSERT_TRUE(storeAsItStands(with(overrides), seriesID, description));
      const qsizetype before = saves();
      n2::ScriptedUserInteraction alerts;
      n2::ScopedUserInteraction scope(&alerts);
      open();
      EXPECT_EQ(controller->conclusionTextView()->toPlainText(), cleaned);
      EXPECT_TRUE(alerts.alerts.empty());
      closeWindow();
      EXPECT_EQ(saves(), before) << "closed without an edit, yet saved";
    }
    {
      SCOPED_TRACE("1 MB conclusion");
      ASSERT_TRUE(storeAsItStands(with(huge), seriesID, description));
      const qsizetype before = saves();
      n2::ScriptedUserInteraction alerts;
      n2::ScopedUserInteraction scope(&alerts);
      open();
      const QString shown = controller->conclusionTextView()->toPlainText();
      EXPECT_EQ(shown.size(), shownLength);
      EXPECT_TRUE(shown == huge.left(shownLength)) << "not the stored text's beginning";
      ASSERT_EQ(alerts.alerts.size(), 1u);
      EXPECT_EQ(alerts.alerts[0].messageText,
                "A saved state of this report was read only in part.");
      EXPECT_TRUE(alerts.alerts[0].informativeText.contains(cut))
          << alerts.alerts[0].informativeText.toStdString();
      closeWindow();
      EXPECT_EQ(saves(), before) << "closed without an edit, yet saved";

      // Quit while the alert is up: every window closes before the user chose anything.
      alerts.onQuestion = [] { QApplication::closeAllWindows(); };
      QPointer<Controller> quitting = new Controller();
      quitting->setViewerController(viewer);
      quitting->showWindow();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
      EXPECT_TRUE(quitting.isNull()) << "the window outlives the quit";
      delete quitting.data();
      EXPECT_EQ(saves(), before) << "quit while the alert was up, yet saved";
      alerts.onQuestion = {};
      delete viewer.data();
      viewer = hosttesting::openViewer(study);
      ASSERT_NE(viewer, nullptr);

      open();
      edit();
      closeWindow();
      ASSERT_EQ(saves(), before + 1);
      const QVariantMap saved = store.read(store.latest(study), study).value().toMap();
      EXPECT_EQ(saved.value(key).toString().size(), huge.size());
      EXPECT_TRUE(saved.value(key).toString() == huge) << "the stored conclusion was not kept";
    }
  }

  // A stored lesion's comment as every report window with lesion comments shows it: `state`
  // reads whole and holds one lesion under "lesions", whose text under `key` is replaced by 1 MB
  // of text, stored as the newest state as it stands (`seriesID` / `description`). The window
  // opens with `shown()` (the comment as the table shows it) cut at `shownLength` characters
  // (kit::kMaximumShownCommentLength), says so in its one alert and one log line;
  // closed without an edit it writes nothing; after `edit` (of something else) it writes the
  // stored comment back whole; after `editComment` it writes what the user typed. Call with
  // ASSERT_NO_FATAL_FAILURE.
  template <class Store>
  void storedLesionCommentPayload(const Store& store, int seriesID, const QString& description,
                                  const QVariantMap& state, const QString& key,
                                  qsizetype shownLength, const std::function<QString()>& shown,
                                  const std::function<void(const QString&)>& editComment,
                                  const std::function<void()>& edit) {
    QString huge;
    const QString words = QStringLiteral("Firm nodule. ");
    while (huge.size() < 1024 * 1024) huge += words;
    const QString cut = QStringLiteral("lesion 1: \"%1\" longer than %2 characters; cut there")
                            .arg(key)
                            .arg(shownLength);
    QVariantMap stored = state;
    QVariantList lesions = stored.value(QStringLiteral("lesions")).toList();
    ASSERT_EQ(lesions.size(), 1);
    QVariantMap lesion = lesions[0].toMap();
    lesion.insert(key, huge);
    lesions[0] = lesion;
    stored.insert(QStringLiteral("lesions"), lesions);
    ASSERT_TRUE(storeAsItStands(stored, seriesID, description));
    const auto saves = [&] { return store.candidates(study).size(); };
    const auto savedComment = [&] {
      const QVariantMap saved = store.read(store.latest(study), study).value().toMap();
      return saved.value(QStringLiteral("lesions")).toList().value(0).toMap().value(key);
    };
    const qsizetype before = saves();

    n2::ScriptedUserInteraction alerts;
    n2::ScopedUserInteraction scope(&alerts);
    this->logLines.clear();
    open();
    EXPECT_EQ(shown().size(), shownLength);
    EXPECT_TRUE(shown() == huge.left(shownLength)) << "not the stored comment's beginning";
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].messageText, "A saved state of this report was read only in part.");
    EXPECT_TRUE(alerts.alerts[0].informativeText.contains(cut))
        << alerts.alerts[0].informativeText.toStdString();
    EXPECT_EQ(this->logLines.filter(QStringLiteral("longer than %1 characters").arg(shownLength))
                  .filter(key)
                  .size(),
              1)
        << this->logLines.join('\n').toStdString();
    closeWindow();
    EXPECT_EQ(saves(), before) << "closed without an edit, yet saved";

    open();
    edit();
    closeWindow();
    ASSERT_EQ(saves(), before + 1);
    EXPECT_TRUE(savedComment() == QVariant(huge)) << "the stored comment was not kept";

    open();
    editComment(QStringLiteral("Edited."));
    closeWindow();
    ASSERT_EQ(saves(), before + 2);
    EXPECT_EQ(savedComment().toString(), "Edited.");
  }

  // The developer's button "addRandomLesionButton" shows only in debug mode: hidden in a window
  // opened now; with debug mode on, shown in a window opened again, whose action then adds one
  // lesion (`count` counts the window's lesions), which `check` looks at. Debug mode is off
  // again afterwards, whatever failed. Call with ASSERT_NO_FATAL_FAILURE.
  void randomLesionOnlyInDebug(const std::function<qsizetype()>& count,
                               const std::function<void()>& check) {
    open();
    auto* button = controller->window()->template findChild<QPushButton*>("addRandomLesionButton");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    closeWindow();
    n2::N2Debug::setActive(true);
    const std::unique_ptr<void, void (*)(void*)> debugOff(
        this, [](void*) { n2::N2Debug::setActive(false); });
    open();
    button = controller->window()->template findChild<QPushButton*>("addRandomLesionButton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    controller->addRandomLesion();
    ASSERT_EQ(count(), 1);
    check();
  }

  // On a small screen (hosttesting::smallScreen: a 1024 x 768 one less a desktop panel and the
  // window's title bar), in English and in French, the window opened from a viewer there fits the
  // screen, scrolls in neither direction and shows every control whole (cutControls). `shown`, when
  // given, is called with the window open to bring each of its states (a finding of each kind,
  // the longest choices) in turn, and returns false after the last; the window is looked at in
  // each. Call with ASSERT_NO_FATAL_FAILURE.
  void fitsSmallScreen(const std::function<bool(int state)>& shown = {}) {
    QScreen* small = hosttesting::smallScreen();
    ASSERT_NE(small, nullptr) << "the test program has no small screen";
    const QRect room = small->availableGeometry();
    struct LocaleKept {
      QLocale locale;
      ~LocaleKept() { QLocale::setDefault(locale); }
    } kept;
    for (const char* language : {"en_US", "fr_FR"}) {
      SCOPED_TRACE(language);
      QLocale::setDefault(QLocale(QString::fromLatin1(language)));
      viewer->setGeometry(room.adjusted(0, 0, -room.width() / 2, 0));
      // Where the window system puts a new window: on the screen of the pointer.
      controller = new Controller();
      controller->setViewerController(viewer);
      controller->window()->move(room.topLeft());
      controller->showWindow();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
      QMainWindow* window = controller->window();
      auto* area = window->findChild<QScrollArea*>(QStringLiteral("reportContentScrollArea"));
      ASSERT_NE(area, nullptr);
      for (int state = 0; state == 0 || shown; ++state) {
        if (shown && !shown(state)) break;
        SCOPED_TRACE(state);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->screen(), small);
        EXPECT_TRUE(room.contains(window->frameGeometry()))
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
            << "contents " << area->widget()->minimumSizeHint().width() << " wide";
        EXPECT_FALSE(area->verticalScrollBar()->isVisible())
            << "contents " << area->widget()->minimumSizeHint().height() << " high";
        const QStringList cut = cutControls(window);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
      }
      closeWindow();
    }
  }

  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
  QPointer<Controller> controller;
};

}  // namespace reporttesting
