// The report window's life and its saved state in the study: written as an SR when it changed,
// restored when the window opens again, series merged, the latest state chosen by fractional
// content time, bad states refused and kept, and the window closing with the patient's last
// viewer or a change of the unit preference, or not before a refusal of what was typed has been
// seen.

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "EditRefusalBanner.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "foundation/testing/ModalWindows.h"
#include "foundation/testing/ScopedTimeZone.h"
#include "foundation/widgets/WidgetUserInteraction.h"
#include "host/DICOMExport.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/NotificationCenter.h"
#include "host/ViewerController.h"

namespace {

using windowtest::TestWindowController;

const QString kSR = QStringLiteral("Corvia Structured Report SR");

class WindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.reset(windowtest::newDatabase());
    study = windowtest::addStudy(db.get());
    ASSERT_TRUE(study);
    viewer = windowtest::openViewer(study);
    ASSERT_TRUE(viewer);
  }
  void TearDown() override {
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    flush();
    n2::UserDefaults::standard().removeObjectForKey(
        QStringLiteral("TestWindowControllerDefaultConclusion"));
  }
  static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QPointer<TestWindowController> open(ViewerController* v = nullptr) {
    auto* c = new TestWindowController();
    c->setViewerController(v ? v : viewer.data());
    c->showWindow();
    return c;
  }
  void close(QPointer<TestWindowController>& c) {
    c->close();
    flush();
    EXPECT_TRUE(c.isNull()) << "the controller outlives its window";
  }
  QList<DicomImage*> savedImages(int number = 5152, const QString& description = kSR) {
    QList<DicomImage*> images;
    for (DicomSeries* s : windowtest::seriesOf(study, number, description)) images << s->images();
    return images;
  }

  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  windowtest::LogCapture log;
  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
};

TEST_F(WindowStateTest, SavesAChangedStateOnceAndRestoresAnEqualDictionary) {
  QPointer<TestWindowController> c = open();
  EXPECT_TRUE(c->loaded.isEmpty());
  EXPECT_EQ(c->study(), study);
  c->conclusionTextView()->setPlainText(QStringLiteral("No suspicious lesion."));
  c->items = {1,
              2.5,
              QStringLiteral("é\"<&>"),
              true,
              QByteArray("\x00\x01\xff", 3),
              QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0), Qt::UTC),
              QVariantMap{{QStringLiteral("nested"), QVariantList{QStringLiteral("x")}}}};
  const QVariantMap expected = *c->dictionaryRepresentation();
  close(c);

  ASSERT_EQ(windowtest::seriesOf(study, 5152, kSR).size(), 1);
  const QList<DicomImage*> images = savedImages();
  ASSERT_EQ(images.size(), 1);
  const std::optional<QVariant> payload = windowtest::payloadOf(images[0]->completePath());
  ASSERT_TRUE(payload);
  EXPECT_TRUE(n2::PropertyList::equal(*payload, expected));

  c = open();
  ASSERT_EQ(c->loaded.size(), 1);
  EXPECT_TRUE(n2::PropertyList::equal(c->loaded[0], expected));
  EXPECT_EQ(c->conclusionTextView()->toPlainText(), QStringLiteral("No suspicious lesion."));
  close(c);  // unchanged: nothing written
  EXPECT_EQ(savedImages().size(), 1);
  EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(WindowStateTest, UsesThePlugInsSeriesNumberAndDescription) {
  QPointer<TestWindowController> c = open();
  c->srSeriesID = 4242;
  c->srSeriesDescription = QStringLiteral("Prostate SR");
  c->conclusionTextView()->setPlainText(QStringLiteral("x"));
  close(c);
  EXPECT_EQ(savedImages().size(), 0);
  EXPECT_EQ(savedImages(4242, QStringLiteral("Prostate SR")).size(), 1);
}

TEST_F(WindowStateTest, SavesNothingWithoutARepresentationOrAStudy) {
  QPointer<TestWindowController> c = open();
  c->saves = false;
  c->conclusionTextView()->setPlainText(QStringLiteral("changed"));
  close(c);
  EXPECT_EQ(savedImages().size(), 0);

  // A viewer opened from files has no study: nothing is saved, and the log says why.
  QStringList files;
  for (DicomSeries* s : study->series())
    for (DicomImage* i : s->images()) files << i->completePath();
  QString error;
  QPointer<ViewerController> loose = ViewerController::newViewerWithFiles(files, &error);
  ASSERT_TRUE(loose) << error.toStdString();
  loose->show();
  c = open(loose);
  EXPECT_EQ(c->study(), nullptr);
  c->conclusionTextView()->setPlainText(QStringLiteral("changed"));
  ui.alertAnswers = {1};  // told it cannot be saved; the user closes without saving
  close(c);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(savedImages().size(), 0);
  EXPECT_TRUE(log.contains(QStringLiteral("no study"))) << log.lines.join('\n').toStdString();
}

TEST_F(WindowStateTest, MergesMatchingSeriesIntoTheLastAndReadsItsLatestState) {
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_TRUE(windowtest::addSR(study, windowtest::plist({{"conclusion", text}}), 5152, kSR,
                                  /*newSeries=*/true));
  }
  // Look-alikes that must be left alone: another description, and a matching number and
  // description on an image that is not an SR.
  ASSERT_TRUE(windowtest::addSR(study, windowtest::plist({{"conclusion", "other"}}), 5152,
                                QStringLiteral("Another SR"), true));
  DICOMExport exporter;
  exporter.setSourceDicomImage(study->referenceImage());
  exporter.setSeriesNumber(5152);
  exporter.setSeriesDescription(kSR);
  QImage rgb(4, 4, QImage::Format_RGB888);
  rgb.fill(Qt::gray);
  exporter.setPixelData(rgb);
  const QString capture = exporter.writeDCMFile();
  ASSERT_FALSE(capture.isEmpty());
  db->addFilesAtPaths({capture});
  ASSERT_EQ(windowtest::seriesOf(study, 5152, kSR).size(), 4);

  QPointer<TestWindowController> c = open();
  ASSERT_EQ(c->loaded.size(), 1);
  EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QStringLiteral("three"));
  const QList<DicomSeries*> remaining = windowtest::seriesOf(study, 5152, kSR);
  ASSERT_EQ(remaining.size(), 2);  // the merged SR series and the secondary capture
  int srImages = 0;
  for (DicomSeries* s : remaining) {
    if (s->modality() == QLatin1String("SR")) {
      srImages = s->images().size();
      for (DicomImage* i : s->images()) EXPECT_TRUE(i->inDatabaseFolder());
    }
  }
  EXPECT_EQ(srImages, 3);
  EXPECT_EQ(windowtest::seriesOf(study, 5152, QStringLiteral("Another SR")).size(), 1);
  close(c);
}

