// The DICOM objects the host writes into a study besides SRs: the RGB secondary capture and the
// encapsulated PDF. Each must pass dciodvfy, read back with dcmdump, and carry the study's
// patient and study modules whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "HostTestSupport.h"
#include "host/DICOMExport.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"

namespace {

class DicomWritersTest : public hosttest::SmallStudyTest {
 protected:
  QString dump(const QString& path) {
    const hosttest::ToolResult r = hosttest::runTool(QStringLiteral("dcmdump"), {path});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    return r.output;
  }

  void expectStudyCopied(const QString& path) {
    DicomHeaderFields h;
    ASSERT_TRUE(DicomHeaderReader::readFile(path, &h));
    EXPECT_EQ(h.studyInstanceUID, study->studyInstanceUID());
    EXPECT_EQ(h.patientName, study->name());
    EXPECT_EQ(h.patientBirthDate, study->dateOfBirth());
    EXPECT_EQ(h.studyDate, study->date());
    EXPECT_EQ(h.studyID, QStringLiteral("1"));
    EXPECT_EQ(h.accessionNumber, study->accessionNumber());
    EXPECT_EQ(h.referringPhysician, study->referringPhysician());
  }
};

TEST_F(DicomWritersTest, SecondaryCaptureIsValidRgbOfTheStudy) {
  QImage picture(31, 17, QImage::Format_ARGB32);  // odd sizes catch row-padding mistakes
  picture.fill(QColor(10, 200, 30));
  picture.setPixelColor(0, 0, QColor(255, 0, 0));
  DICOMExport e;
  e.setSourceDicomImage(study->referenceImage());
  e.setSeriesDescription(QStringLiteral("Corvia Structured Report Diagram"));
  e.setSeriesNumber(85469);
  ASSERT_TRUE(e.setPixelData(picture));
  const QString path = e.writeDCMFile();  // the writer picks a path in the database
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.startsWith(db->dataDirPath()));

  EXPECT_EQ(hosttest::dciodvfyErrors(path), QStringList());
  const QString text = dump(path);
  for (const char* expected :
       {"(0028,0002) US 3", "(0028,0006) US 0", "(0028,0100) US 8", "(0028,0004) CS [RGB]",
        "(0028,0010) US 17", "(0028,0011) US 31", "(0020,0011) IS [85469]",
        "(0008,0016) UI =SecondaryCaptureImageStorage"}) {
    EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
  }
  expectStudyCopied(path);

  // The pixels are interleaved RGB rows from the top.
  const QList<DicomImage*> added = db->addFilesAtPaths({path});
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(added.first()->series()->study(), study);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // 31 x 17 x 3 bytes is odd: DICOM pads the value with one byte.
  EXPECT_EQ(bytes.right(31 * 17 * 3 + 1).left(6), QByteArray("\xff\x00\x00\x0a\xc8\x1e", 6));

  // A second export of the diagram joins the same series; a given path is never overwritten.
  const QString second = e.writeDCMFile();
  ASSERT_EQ(db->addFilesAtPaths({second}).size(), 1);
  EXPECT_EQ(
      db->imageWithSOPInstanceUID(added.first()->sopInstanceUID())->series()->numberOfImages(), 2);
  EXPECT_TRUE(e.writeDCMFile(path).isEmpty());
  DICOMExport grey;
  grey.setSourceDicomImage(study->referenceImage());
  EXPECT_FALSE(grey.setPixelData(reinterpret_cast<const unsigned char*>("ab"), 1, 8, 2, 1));
  EXPECT_TRUE(grey.writeDCMFile().isEmpty());
}

