// Saved states as SR documents of the study: written, validated, imported, found again by series
// number and description, and read back byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include "HostTestSupport.h"
#include "foundation/Log.h"
#include "foundation/testing/ScopedTimeZone.h"
#include "foundation/testing/SmallDisk.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomSeries.h"
#include "host/SRAnnotation.h"
#include "host/SavedStateOrder.h"

namespace {

// Before any thread: the full disk below is a small disk of this program's own.
const bool kSRPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

class SRAnnotationTest : public hosttest::SmallStudyTest {
 protected:
  // Writes an SR of `payload` the way a plug-in saves its state, imports it, returns its record.
  DicomImage* save(const QByteArray& payload, int number, const QString& description) {
    const QString path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), study);
    SRAnnotation sr(payload, path, study->referenceImage(), number, description);
    if (!sr.writeToFileAtPath(path)) return nullptr;
    const QList<DicomImage*> added =
        db->addFilesAtPaths({path}, {.rereadExistingItems = true, .generatedByCorvia = true});
    return added.size() == 1 ? added.first() : nullptr;
  }
};

TEST_F(SRAnnotationTest, PayloadReadsBackByteForByte) {
  QByteArray binary;
  for (int i = 0; i < 256; ++i) binary.append(static_cast<char>(i));
  const QByteArray plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "\t<key>conclusion</key>\n\t<string>L\xc3\xa9sion \xe2\x80\x93 &lt;PI-RADS 4&gt;  </string>\n"
      "</dict>\n</plist>\n";
  const struct {
    const char* name;
    QByteArray payload;
  } cases[] = {
      {"xml property list with trailing blanks", plist},
      {"odd length", QByteArray("abc")},
      {"every byte value", binary},
      {"empty", QByteArray()},
      {"large", QByteArray(300000, 'x') + plist},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DicomImage* image = save(c.payload, 5152, QStringLiteral("Corvia Structured Report SR"));
    ASSERT_NE(image, nullptr);
    SRAnnotation back(image->completePath());
    ASSERT_TRUE(back.isValid()) << back.errorString().toStdString();
    EXPECT_EQ(back.dataEncapsulated(), c.payload);
    EXPECT_EQ(back.seriesNumber(), 5152);
  }
}

TEST_F(SRAnnotationTest, SavedStateIsAValidSRFoundAgainBySeriesNumberAndDescription) {
  const DicomImage* a = save("first", 5152, QStringLiteral("Corvia Structured Report SR"));
  ASSERT_NE(a, nullptr);
  // Other plug-ins' states and look-alikes must not be taken for it.
  ASSERT_NE(save("other description", 5152, QStringLiteral("Another Report SR")), nullptr);
  ASSERT_NE(save("other number", 20170720, QStringLiteral("Corvia Structured Report SR")), nullptr);
  // Two saves within the same second still order: the later one is found.
  const DicomImage* b = save("second", 5152, QStringLiteral("Corvia Structured Report SR"));
  ASSERT_NE(b, nullptr);
  EXPECT_LT(a->date(), b->date());

  const DicomImage* found =
      study->SRImageWithSeriesID(5152, QStringLiteral("Corvia Structured Report SR"));
  ASSERT_EQ(found, b);
  EXPECT_EQ(SRAnnotation(found->completePath()).dataEncapsulated(), QByteArray("second"));
  // Saves of one plug-in share one series of the study; the patient and study are the study's.
  ASSERT_EQ(a->series(), b->series());
  EXPECT_EQ(b->instanceNumber(), a->instanceNumber() + 1);
  EXPECT_EQ(a->series()->study(), study);
  EXPECT_TRUE(DCMAbstractSyntaxUID::isStructuredReport(a->series()->seriesSOPClassUID()));
  EXPECT_EQ(study->CorviaSRSeries().size(), 3);
  EXPECT_NE(a->sopInstanceUID(), b->sopInstanceUID());

  DicomHeaderFields h;
  ASSERT_TRUE(DicomHeaderReader::readFile(b->completePath(), &h));
  EXPECT_EQ(h.patientName, study->name());
  EXPECT_EQ(h.patientID, study->patientID());
  EXPECT_EQ(h.studyDate, study->date());
  EXPECT_EQ(h.studyID, QStringLiteral("1"));
  EXPECT_EQ(h.seriesDescription, QStringLiteral("Corvia Structured Report SR"));

  EXPECT_EQ(hosttest::dciodvfyErrors(b->completePath()), QStringList());
  const hosttest::ToolResult dump =
      hosttest::runTool(QStringLiteral("dsrdump"), {b->completePath()});
  EXPECT_EQ(dump.exitCode, 0) << dump.output.toStdString();
  EXPECT_TRUE(dump.output.contains(QStringLiteral("Payload"))) << dump.output.toStdString();
}