TEST_F(WindowStateTest, FindingTheLatestStateWritesNothing) {
  for (const char* text : {"one", "two"}) {
    ASSERT_TRUE(windowtest::addSR(study, windowtest::plist({{"conclusion", text}}), 5152, kSR,
                                  /*newSeries=*/true));
  }
  TestWindowController controller;  // no window: the query alone
  DicomImage* latest = controller.latestSavedRepresentationInStudy(study);
  ASSERT_NE(latest, nullptr);
  EXPECT_TRUE(windowtest::seriesOf(study, 5152, kSR).contains(latest->series()));
  EXPECT_EQ(windowtest::seriesOf(study, 5152, kSR).size(), 2);  // not merged
  // The clean-up is its own step, and the same state stays the latest.
  controller.mergeSavedRepresentationsInStudy(study);
  EXPECT_EQ(windowtest::seriesOf(study, 5152, kSR).size(), 1);
  EXPECT_EQ(controller.latestSavedRepresentationInStudy(study), latest);
}

TEST_F(WindowStateTest, LatestStateIsChosenByFractionalTimeThenInstanceNumber) {
  // Complete states, so that closing the window unchanged writes nothing in between.
  auto state = [](const char* text) {
    return windowtest::plist({{"conclusion", text}, {"items", QVariantList{}}});
  };
  auto stamp = [](const char* time, const char* instance) {
    return [=](DcmDataset& ds) {
      ds.putAndInsertString(DCM_ContentDate, "20240305");
      ds.putAndInsertString(DCM_ContentTime, time);
      ds.putAndInsertString(DCM_InstanceNumber, instance);
    };
  };
  // Within one second, written and numbered against their times: neither the import order nor
  // the instance number may decide before the fractions do.
  ASSERT_TRUE(windowtest::addSR(study, state("later"), 5152, kSR, false, stamp("101010.750", "1")));
  ASSERT_TRUE(
      windowtest::addSR(study, state("earlier"), 5152, kSR, false, stamp("101010.250", "2")));
  QPointer<TestWindowController> c = open();
  ASSERT_EQ(c->loaded.size(), 1);
  EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QStringLiteral("later"));
  close(c);

  ASSERT_TRUE(windowtest::addSR(study, state("tie, instance 3"), 5152, kSR, false,
                                stamp("101011.500", "3")));
  ASSERT_TRUE(windowtest::addSR(study, state("tie, instance 2"), 5152, kSR, false,
                                stamp("101011.500", "2")));
  c = open();
  ASSERT_EQ(c->loaded.size(), 1);
  EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QStringLiteral("tie, instance 3"));
  close(c);
}

// The process's time zone for a scope (TZ, which the C library and Qt read again).
using n2::testing::ScopedTimeZone;

TEST_F(WindowStateTest, StatesAreOrderedByTheirMomentInEveryTimeZone) {
  // Each state saved at a moment, with the offset from UTC its file gives (none: local time, as
  // files written before the offset was written), in the order of the saves (instance numbers
  // 1, 2, ...); the window opened in `zone`.
  struct Saved {
    const char* conclusion;
    QDateTime moment;
    std::optional<int> offset;  // seconds east of UTC
  };
  struct Case {
    const char* name;
    const char* zone;
    QList<Saved> saved;
    const char* shown;
  };
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const auto ago = [now](int minutes) {
    return QDateTime::fromMSecsSinceEpoch(now - qint64(minutes) * 60000, QTimeZone::utc());
  };
  const auto at = [](const char* isoUtc) { return QDateTime::fromString(isoUtc, Qt::ISODate); };
  constexpr int kHour = 3600;
  const Case cases[] = {
      // The autumn change: 01:50 EDT, then 20 minutes later 01:10 EST.
      {"saved again after the clocks went back",
       "America/New_York",
       {{"before the change", at("2024-11-03T05:50:00Z"), -4 * kHour},
        {"after the change", at("2024-11-03T06:10:00Z"), -5 * kHour}},
       "after the change"},
      // Ten minutes ago at UTC-5 is later than an hour ago at UTC, wherever the window is.
      {"saved in two zones",
       "Europe/Berlin",
       {{"an hour ago at UTC", ago(60), 0}, {"ten minutes ago at UTC-5", ago(10), -5 * kHour}},
       "ten minutes ago at UTC-5"},
      {"saved in two zones, the later one first",
       "Europe/Berlin",
       {{"ten minutes ago at UTC-5", ago(10), -5 * kHour}, {"an hour ago at UTC", ago(60), 0}},
       "ten minutes ago at UTC-5"},
      // A minute ago at UTC+2 is not later than now (and is no state to pass over).
      {"saved a minute ago two zones east",
       "UTC",
       {{"two hours ago", ago(120), 0}, {"a minute ago at UTC+2", ago(1), 2 * kHour}},
       "a minute ago at UTC+2"},
      // The autumn change in Paris, each save at its own offset: 02:50 summer time, then 20
      // minutes later 02:10 winter time.
      {"saved in Paris as the clocks went back",
       "Europe/Paris",
       {{"before the change", at("2024-10-27T00:50:00Z"), 2 * kHour},
        {"after the change", at("2024-10-27T01:10:00Z"), kHour}},
       "after the change"},
      // A file without an offset is read in local time, as before.
      {"a state without an offset",
       "Asia/Tokyo",
       {{"five minutes ago, local time", ago(5), std::nullopt},
        {"thirty minutes ago at UTC", ago(30), 0}},
       "five minutes ago, local time"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    const ScopedTimeZone zone(test.zone);
    ui.alerts.clear();
    for (const Saved& saved : test.saved) {
      const QByteArray payload =
          windowtest::plist({{"conclusion", saved.conclusion}, {"items", QVariantList{}}});
      ASSERT_TRUE(windowtest::addSR(study, payload, 5152, kSR, false, [&](DcmDataset& ds) {
        const QDateTime wall = saved.offset ? saved.moment.toTimeZone(QTimeZone(*saved.offset))
                                            : saved.moment.toLocalTime();
        ds.putAndInsertString(DCM_ContentDate, wall.toString("yyyyMMdd").toLatin1().constData());
        ds.putAndInsertString(DCM_ContentTime, wall.toString("HHmmss.zzz").toLatin1().constData());
        ds.findAndDeleteElement(DCM_TimezoneOffsetFromUTC);
        if (saved.offset) {
          const int minutes = std::abs(*saved.offset) / 60;
          ds.putAndInsertString(DCM_TimezoneOffsetFromUTC,
                                QString::asprintf("%c%02d%02d", *saved.offset < 0 ? '-' : '+',
                                                  minutes / 60, minutes % 60)
                                    .toLatin1()
                                    .constData());
        }
      }));
    }
    QPointer<TestWindowController> c = open();
    ASSERT_EQ(c->loaded.size(), 1);
    EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QString::fromUtf8(test.shown));
    EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front().informativeText.toStdString();
    close(c);
  }
}