TEST_F(DicomWritersTest, EncapsulatedPdfIsValidAndCarriesTheDocumentAndTheWholeStudy) {
  const QString pdfPath = QDir(tmp.path()).filePath(QStringLiteral("Report.pdf"));
  {
    QPdfWriter writer(pdfPath);
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("PI-RADS report"));
  }
  QFile pdfFile(pdfPath);
  ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
  const QByteArray pdf = pdfFile.readAll();

  const QString dcm = QDir(db->incomingDirPath()).filePath(QStringLiteral("Report.dcm"));
  ASSERT_TRUE(study->transformPdfAtPath(pdfPath, dcm));
  EXPECT_EQ(hosttest::dciodvfyErrors(dcm), QStringList());
  const QString text = dump(dcm);
  EXPECT_TRUE(text.contains(QLatin1String("(0042,0012) LO [application/pdf]")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("=EncapsulatedPDFStorage")));
  expectStudyCopied(dcm);

  // DCMTK's extractor gives the document back unchanged (a pad byte at most).
  const QString extracted = QDir(tmp.path()).filePath(QStringLiteral("extracted.pdf"));
  const hosttest::ToolResult r = hosttest::runTool(QStringLiteral("dcm2pdf"), {dcm, extracted});
  QFile out(extracted);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << r.output.toStdString();
  QByteArray back = out.readAll();
  if (back.size() == pdf.size() + 1 && back.endsWith('\0')) back.chop(1);
  EXPECT_EQ(back, pdf);

  // The incoming folder imports it into the study.
  EXPECT_EQ(db->importFilesFromIncomingDir(), 1);
  EXPECT_EQ(study->modality(), QStringLiteral("MR\\DOC"));

  // A file waiting under the name is kept; the report takes the next free name beside it.
  const QString taken = QDir(db->incomingDirPath()).filePath(QStringLiteral("Report.dcm"));
  QFile t(taken);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("keep");
  t.close();
  QString written;
  EXPECT_TRUE(study->transformPdfAtPath(pdfPath, taken, &written));
  EXPECT_EQ(QFileInfo(taken).size(), 4);
  EXPECT_EQ(written, QDir(db->incomingDirPath()).filePath(QStringLiteral("Report-1.dcm")));
  EXPECT_EQ(hosttest::dciodvfyErrors(written), QStringList());
  // A file that is not a PDF is not wrapped.
  EXPECT_FALSE(
      study->transformPdfAtPath(taken, QDir(tmp.path()).filePath(QStringLiteral("x.dcm"))));
  EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath(QStringLiteral("x.dcm"))));
}

TEST(SyntheticStudyTest, IsAValidDeterministicMrSeries) {
  QTemporaryDir a, b;
  ASSERT_TRUE(a.isValid() && b.isValid());
  SyntheticStudyGenerator::Options o;
  o.slices = 3;
  const QStringList first = SyntheticStudyGenerator::write(a.path(), o);
  const QStringList second = SyntheticStudyGenerator::write(b.path(), o);
  ASSERT_EQ(first.size(), 3);
  ASSERT_EQ(second.size(), 3);
  for (int i = 0; i < 3; ++i) {
    QFile fa(first[i]), fb(second[i]);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), fb.readAll()) << "slice " << i;
  }
  EXPECT_EQ(hosttest::dciodvfyErrors(first[1]), QStringList());
  DicomHeaderFields h;
  ASSERT_TRUE(DicomHeaderReader::readFile(first[1], &h));
  EXPECT_EQ(h.rows, 256);
  EXPECT_EQ(h.modality, QStringLiteral("MR"));
  // Writing into the same folder again replaces nothing.
  QString error;
  EXPECT_TRUE(SyntheticStudyGenerator::write(a.path(), o, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

// Every study written, by any options that change what is written, has UIDs of its own: the
// first of two studies is not the single study again under another patient's name.
TEST(SyntheticStudyTest, EveryGeneratedStudyHasItsOwnUIDs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList studies, all;
  const auto write = [&](const QString& name, const SyntheticStudyGenerator::Options& o) {
    for (const QString& f : SyntheticStudyGenerator::write(dir.filePath(name), o)) {
      DicomHeaderFields h;
      EXPECT_TRUE(DicomHeaderReader::readFile(f, &h));
      if (!studies.contains(h.studyInstanceUID)) studies << h.studyInstanceUID;
      for (const QString& uid : {h.studyInstanceUID, h.seriesInstanceUID, h.sopInstanceUID})
        if (!all.contains(uid)) all << uid;
    }
  };
  SyntheticStudyGenerator::Options one, two, otherSize, otherName;
  one.slices = two.slices = otherSize.slices = otherName.slices = 2;
  two.studies = 2;
  otherSize.size = 64;
  otherName.patientName = QStringLiteral("OTHER^NAME");
  for (const auto& [name, options] : {std::pair{"one", one}, std::pair{"two", two},
                                      std::pair{"size", otherSize}, std::pair{"name", otherName}})
    write(QString::fromLatin1(name), options);
  EXPECT_EQ(studies.size(), 5);
  EXPECT_EQ(all.size(), 5 * (1 + 1 + 2));  // a study, a series and two images each

  // The demonstration study (every option at its default) keeps the UIDs it always had.
  const QString demo =
      SyntheticStudyGenerator::write(dir.filePath(QStringLiteral("demo")), {}).value(0);
  DicomHeaderFields h;
  ASSERT_TRUE(DicomHeaderReader::readFile(demo, &h));
  EXPECT_EQ(h.studyInstanceUID, QStringLiteral("2.25.190155774403017497283994426489715822085"));
}

}  // namespace