TEST_F(SRAnnotationTest, NeverOverwritesAndRejectsWhatIsNotAnSR) {
  const QString path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"));
  QFile existing(path);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("waiting file");
  existing.close();
  SRAnnotation sr("payload", path, study->referenceImage(), 5152, QStringLiteral("x"));
  EXPECT_FALSE(sr.writeToFileAtPath(path));
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), QByteArray("waiting file"));

  EXPECT_FALSE(SRAnnotation(path).isValid());
  EXPECT_FALSE(SRAnnotation(study->referenceImage()->completePath()).isValid());
  EXPECT_FALSE(SRAnnotation(QDir(tmp.path()).filePath(QStringLiteral("missing.dcm"))).isValid());
  SRAnnotation noImage("payload", path, nullptr, 1, QStringLiteral("x"));
  EXPECT_FALSE(
      noImage.writeToFileAtPath(db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"))));
}

// A document with a second payload (written elsewhere): the first is read, and the rest is said.
TEST_F(SRAnnotationTest, ASecondPayloadIsNotReadAndSaidSo) {
  const DicomImage* image = save("first", 5152, QStringLiteral("Corvia Structured Report SR"));
  ASSERT_NE(image, nullptr);
  const QString path = image->completePath();
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(QFile::encodeName(path).constData()).good());
  DSRDocument doc;
  ASSERT_TRUE(doc.read(*file.getDataset()).good());
  DSRDocumentTree& tree = doc.getTree();
  const DSRCodedEntryValue payload("CORVIA-PAYLOAD", "99CORVIA", "Payload");
  ASSERT_GT(tree.gotoNamedNode(payload), 0u);
  ASSERT_GT(
      tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Text, DSRTypes::AM_afterCurrent), 0u);
  tree.getCurrentContentItem().setConceptName(payload);
  tree.getCurrentContentItem().setStringValue(QByteArray("second").toBase64().constData());
  DcmFileFormat out;
  ASSERT_TRUE(doc.write(*out.getDataset()).good());
  const QString twice = QDir(tmp.path()).filePath(QStringLiteral("two-payloads.dcm"));
  ASSERT_TRUE(out.saveFile(QFile::encodeName(twice).constData(), EXS_LittleEndianExplicit).good());

  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&](const QString& line) { log << line; });
  SRAnnotation back(twice);
  const SRAnnotation one(path);
  n2::setLogSink(previous);
  ASSERT_TRUE(back.isValid()) << back.errorString().toStdString();
  EXPECT_EQ(back.dataEncapsulated(), QByteArray("first"));
  ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].contains("1 further payload(s) after the first")) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(twice));
}

// A file of the database changed behind its back so that its header no longer reads (here a
// series UID that is no UID), while its document still does: what it names cannot be known, so
// it is no saved state of this patient.
TEST_F(SRAnnotationTest, ADocumentWhosePatientCannotBeReadIsNotTaken) {
  const DicomImage* image = save("state", 5152, QStringLiteral("Corvia Structured Report SR"));
  ASSERT_NE(image, nullptr);
  const QString path = image->completePath();
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(QFile::encodeName(path).constData()).good());
  file.getDataset()->putAndInsertString(DCM_SeriesInstanceUID, "1..2");
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(file.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).good());

  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&](const QString& line) { log << line; });
  const SRAnnotation back(path);
  n2::setLogSink(previous);
  EXPECT_FALSE(back.isValid());
  EXPECT_TRUE(back.errorString().contains(path)) << back.errorString().toStdString();
  EXPECT_TRUE(back.errorString().contains(QStringLiteral("patient and study cannot be read")))
      << back.errorString().toStdString();
  EXPECT_TRUE(log.join('\n').contains(path)) << log.join('\n').toStdString();
}