// A state whose moment is uncertain (an offset from UTC that is not one, a date and time that
// name no moment, a local time the clocks went through twice) never comes silently before one of
// known moment: it comes after them, by instance number, or by instance number among those of
// the repeated hour, and the alert names it with why. A local time the clocks skipped is a moment
// after the gap.
TEST_F(WindowStateTest, StatesOfUncertainMomentComeByNumberAndAreTold) {
  struct Saved {
    const char* conclusion;
    const char *date, *time;  // as written; a time nullptr is none
    const char* offset;       // as written; nullptr for none
  };
  struct Case {
    const char* name;
    QList<Saved> saved;  // in the order of the saves (instance numbers 1, 2, ...)
    const char* shown;
    QStringList told;  // texts of the alert; none: no alert
  };
  const auto unreadable = [](const char* form) {
    return Case{
        form,
        {{"sound", "20240305", "101010", "+0100"}, {"not placed", "20240305", "111010", form}},
        "sound",
        {QStringLiteral("\u201c%1\u201d, is not one").arg(QString::fromLatin1(form))}};
  };
  const Case cases[] = {
      {"the autumn change without an offset",
       {{"first", "20241027", "025000", nullptr}, {"second", "20241027", "021000", nullptr}},
       "second",
       {QStringLiteral("in the hour the clocks went back")}},
      {"a local time the spring change skipped",
       {{"at 01:20 UTC", "20240331", "012000", "+0000"},
        {"in the gap", "20240331", "023000", nullptr}},
       "in the gap",
       {}},
      unreadable("+05:30"),
      unreadable("-03:30"),
      unreadable("+2400"),
      unreadable("0100"),
      unreadable("+0160"),
      unreadable("+0100\\+0200"),
      // Saved later (a greater number), yet no moment: never ordered by another date or midnight.
      {"a day that does not exist",
       {{"sound", "20240305", "101010", "+0100"}, {"not a day", "21000229", "101010", "+0100"}},
       "sound",
       {QStringLiteral("Content Date \u201c21000229\u201d, Content Time \u201c101010\u201d, "
                       "name no moment")}},
      {"a date without a time",
       {{"sound", "20240305", "101010", "+0100"}, {"no time", "20240306", nullptr, "+0100"}},
       "sound",
       {QStringLiteral("Content Time \u201c\u201d")}},
      {"a time out of range",
       {{"sound", "20240305", "101010", "+0100"}, {"minute 61", "20240306", "1061", "+0100"}},
       "sound",
       {QStringLiteral("Content Time \u201c1061\u201d")}},
      {"two of unknown moment",
       {{"first", "20240305", "111010", "+05:30"}, {"second", "20240305", "101010", "0100"}},
       "second",
       {QStringLiteral("\u201c+05:30\u201d"), QStringLiteral("\u201c0100\u201d")}},
      {"an empty offset is none: local time",
       {{"sound", "20240305", "101010", "+0100"}, {"local time", "20240305", "111010", ""}},
       "local time",
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    const ScopedTimeZone zone("Europe/Paris");
    ui.alerts.clear();
    log.lines.clear();
    for (const Saved& saved : test.saved) {
      const QByteArray payload =
          windowtest::plist({{"conclusion", saved.conclusion}, {"items", QVariantList{}}});
      ASSERT_TRUE(windowtest::addSR(study, payload, 5152, kSR, false, [&](DcmDataset& ds) {
        ds.putAndInsertString(DCM_ContentDate, saved.date);
        ds.findAndDeleteElement(DCM_ContentTime);
        if (saved.time) ds.putAndInsertString(DCM_ContentTime, saved.time);
        ds.findAndDeleteElement(DCM_TimezoneOffsetFromUTC);
        if (saved.offset) ds.putAndInsertString(DCM_TimezoneOffsetFromUTC, saved.offset);
      }));
    }
    QPointer<TestWindowController> c = open();
    ASSERT_EQ(c->loaded.size(), 1);
    EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QString::fromUtf8(test.shown));
    if (test.told.isEmpty()) {
      EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front().informativeText.toStdString();
    } else {
      ASSERT_EQ(ui.alerts.size(), 1u);
      EXPECT_EQ(ui.alerts[0].messageText,
                QStringLiteral("The moment of a saved state of this report is not certain."));
      for (const QString& text : test.told) {
        EXPECT_TRUE(ui.alerts[0].informativeText.contains(text))
            << ui.alerts[0].informativeText.toStdString();
      }
      EXPECT_TRUE(log.contains(QStringLiteral("its moment is unknown")) ||
                  log.contains(QStringLiteral("went through twice")))
          << log.lines.join('\n').toStdString();
    }
    close(c);
  }
}

TEST_F(WindowStateTest, TwoStatesOfOneMomentAndNumberShowTheSameOneAndAreTold) {
  const auto tied = [](DcmDataset& ds) {
    ds.putAndInsertString(DCM_ContentDate, "20240305");
    ds.putAndInsertString(DCM_ContentTime, "101010.500");
    ds.putAndInsertString(DCM_TimezoneOffsetFromUTC, "+0100");
    ds.putAndInsertString(DCM_InstanceNumber, "7");
  };
  DicomImage* first = windowtest::addSR(
      study, windowtest::plist({{"conclusion", "first"}, {"items", QVariantList{}}}), 5152, kSR,
      false, tied);
  DicomImage* second = windowtest::addSR(
      study, windowtest::plist({{"conclusion", "second"}, {"items", QVariantList{}}}), 5152, kSR,
      false, tied);
  ASSERT_TRUE(first && second);
  // Not the order the database lists them in: the one whose UID is the greater.
  const QString expected = first->sopInstanceUID() > second->sopInstanceUID() ? "first" : "second";
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    ui.alerts.clear();
    QPointer<TestWindowController> c = open();
    ASSERT_EQ(c->loaded.size(), 1);
    EXPECT_EQ(c->loaded[0].value("conclusion").toString(), expected);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText,
              QStringLiteral("Two saved states of this report bear the same date."));
    EXPECT_TRUE(
        ui.alerts[0].informativeText.contains(QStringLiteral("Another state bears the same date")))
        << ui.alerts[0].informativeText.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("bear the same date and instance number")))
        << log.lines.join('\n').toStdString();
    close(c);
    // Listed the other way round, the same state is shown.
    DicomSeries* series = windowtest::seriesOf(study, 5152, kSR).value(0);
    ASSERT_TRUE(series);
    QList<DicomImage*> images = series->images();
    std::reverse(images.begin(), images.end());
    series->removeAllImages();
    for (DicomImage* image : images) series->addImage(image);
  }
}

TEST_F(WindowStateTest, ABadSavedStateLoadsNothingAndIsNotReplacedUnlessChanged) {
  n2::UserDefaults::standard().setValue(QStringLiteral("TestWindowControllerDefaultConclusion"),
                                        QStringLiteral("Default conclusion"));
  struct Case {
    const char* name;
    QByteArray payload;
  } cases[] = {
      {"not a property list", QByteArray("this is not XML \x01\x02")},
      {"entity expansion", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a "
                                      "\"aaaa\">]><plist version=\"1.0\"><dict><key>conclusion"
                                      "</key><string>&a;</string></dict></plist>")},
      {"not a dictionary", *n2::PropertyList::toXml(QVariantList{QStringLiteral("x")})},
      {"wrong value type", windowtest::plist({{"conclusion", 12}})},
  };
  for (const Case& bad : cases) {
    SCOPED_TRACE(bad.name);
    TearDown();
    SetUp();
    n2::UserDefaults::standard().setValue(QStringLiteral("TestWindowControllerDefaultConclusion"),
                                          QStringLiteral("Default conclusion"));
    ASSERT_TRUE(windowtest::addSR(study, bad.payload, 5152, kSR, false));
    log.lines.clear();
    QPointer<TestWindowController> c = open();
    EXPECT_TRUE(c->loaded.isEmpty());
    EXPECT_EQ(c->conclusionTextView()->toPlainText(), QStringLiteral("Default conclusion"));
    EXPECT_TRUE(log.contains(QStringLiteral("not loaded"))) << log.lines.join('\n').toStdString();
    close(c);
    EXPECT_EQ(savedImages().size(), 1) << "the unreadable state was overwritten";

    // Once the user changes something, the new state is saved and becomes the latest.
    c = open();
    c->conclusionTextView()->setPlainText(QStringLiteral("Rewritten"));
    close(c);
    EXPECT_EQ(savedImages().size(), 2);
    c = open();
    ASSERT_EQ(c->loaded.size(), 1);
    EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QStringLiteral("Rewritten"));
    close(c);
  }
}

TEST_F(WindowStateTest, AFailedWriteIsToldAndTheWindowStaysOpenUnlessClosedWithoutSaving) {
  // The database's folder for new files is taken by a file: the SR cannot be written.
  const QString added = QDir(db->dataDirPath()).filePath(QStringLiteral("ADDED"));
  QDir(added).removeRecursively();
  QFile blocker(added);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  QPointer<TestWindowController> c = open();
  c->conclusionTextView()->setPlainText(QStringLiteral("Findings that must not vanish"));
  ui.alertAnswers = {0};  // keep open
  c->close();
  flush();
  ASSERT_FALSE(c.isNull()) << "the window closed with the user's work unsaved";
  EXPECT_TRUE(c->window()->isVisible());
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].messageText,
            QStringLiteral("The report could not be saved in the study."));
  EXPECT_TRUE(log.contains(QStringLiteral("was not saved in the study")))
      << log.lines.join('\n').toStdString();

  // The cause is removed: the next close saves and closes.
  ASSERT_TRUE(QFile::remove(added));
  close(c);
  EXPECT_EQ(savedImages().size(), 1);
  EXPECT_EQ(ui.alerts.size(), 1u);

  // Failing again, the user may still close without saving.
  QDir(added).removeRecursively();
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  c = open();
  c->conclusionTextView()->setPlainText(QStringLiteral("Given up"));
  ui.alertAnswers = {1};
  close(c);
  EXPECT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(savedImages().size(), 1);
}