// Whatever the time zone, a written state's dates and times name their moment: they are given
// in local time at this machine's own offset from UTC, which goes with them, never at an offset
// the study's files give (another zone's, or one that is not an offset at all); the study's date
// and time copied into it keep their moment.
TEST_F(SRAnnotationTest, DatesAndTimesAreWrittenWithTheirOffsetFromUTC) {
  struct Zone {
    const char* tz;
    const char* studyOffset;  // the study's files' own offset, or none
  } zones[] = {{"Asia/Kolkata", nullptr},
               {"America/St_Johns", nullptr},
               {"UTC", nullptr},
               {"Pacific/Kiritimati", nullptr},
               {"America/New_York", "+0900"},
               {"Europe/Paris", "+05:30"},
               {"Europe/Paris", "-03:30"},
               {"Asia/Kolkata", "+2400"},
               {"America/St_Johns", "0100"},
               {"Asia/Tokyo", "+0100\\+0200"},
               {"UTC", ""}};
  const QString reference = study->referenceImage()->completePath();
  for (const Zone& zone : zones) {
    SCOPED_TRACE(std::string(zone.tz) + " " + (zone.studyOffset ? zone.studyOffset : "-"));
    const n2::testing::ScopedTimeZone scoped(zone.tz);
    {
      DcmFileFormat ref;
      ASSERT_TRUE(ref.loadFile(QFile::encodeName(reference).constData()).good());
      ref.getDataset()->findAndDeleteElement(DCM_TimezoneOffsetFromUTC);
      if (zone.studyOffset)
        ref.getDataset()->putAndInsertString(DCM_TimezoneOffsetFromUTC, zone.studyOffset);
      ref.getDataset()->putAndInsertString(DCM_StudyTime, "101010.25");
      ASSERT_TRUE(QFile::remove(reference));
      ASSERT_TRUE(
          ref.saveFile(QFile::encodeName(reference).constData(), EXS_LittleEndianExplicit).good());
    }
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), study);
    SRAnnotation sr("state", path, study->referenceImage(), 5152, QStringLiteral("SR"));
    ASSERT_TRUE(sr.writeToFileAtPath(path)) << sr.errorString().toStdString();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const int offset = QDateTime::fromMSecsSinceEpoch(after).offsetFromUtc();
    DcmFileFormat written;
    ASSERT_TRUE(written.loadFile(QFile::encodeName(path).constData()).good());
    OFString declared, date, time;
    written.getDataset()->findAndGetOFString(DCM_TimezoneOffsetFromUTC, declared);
    written.getDataset()->findAndGetOFString(DCM_ContentDate, date);
    written.getDataset()->findAndGetOFString(DCM_ContentTime, time);
    int declaredOffset = -1;
    ASSERT_TRUE(DicomHeaderReader::parseTimezoneOffset(QString::fromLatin1(declared.c_str()),
                                                       &declaredOffset))
        << declared.c_str();
    EXPECT_EQ(declaredOffset, offset);
    // The wall clock written is the one at that offset.
    const QDateTime wall =
        QDateTime(QDate::fromString(QString::fromLatin1(date.c_str()), "yyyyMMdd"),
                  QTime::fromString(QString::fromLatin1(time.c_str()).left(10), "HHmmss.zzz"),
                  QTimeZone(offset));
    EXPECT_GE(wall.toMSecsSinceEpoch(), before);
    EXPECT_LE(wall.toMSecsSinceEpoch(), after);
    DicomHeaderFields h, ref;
    ASSERT_TRUE(DicomHeaderReader::readFile(path, &h));
    ASSERT_TRUE(DicomHeaderReader::readFile(reference, &ref));
    EXPECT_EQ(h.instanceDate.toMSecsSinceEpoch(), wall.toMSecsSinceEpoch());
    EXPECT_EQ(h.instanceDate.offsetFromUtc(), offset);
    EXPECT_EQ(h.instanceTimeReading, DicomHeaderFields::TimeReading::Offset);
    // The study's moment as the reader places it in the study's own files.
    EXPECT_EQ(h.studyDate.toMSecsSinceEpoch(), ref.studyDate.toMSecsSinceEpoch())
        << h.studyDate.toString(Qt::ISODateWithMs).toStdString() << " "
        << ref.studyDate.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(hosttest::dciodvfyErrors(path), QStringList());
  }
}