// The program ending by a termination signal stores the state at once, whatever alert or panel is
// up, and asks nothing; the close that follows writes nothing more. A store that fails then is
// only logged; the close tells it, and Escape on its question (a real key press) keeps the window
// open with the user's work, never "Close Without Saving".
TEST_F(WindowStateTest, TheProgramsEndStoresTheStateAtOnceAndEscapeKeepsAnUnsavedWindowOpen) {
  const auto programEnds = [] {
    NotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(CorviaWillTerminateNotification));
  };
  QPointer<TestWindowController> c = open();
  programEnds();
  EXPECT_TRUE(savedImages().isEmpty()) << "stored without an edit";
  c->conclusionTextView()->setPlainText(QStringLiteral("Typed before the logout"));
  qsizetype storedWhileAsked = -1;
  ui.onQuestion = [&] {
    programEnds();
    storedWhileAsked = savedImages().size();
  };
  n2::Alert up;
  up.messageText = QStringLiteral("The disk is full.");
  n2::userInteraction().runAlert(up);
  ui.onQuestion = nullptr;
  EXPECT_EQ(storedWhileAsked, 1);
  close(c);
  EXPECT_EQ(savedImages().size(), 1);
  EXPECT_EQ(ui.alerts.size(), 1u);

  // The database's folder for new files is taken by a file: the state cannot be stored.
  const QString added = QDir(db->dataDirPath()).filePath(QStringLiteral("ADDED"));
  QDir(added).removeRecursively();
  QFile blocker(added);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  c = open();
  c->conclusionTextView()->setPlainText(QStringLiteral("Findings that must not vanish"));
  programEnds();
  EXPECT_EQ(ui.alerts.size(), 1u) << "asked at the signal";
  EXPECT_TRUE(log.contains(QStringLiteral("storeStateBeforeTheEnd")))
      << log.lines.join('\n').toStdString();

  n2::WidgetUserInteraction widgets;
  n2::ScopedUserInteraction scopedWidgets(&widgets);
  QStringList buttons;
  bool ignored = false;
  n2::testing::whenModal([&](QWidget* alert) {
    for (const QAbstractButton* b : alert->findChildren<QAbstractButton*>()) buttons << b->text();
    QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
    ignored = alert->isVisible();
    if (ignored) alert->findChildren<QAbstractButton*>().first()->click();
  });
  c->close();
  flush();
  ASSERT_FALSE(c.isNull()) << "Escape closed the window without saving";
  EXPECT_TRUE(c->window()->isVisible());
  EXPECT_FALSE(ignored) << "Escape found no button to answer";
  EXPECT_TRUE(buttons.contains(QStringLiteral("Close Without Saving")));
  ASSERT_TRUE(QFile::remove(added));
  close(c);
  ASSERT_EQ(savedImages().size(), 2);
}

TEST_F(WindowStateTest, NoRefusedStateHidesAnOlderGoodOne) {
  // Complete states, so that closing the window unchanged writes nothing.
  auto state = [](const char* text) {
    return windowtest::plist({{"conclusion", text}, {"items", QVariantList{}}});
  };
  auto dated = [](const char* date, const char* time, std::function<void(DcmDataset&)> more = {}) {
    return [=](DcmDataset& ds) {
      ds.putAndInsertString(DCM_ContentDate, date);
      ds.putAndInsertString(DCM_ContentTime, time);
      if (more) more(ds);
    };
  };
  const QByteArray big = state(QByteArray(4096, 'x').constData());  // above the bound set below
  struct Case {
    const char* name;
    QByteArray payload;
    std::function<void(DcmDataset&)> edit;
  } cases[] = {
      {"damaged payload", QByteArray("<plist><dict><key>conclusion"), dated("20240306", "090000")},
      {"dated in the future", state("from a workstation whose clock is ahead"),
       dated("20991231", "235959")},
      // Named another patient after it was imported (the import sets such files aside).
      {"another patient", state("another patient's findings"), dated("20240306", "090000")},
      {"larger than the bound", big, dated("20240306", "090000")},
  };
  for (const Case& bad : cases) {
    SCOPED_TRACE(bad.name);
    TearDown();
    SetUp();
    ui.alerts.clear();
    ASSERT_TRUE(
        windowtest::addSR(study, state("good"), 5152, kSR, false, dated("20240305", "101010")));
    DicomImage* added = windowtest::addSR(study, bad.payload, 5152, kSR, false, bad.edit);
    ASSERT_TRUE(added);
    if (std::string(bad.name) == "another patient") {
      DcmFileFormat file;
      const QByteArray path = QFile::encodeName(added->completePathResolved());
      ASSERT_TRUE(file.loadFile(path.constData()).good());
      file.getDataset()->putAndInsertString(DCM_PatientName, "Roe^Richard");
      file.getDataset()->putAndInsertString(DCM_PatientID, "P-002");
      ASSERT_TRUE(file.saveFile(path.constData()).good());
    }
    auto* raw = new TestWindowController();
    raw->maximumStateBytes = 2048;
    raw->setViewerController(viewer.data());
    raw->showWindow();
    QPointer<TestWindowController> c = raw;
    ASSERT_EQ(c->loaded.size(), 1);
    EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QStringLiteral("good"));
    const bool refused = std::string(bad.name) != "dated in the future";
    ASSERT_EQ(ui.alerts.size(), 1u);
    const QString text = ui.alerts[0].informativeText;
    EXPECT_TRUE(text.contains(QStringLiteral("Shown: the state saved on"))) << text.toStdString();
    if (refused) {
      // Which state was refused and why, and which one is shown.
      EXPECT_TRUE(text.contains(QStringLiteral("Saved on ")) && text.contains("not read ("))
          << text.toStdString();
    } else {
      // Not shown, yet told and offered (the user keeps the older one here).
      EXPECT_TRUE(text.contains(QStringLiteral("later than now, reads whole")))
          << text.toStdString();
      EXPECT_EQ(ui.alerts[0].buttons.size(), 2);
    }
    close(c);
    EXPECT_EQ(savedImages().size(), 2) << "unchanged: nothing written";

    // The user's next save wins over the future-dated one too.
    c = open();
    EXPECT_EQ(c->conclusionTextView()->toPlainText(), QStringLiteral("good"));
    c->conclusionTextView()->setPlainText(QStringLiteral("today's edit"));
    close(c);
    c = open();
    ASSERT_EQ(c->loaded.size(), 1);
    EXPECT_EQ(c->loaded[0].value("conclusion").toString(), QStringLiteral("today's edit"));
    close(c);
  }
}

TEST_F(WindowStateTest, OpeningAndClosingWithoutAnEditWritesNothing) {
  // A study merely looked at gets no SR, with or without a default conclusion; the first edit
  // is saved.
  for (const bool withDefault : {false, true}) {
    SCOPED_TRACE(withDefault ? "with a default conclusion" : "without a default conclusion");
    TearDown();
    SetUp();
    if (withDefault)
      n2::UserDefaults::standard().setValue(QStringLiteral("TestWindowControllerDefaultConclusion"),
                                            QStringLiteral("Normal."));
    QPointer<TestWindowController> c = open();
    EXPECT_TRUE(c->loaded.isEmpty());
    close(c);
    EXPECT_EQ(savedImages().size(), 0);
    EXPECT_TRUE(ui.alerts.empty());

    c = open();
    c->items = {QStringLiteral("a finding")};
    close(c);
    EXPECT_EQ(savedImages().size(), 1);
  }
}

TEST_F(WindowStateTest, ANewestStateReadInPartIsToldAndAnOlderWholeOneIsOffered) {
  auto dated = [](const char* date, const char* time) {
    return [=](DcmDataset& ds) {
      ds.putAndInsertString(DCM_ContentDate, date);
      ds.putAndInsertString(DCM_ContentTime, time);
    };
  };
  auto state = [](const char* conclusion, QStringList unread = {}) {
    QVariantMap s{{"conclusion", conclusion}, {"items", QVariantList{}}};
    if (!unread.isEmpty()) s.insert("unread", unread);
    return windowtest::plist(s);
  };
  const QString missing = QStringLiteral("lesion 1: \"scoreT2\" missing");
  struct Case {
    const char* name;
    QList<QByteArray> oldestFirst;  // saved a day apart
    int answer;
    const char* shown;
    int buttons;
    int resets;
  } cases[] = {
      {"kept in part", {state("older, whole"), state("newer", {missing})}, 0, "newer", 2, 0},
      {"older taken", {state("older, whole"), state("newer", {missing})}, 1, "older, whole", 2, 1},
      {"no older state", {state("newer", {missing})}, 0, "newer", 1, 0},
      // An older state read in part too is not offered.
      {"older in part too",
       {state("older", {missing}), state("newer", {missing})},
       0,
       "newer",
       1,
       0},
      // The newest refused, the next read in part, the oldest whole: one alert tells both.
      {"refused, then in part",
       {state("oldest, whole"), state("middle", {missing}),
        QByteArray("<plist><dict><key>conclusion")},
       1,
       "oldest, whole",
       2,
       1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    ui.alerts.clear();
    ui.alertAnswers = {test.answer};
    int day = 1;
    for (const QByteArray& payload : test.oldestFirst) {
      const QByteArray date =
          QStringLiteral("202403%1").arg(day++, 2, 10, QLatin1Char('0')).toLatin1();
      ASSERT_TRUE(
          windowtest::addSR(study, payload, 5152, kSR, false, dated(date.constData(), "101010")));
    }
    const int saved = int(test.oldestFirst.size());
    QPointer<TestWindowController> c = open();
    EXPECT_EQ(c->conclusionTextView()->toPlainText(), QString::fromUtf8(test.shown));
    EXPECT_EQ(c->resets, test.resets);
    ASSERT_EQ(ui.alerts.size(), 1u);
    const n2::Alert& alert = ui.alerts[0];
    EXPECT_EQ(alert.messageText,
              QStringLiteral("A saved state of this report was read only in part."));
    EXPECT_TRUE(alert.informativeText.contains(missing)) << alert.informativeText.toStdString();
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("Shown: the state saved on")));
    EXPECT_EQ(alert.buttons.size(), test.buttons);
    EXPECT_EQ(alert.informativeText.contains(QStringLiteral("reads whole")), test.buttons == 2);
    if (std::string(test.name) == "refused, then in part") {
      EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("not read (")))
          << alert.informativeText.toStdString();
    }
    close(c);
    EXPECT_EQ(savedImages().size(), saved) << "unchanged: nothing written";

    // An edit is saved, and becomes the state read whole next time.
    ui.alertAnswers = {test.answer};
    c = open();
    c->items = {QStringLiteral("edited")};
    close(c);
    EXPECT_EQ(savedImages().size(), saved + 1);
    ui.alerts.clear();
    c = open();
    EXPECT_EQ(c->items, QVariantList{QStringLiteral("edited")});
    EXPECT_TRUE(ui.alerts.empty());
    close(c);
  }
}