// The autumn change in Paris, in a study whose files give an offset from UTC that is not one
// ("+05:30"): states saved at 00:50 and 01:10 UTC on 31 October 2027 (02:50 summer time, then
// 02:10 winter time) and looked at from 02:30 UTC. Each is written at this machine's own offset
// of its moment, so the later save is the latest. Runs under libfaketime (the test
// host_faketime_autumn_saves sets it up, with the clock at its real time); skipped without it.
TEST_F(SRAnnotationTest, SavesAcrossTheAutumnChangeKeepTheirOrder) {
  if (qgetenv("CORVIA_FAKETIME_TEST") != "1") GTEST_SKIP() << "runs under libfaketime only";
  const n2::testing::ScopedTimeZone paris("Europe/Paris");
  const QString reference = study->referenceImage()->completePath();
  {
    DcmFileFormat ref;
    ASSERT_TRUE(ref.loadFile(QFile::encodeName(reference).constData()).good());
    ref.getDataset()->putAndInsertString(DCM_TimezoneOffsetFromUTC, "+05:30");
    ASSERT_TRUE(QFile::remove(reference));
    ASSERT_TRUE(
        ref.saveFile(QFile::encodeName(reference).constData(), EXS_LittleEndianExplicit).good());
  }
  // The clock set to a moment (UTC) by the offset libfaketime adds to the real one.
  const qint64 realStart = QDateTime::currentSecsSinceEpoch();
  QElapsedTimer sinceStart;
  sinceStart.start();
  const auto setClock = [&](const char* isoUtc) {
    const qint64 target =
        QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toSecsSinceEpoch();
    const qint64 real = realStart + sinceStart.elapsed() / 1000;
    qputenv("FAKETIME", QByteArray::number(target - real).prepend(target >= real ? "+" : ""));
    ASSERT_LE(std::abs(QDateTime::currentSecsSinceEpoch() - target), 2) << "the clock is not faked";
  };
  QStringList declared;
  for (const char* when : {"2027-10-31T00:50:00Z", "2027-10-31T01:10:00Z"}) {
    setClock(when);
    DicomImage* saved = save(QByteArray(when), 5152, QStringLiteral("Autumn"));
    ASSERT_TRUE(saved);
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(saved->completePath()).constData()).good());
    OFString offset;
    ff.getDataset()->findAndGetOFString(DCM_TimezoneOffsetFromUTC, offset);
    declared << QString::fromLatin1(offset.c_str());
  }
  EXPECT_EQ(declared, (QStringList{QStringLiteral("+0200"), QStringLiteral("+0100")}));
  setClock("2027-10-31T02:30:00Z");
  QList<DicomImage*> states;
  for (DicomSeries* series : study->series())
    if (series->name() == QLatin1String("Autumn")) states += series->images();
  ASSERT_EQ(states.size(), 2);
  SavedStateOrder(QDateTime::currentMSecsSinceEpoch()).sort(states);
  EXPECT_EQ(SRAnnotation(states[0]->completePath()).dataEncapsulated(),
            QByteArray("2027-10-31T01:10:00Z"));
  for (const DicomImage* state : states)
    EXPECT_EQ(SavedStateOrder::uncertainty(state), SavedStateOrder::Uncertainty::None);
}

// A state is written whole or not at all: on a full disk the write fails, says so, and leaves
// no file (neither under its name nor hidden beside it); once there is room it succeeds.
TEST_F(SRAnnotationTest, OnAFullDiskNothingIsLeftAndTheDiskIsNamed) {
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  // What the writer takes for a PDF (no page is drawn here: no application paints).
  const QString pdf = QDir(tmp.path()).filePath(QStringLiteral("Report.pdf"));
  {
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n" + QByteArray(20000, ' ') + "\n%%EOF\n");
  }
  n2::testing::SmallDisk disk(QDir(tmp.path()).filePath(QStringLiteral("disk")), 256 * 1024);
  ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
  const QString filler = QDir(disk.folder()).filePath(QStringLiteral("filler"));
  disk.fill();
  const QString path = QDir(disk.folder()).filePath(QStringLiteral("state.dcm"));
  // A small state, as most are: its whole file fits in a write buffer.
  SRAnnotation sr(QByteArray(200, 'x'), path, study->referenceImage(), 5152,
                  QStringLiteral("Corvia Structured Report SR"));
  EXPECT_FALSE(sr.writeToFileAtPath(path));
  EXPECT_TRUE(sr.errorString().contains(QStringLiteral("the disk is full")))
      << sr.errorString().toStdString();
  const QString report = QDir(disk.folder()).filePath(QStringLiteral("report.dcm"));
  EXPECT_FALSE(study->transformPdfAtPath(pdf, report));
  const auto files = [&] {
    QStringList found;
    QDirIterator it(disk.folder(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) found << it.next();
    return found;
  };
  EXPECT_EQ(files(), QStringList{filler});

  ASSERT_TRUE(QFile::remove(filler));
  EXPECT_TRUE(sr.writeToFileAtPath(path)) << sr.errorString().toStdString();
  EXPECT_TRUE(SRAnnotation(path).isValid());
  EXPECT_TRUE(study->transformPdfAtPath(pdf, report));
}

}  // namespace