TEST_F(WindowStateTest, StatesPassedOverAreNamedAndOneDatedLaterThanNowIsOffered) {
  auto state = [](const char* conclusion, QStringList unread = {}) {
    QVariantMap s{{"conclusion", conclusion}, {"items", QVariantList{}}};
    if (!unread.isEmpty()) s.insert("unread", unread);
    return windowtest::plist(s);
  };
  const QByteArray damaged("<plist><dict><key>conclusion");
  const QString missing = QStringLiteral("lesion 1: \"scoreT2\" missing");
  struct Saved {
    QByteArray payload;
    const char* date;  // content date, at 10:10:10
  };
  struct Case {
    const char* name;
    QList<Saved> saved;
    int answer;
    const char* shown;
    const char* title;
    QStringList buttons;
    QStringList told;  // each once
    int reads;         // states read to be offered (restoreRepresentation), each once
  } cases[] = {
      // Between the state shown and the older one offered: each is named.
      {"a refused state between",
       {{state("oldest, whole"), "20240301"},
        {damaged, "20240302"},
        {state("newest", {missing}), "20240303"}},
       1,
       "oldest, whole",
       "A saved state of this report was read only in part.",
       {"Show the State Read in Part", "Show the Older State"},
       {"not read (", "reads whole"},
       1},
      {"a second state read in part between",
       {{state("oldest, whole"), "20240301"},
        {state("middle", {missing}), "20240302"},
        {state("newest", {missing}), "20240303"}},
       0,
       "newest",
       "A saved state of this report was read only in part.",
       {"Show the State Read in Part", "Show the Older State"},
       {"read in part, not offered.", "reads whole"},
       2},
      // Dated later than now: told, logged and offered.
      {"a later-dated state kept",
       {{state("today"), "20240301"}, {state("from a clock ahead"), "20991231"}},
       0,
       "today",
       "A saved state of this report is dated later than now.",
       {"Keep the State Shown", "Show the Later-Dated State"},
       {"later than now, reads whole"},
       1},
      {"a later-dated state taken",
       {{state("today"), "20240301"}, {state("from a clock ahead"), "20991231"}},
       1,
       "from a clock ahead",
       "A saved state of this report is dated later than now.",
       {"Keep the State Shown", "Show the Later-Dated State"},
       {"later than now, reads whole"},
       1},
      {"read in part, with an older and a later-dated one",
       {{state("oldest, whole"), "20240301"},
        {state("newest", {missing}), "20240303"},
        {state("from a clock ahead"), "20991231"}},
       2,
       "from a clock ahead",
       "A saved state of this report was read only in part.",
       {"Show the State Read in Part", "Show the Older State", "Show the Later-Dated State"},
       {"An older state", "later than now, reads whole"},
       2},
      {"a later-dated state that cannot be read",
       {{state("today"), "20240301"}, {damaged, "20991231"}},
       0,
       "today",
       "A saved state of this report is dated later than now.",
       {"OK"},
       {"not read ("},
       0},
      {"a later-dated state read in part",
       {{state("today"), "20240301"}, {state("ahead", {missing}), "20991231"}},
       0,
       "today",
       "A saved state of this report is dated later than now.",
       {"OK"},
       {"read in part, not offered."},
       1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    ui.alerts.clear();
    log.lines.clear();
    ui.alertAnswers = {test.answer};
    for (const Saved& saved : test.saved) {
      ASSERT_TRUE(windowtest::addSR(study, saved.payload, 5152, kSR, false, [&](DcmDataset& ds) {
        ds.putAndInsertString(DCM_ContentDate, saved.date);
        ds.putAndInsertString(DCM_ContentTime, "101010");
      }));
    }
    QPointer<TestWindowController> c = open();
    EXPECT_EQ(c->conclusionTextView()->toPlainText(), QString::fromUtf8(test.shown));
    // The state shown, then the one taken, shown from the one reading that offered it.
    EXPECT_EQ(c->loaded.size(), test.answer == 0 ? 1 : 2);
    EXPECT_EQ(c->restores, test.reads);
    ASSERT_EQ(ui.alerts.size(), 1u);
    const n2::Alert& alert = ui.alerts[0];
    EXPECT_EQ(alert.messageText, QString::fromUtf8(test.title));
    EXPECT_EQ(alert.buttons, test.buttons);
    for (const QString& what : test.told)
      EXPECT_EQ(alert.informativeText.count(what), 1) << what.toStdString() << "\n"
                                                      << alert.informativeText.toStdString();
    EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("Shown: the state saved on")));
    const bool offersLater = test.buttons.contains(QStringLiteral("Show the Later-Dated State"));
    EXPECT_EQ(log.contains(QStringLiteral("later than now; the older one")), offersLater)
        << log.lines.join('\n').toStdString();
    close(c);
    EXPECT_EQ(savedImages().size(), test.saved.size()) << "unchanged: nothing written";
  }
}

TEST_F(WindowStateTest, AWindowClosedBeforeItsStateWasChosenWritesNothing) {
  // The newest state read in part, an older one whole: the user is asked which to show. A close
  // while the question is up (the window itself, the patient's last viewer, a quit that closes
  // every window, which the alert answers with its escape button) leaves the study as it was.
  const QByteArray older = windowtest::plist({{"conclusion", "older"}, {"items", QVariantList{}}});
  const QByteArray newer = windowtest::plist(
      {{"conclusion", "newer"}, {"items", QVariantList{}}, {"unread", QStringList{"a score"}}});
  struct Case {
    const char* name;
    std::function<void(TestWindowController*)> whileAsked;
  } cases[] = {
      {"the window closed", [](TestWindowController* c) { c->close(); }},
      {"the last viewer closed", [this](TestWindowController*) { viewer->close(); }},
      {"a quit", [](TestWindowController*) { QApplication::closeAllWindows(); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(windowtest::addSR(study, older, 5152, kSR, false));
    ASSERT_TRUE(windowtest::addSR(study, newer, 5152, kSR, false));
    auto* c = new TestWindowController();
    QPointer<TestWindowController> controller = c;
    ui.alerts.clear();
    ui.alertAnswers = {1};
    ui.onQuestion = [&] { test.whileAsked(c); };
    c->setViewerController(viewer.data());
    c->showWindow();
    ui.onQuestion = {};
    flush();
    EXPECT_EQ(ui.alerts.size(), 1u);
    EXPECT_TRUE(controller.isNull()) << "the window outlives its close";
    EXPECT_EQ(savedImages().size(), 2) << "closed before a state was chosen, yet saved";
    delete controller.data();
  }
}

TEST_F(WindowStateTest, AChangeOfTheUnitPreferenceClosesAndSaves) {
  QPointer<TestWindowController> c = open();
  c->conclusionTextView()->setPlainText(QStringLiteral("12 mm lesion"));
  n2::UserDefaults::standard().setValue(QStringLiteral("ROIPreferMM"),
                                        !n2::UserDefaults::standard().boolForKey("ROIPreferMM"));
  flush();
  EXPECT_TRUE(c.isNull());
  EXPECT_EQ(savedImages().size(), 1);
}

TEST_F(WindowStateTest, ClosingTheLastViewerOfThePatientClosesAndSaves) {
  QPointer<ViewerController> second = windowtest::openViewer(study);
  windowtest::StudySpec otherSpec;
  otherSpec.patientName = QStringLiteral("Roe^Richard");
  otherSpec.patientID = QStringLiteral("P-002");
  otherSpec.birthDate = QString();
  otherSpec.images = 1;
  DicomStudy* otherPatient = windowtest::addStudy(db.get(), otherSpec);
  QPointer<ViewerController> other = windowtest::openViewer(otherPatient);
  ASSERT_TRUE(second && other);

  QPointer<TestWindowController> c = open();
  c->conclusionTextView()->setPlainText(QStringLiteral("changed"));
  viewer->close();
  flush();
  EXPECT_FALSE(c.isNull()) << "another viewer still shows the patient";
  second->close();
  flush();
  EXPECT_TRUE(c.isNull());
  EXPECT_EQ(savedImages().size(), 1);
  EXPECT_FALSE(other.isNull());
}

// A field of `c`'s window that refuses what it reads when it is left, as the size fields do: "61"
// typed in it and `elsewhere` shown and activated, which takes the focus away.
fwtest::EditRefusalBanner* typeARefusedSize(TestWindowController* c, const QString& why,
                                            QWidget& elsewhere) {
  QWidget* contents = c->diagram->parentWidget();
  auto* field = new QLineEdit(contents);
  contents->layout()->addWidget(field);
  auto* banner = new fwtest::EditRefusalBanner(field, QStringLiteral("Dismiss"));
  QObject::connect(field, &QLineEdit::editingFinished, banner, [field, banner, why] {
    if (!field->isModified()) return;
    field->setModified(false);
    if (field->text() != QStringLiteral("61")) return;
    field->setText(QStringLiteral("3.5"));  // the size kept
    banner->tell(why);
  });
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("61"));
  elsewhere.show();
  elsewhere.activateWindow();
  return banner;
}

// The user types into a field of the report and goes to another window (a viewer, another
// patient's Plugins menu): the field reads the typing as its focus leaves, and refuses it, in a
// window no longer in front. The window does not go before the user has seen why: its close (the
// switch to another report, the quit) brings it to the front instead, the reason in it, and the
// next close goes; a user who came back to the window has seen it, and the window closes at once.
TEST_F(WindowStateTest, ARefusalToldWhileTheUserWasAtAnotherWindowKeepsTheWindowUntilSeen) {
  const QString why = QStringLiteral("Not taken: no liver holds a size of 61 cm.");
  for (const bool cameBack : {false, true}) {
    SCOPED_TRACE(cameBack ? "the user came back to the window first" : "closed twice");
    QPointer<TestWindowController> c = open();
    QMainWindow* w = c->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QWidget elsewhere;
    auto* banner = typeARefusedSize(c, why, elsewhere);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_EQ(banner->text(), why) << "not read as the focus left";
    if (cameBack) {
      w->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    } else {
      c->close();
      flush();
      ASSERT_FALSE(c.isNull()) << "gone before the refusal was seen";
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(banner->text(), why);
      EXPECT_TRUE(log.contains(QStringLiteral("kept open to show what was refused")));
    }
    close(c);
  }
}

// The same refusal while the window is minimised: the close (the switch to another report, the
// quit) brings the window back on the screen, the reason in it, rather than raising a window
// nobody sees; the refusal counts as seen once the window is shown, and the next close goes.
TEST_F(WindowStateTest, ARefusalToldWhileTheWindowWasMinimisedBringsItBackBeforeItGoes) {
  const QString why = QStringLiteral("Not taken: no breast holds a size of 61 cm.");
  QPointer<TestWindowController> c = open();
  QMainWindow* w = c->window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QWidget elsewhere;
  auto* banner = typeARefusedSize(c, why, elsewhere);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  ASSERT_EQ(banner->text(), why) << "not read as the focus left";
  w->showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->isMinimized(); }));

  c->close();
  flush();
  ASSERT_FALSE(c.isNull()) << "gone before the refusal was seen";
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(banner->text(), why);
  EXPECT_TRUE(log.contains(QStringLiteral("kept open to show what was refused")));
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  close(c);
}

// A report that fails once its window is gone (closed, or switched to another patient) names
// itself in its alert: no window on the screen says which report it was any more.
TEST_F(WindowStateTest, AReportThatFailsAfterItsWindowWentIsNamedInItsAlert) {
  QTemporaryDir out;
  reporttest::TestReport report;
  report.directoryName = QStringLiteral("WindowGone");
  report.setLanguage(QStringLiteral("en_US"));
  report.setDicomStudy(study);
  report.shipTemplate(QStringLiteral("<html><body><p>Findings</p></body></html>"));
  auto window = std::make_unique<QWidget>();
  window->show();
  report.setSheetWindow(window.get());
  ui.savePanelAnswers << out.filePath(QStringLiteral("removed/report.pdf"));
  report.setOutputType(fwtest::ReportOutputTypePDF);
  report.createReport();
  window.reset();
  ASSERT_TRUE(reporttest::waitUntil([&] {
    return report.outputType() == fwtest::ReportOutputTypeNone && !report.hasOutputInProgress();
  }));
  ASSERT_EQ(ui.alerts.size(), 1u);
  const QString named =
      QStringLiteral("The report \u201C%1 \u2013 PDF Report\u201D could not be written.")
          .arg(study->name() + QStringLiteral(" Radiology Report"));
  EXPECT_EQ(ui.alerts[0].messageText.toStdString(), named.toStdString());
  EXPECT_EQ(ui.alerts[0].sheetParent, nullptr);
}

}  // namespace
