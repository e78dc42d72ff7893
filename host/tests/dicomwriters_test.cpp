// The DICOM objects the host writes into a study: the RGB secondary capture, the encapsulated
// PDF and (for their texts) the saved state's SR. Each must pass dciodvfy, read back with
// dcmdump, carry the study's patient and study modules whole, and give back every text as it
// was written, in every character set the host reads.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <iostream>
#include <map>

#include "HostTestSupport.h"
#include "host/DICOMExport.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/SRAnnotation.h"
#include "host/testing/PatientNameCases.h"
#include "host/testing/StudyFixture.h"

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

// Reports of one study go into one series, numbered on; a document of odd length keeps its
// length (the pad byte DICOM adds is not the document's).
TEST_F(DicomWritersTest, ReportsOfAStudyShareASeriesAndKeepTheirLength) {
  const QString pdfPath = QDir(tmp.path()).filePath(QStringLiteral("Report.pdf"));
  {
    QPdfWriter writer(pdfPath);
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("PI-RADS report"));
  }
  QFile pdfFile(pdfPath);
  ASSERT_TRUE(pdfFile.open(QIODevice::ReadWrite | QIODevice::Append));
  if (pdfFile.size() % 2 == 0) pdfFile.write("\n");
  pdfFile.close();
  const qint64 length = QFileInfo(pdfPath).size();
  ASSERT_EQ(length % 2, 1);

  QStringList seriesUIDs, instanceNumbers;
  for (int report = 1; report <= 2; ++report) {
    SCOPED_TRACE(report);
    QString written;
    ASSERT_TRUE(study->transformPdfAtPath(
        pdfPath, QDir(db->incomingDirPath()).filePath(QStringLiteral("Report.dcm")), &written));
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(QFile::encodeName(written).constData()).good());
    DcmDataset* ds = file.getDataset();
    Uint32 declared = 0;
    ASSERT_TRUE(ds->findAndGetUint32(DCM_EncapsulatedDocumentLength, declared).good());
    EXPECT_EQ(qint64(declared), length);
    DcmElement* document = nullptr;
    ASSERT_TRUE(ds->findAndGetElement(DCM_EncapsulatedDocument, document).good());
    EXPECT_EQ(qint64(document->getLength()), length + 1);
    OFString uid, number;
    ds->findAndGetOFString(DCM_SeriesInstanceUID, uid);
    ds->findAndGetOFString(DCM_InstanceNumber, number);
    seriesUIDs << QString::fromLatin1(uid.c_str());
    instanceNumbers << QString::fromLatin1(number.c_str());
    EXPECT_EQ(hosttest::dciodvfyErrors(written), QStringList());
    ASSERT_EQ(db->importFilesFromIncomingDir(), 1);
  }
  EXPECT_EQ(seriesUIDs[0], seriesUIDs[1]);
  EXPECT_EQ(instanceNumbers, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  int reportSeries = 0;
  for (DicomSeries* series : study->series())
    if (series->modality() == QLatin1String("DOC")) ++reportSeries;
  EXPECT_EQ(reportSeries, 1);
}

// A one-page PDF at `path`.
bool writePdf(const QString& path, const QString& text = QStringLiteral("BI-RADS report")) {
  QPdfWriter writer(path);
  QPainter p(&writer);
  return p.isActive() && (p.drawText(100, 100, text), p.end());
}

// The texts `tags` of each file as DCMTK's dcmdump gives them converted to UTF-8 (+U8): a reader
// of its own beside the host's. By file, then by tag name; a file whose character set DCMTK
// cannot convert is left out.
std::map<QString, std::map<QString, QString>> dumpedTexts(const QStringList& files,
                                                          const QStringList& tags) {
  QStringList args{QStringLiteral("+F"), QStringLiteral("+U8"), QStringLiteral("+L")};
  for (const QString& tag : tags) args << QStringLiteral("+P") << tag;
  const hosttest::ToolResult r = hosttest::runTool(QStringLiteral("dcmdump"), args + files);
  std::map<QString, std::map<QString, QString>> texts;
  // Each file's lines follow a line that names it.
  QString file;
  for (const QString& line : r.output.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("# dcmdump ("))) {
      file = line.mid(line.indexOf(QLatin1String("): ")) + 3).trimmed();
      continue;
    }
    const qsizetype open = line.indexOf(QLatin1Char('[')),
                    close = line.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close < open || !line.startsWith(QLatin1Char('('))) continue;
    const QString name = line.mid(line.lastIndexOf(QLatin1Char(' ')) + 1).trimmed();
    texts[file][name] = line.mid(open + 1, close - open - 1);
  }
  return texts;
}

// The Patient Name of a file as its bytes (the padding left out), and its Specific Character Set.
struct StoredName {
  QByteArray bytes, characterSet;
};
StoredName storedName(const QString& path) {
  DcmFileFormat ff;
  StoredName name;
  EXPECT_TRUE(ff.loadFile(QFile::encodeName(path).constData()).good()) << path.toStdString();
  DcmElement* e = nullptr;
  char* value = nullptr;
  if (ff.getDataset()->findAndGetElement(DCM_PatientName, e).good() && e &&
      e->getString(value).good() && value) {
    name.bytes = QByteArray(value, qsizetype(qstrnlen(value, e->getLength())));
    while (name.bytes.endsWith(' ')) name.bytes.chop(1);
  }
  OFString set;
  ff.getDataset()->findAndGetOFStringArray(DCM_SpecificCharacterSet, set);
  name.characterSet = QByteArray(set.c_str()).trimmed();
  return name;
}

// The files the host wrote for a study, and whether the study's name has bytes that cannot be
// decoded.
struct WrittenForStudy {
  QString source;
  QStringList written;
  bool undecodable;
};

// Pydicom's reading of the Patient Name of each written file against that of its source: the
// same bytes where the source's cannot be decoded, else the same text (where pydicom reads the
// source's set: it leaves some without a converter). One line a file that differs; nothing when
// pydicom is not there to ask.
QStringList pydicomNameDifferences(const QList<WrittenForStudy>& studies, bool* ran) {
  QTemporaryDir dir;
  QFile list(dir.filePath(QStringLiteral("files")));
  if (!list.open(QIODevice::WriteOnly)) return {QStringLiteral("no list file")};
  for (const WrittenForStudy& study : studies)
    for (const QString& file : study.written)
      list.write(
          (study.source + '\t' + file + '\t' + (study.undecodable ? "1" : "0") + '\n').toUtf8());
  list.close();
  const char* script = R"(
import sys, warnings, logging
try:
    import pydicom
    from pydicom.charset import python_encoding
except ImportError:
    print("no pydicom"); sys.exit(0)
warnings.simplefilter("ignore")
logging.getLogger("pydicom").disabled = True
def name(path):
    ds = pydicom.dcmread(path, stop_before_pixels=True)
    raw = ds.get_item(0x00100010).value
    raw = raw if isinstance(raw, bytes) else str(raw).encode()
    terms = ds.get("SpecificCharacterSet", "")
    terms = [terms] if isinstance(terms, str) else list(terms)
    text = str(ds.PatientName)
    reads = all(not t or t in python_encoding for t in terms) and "\x1b" not in text
    return raw.rstrip(b" "), text, reads
for line in open(sys.argv[1], encoding="utf-8"):
    source, written, undecodable = line.rstrip("\n").split("\t")
    (raw_s, text_s, reads), (raw_w, text_w, _) = name(source), name(written)
    if raw_s == raw_w:
        continue
    if undecodable == "1" or (reads and text_s != text_w):
        print(written, repr(raw_s), repr(raw_w), repr(text_s), repr(text_w))
)";
  const hosttest::ToolResult r =
      hosttest::runTool(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QString::fromLatin1(script), list.fileName()});
  *ran = r.exitCode == 0 && !r.output.startsWith(QLatin1String("no pydicom"));
  if (r.exitCode != 0) return {r.output};
  if (!*ran) return {};
  return r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(DicomWriterTextsTest, EveryNameReadsBackFromEveryFileTheHostWrites) {
  // A study of each name (character set, bytes, the name shown), and what the host writes into
  // it: the DICOM PDF of a report (its Document Title "<patient> BI-RADS Report"), the same with
  // the study's files gone (its patient made from the study record), the saved state's SR and
  // the diagram's secondary capture, also with a description that is not ASCII. Each file names
  // the patient as the study does, every component group, for the host's reader, for DCMTK's,
  // for pydicom, and for the database, which files them all into the study. Bytes that cannot
  // be decoded stay as they are: the name keeps them, and no title is made of them.
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QImage diagram(5, 3, QImage::Format_RGB32);
  diagram.fill(Qt::white);
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  QList<WrittenForStudy> writtenBySource;
  int n = 0;
  for (const hosttesting::PatientNameCase& c : hosttesting::patientNameCases()) {
    SCOPED_TRACE(c.label);
    log.clear();
    const QDir root(tmp.filePath(QString::number(n++)));
    hosttesting::StudySpec spec;
    spec.characterSet = c.characterSet;
    spec.patientNameBytes = c.bytes;
    spec.images = 2;
    const QStringList source =
        hosttesting::writeStudy(root.filePath(QStringLiteral("source")), spec);
    ASSERT_EQ(source.size(), 2);
    DicomDatabase db(root.filePath(QStringLiteral("db")));
    ASSERT_EQ(db.addFilesAtPaths(source).size(), 2);
    DicomStudy* study = db.studies().value(0);
    ASSERT_TRUE(study);
    ASSERT_EQ(study->name(), c.shown);

    const QString title = c.shown + QStringLiteral(" BI-RADS Report");
    const QString pdf = root.filePath(title + QStringLiteral(".pdf"));
    ASSERT_TRUE(writePdf(pdf));
    QString report;
    ASSERT_TRUE(study->transformPdfAtPath(
        pdf, QDir(db.incomingDirPath()).filePath(QStringLiteral("report.dcm")), &report));
    const QString srPath = db.uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), study);
    SRAnnotation sr("state", srPath, study->referenceImage(), 5152,
                    QStringLiteral("Corvia Structured Report SR"));
    ASSERT_TRUE(sr.writeToFileAtPath(srPath)) << sr.errorString().toStdString();
    DICOMExport exporter;
    exporter.setSourceDicomImage(study->referenceImage());
    exporter.setSeriesNumber(85469);
    exporter.setSeriesDescription(QStringLiteral("Corvia Structured Report Diagram"));
    ASSERT_TRUE(exporter.setPixelData(diagram));
    const QString capture = exporter.writeDCMFile();
    ASSERT_FALSE(capture.isEmpty());
    const QString accented = QStringLiteral("Diagramme – Befund für Ärzte");
    DICOMExport accentedExporter;
    accentedExporter.setSourceDicomImage(study->referenceImage());
    accentedExporter.setSeriesNumber(85470);
    accentedExporter.setSeriesDescription(accented);
    ASSERT_TRUE(accentedExporter.setPixelData(diagram));
    const QString accentedCapture = accentedExporter.writeDCMFile();
    ASSERT_FALSE(accentedCapture.isEmpty());
    // The study's files gone (a folder no longer there): the next report's patient comes from
    // the study record.
    for (DicomSeries* series : study->series())
      for (DicomImage* image : series->images()) QFile::remove(image->completePath());
    QString withoutSource;
    ASSERT_TRUE(study->transformPdfAtPath(
        pdf, QDir(db.incomingDirPath()).filePath(QStringLiteral("no-source.dcm")), &withoutSource));

    const QStringList written{report, withoutSource, srPath, capture, accentedCapture};
    // Copies for pydicom at the end (the incoming folder's files move into the database).
    QStringList copies;
    QDir().mkpath(root.filePath(QStringLiteral("copies")));
    for (const QString& file : written) {
      copies << root.filePath(QStringLiteral("copies/%1.dcm").arg(copies.size()));
      ASSERT_TRUE(QFile::copy(file, copies.last()));
    }
    writtenBySource.append({source[0], copies, c.undecodable});
    for (const QString& file : written) {
      SCOPED_TRACE(file.toStdString());
      DicomHeaderFields h;
      ASSERT_TRUE(DicomHeaderReader::readFile(file, &h));
      EXPECT_EQ(h.patientName, c.shown);
      // The name's bytes are the study's where its set is; bytes that cannot be decoded keep
      // their set, whatever else the file holds.
      const StoredName stored = storedName(file);
      if (stored.characterSet == c.characterSet || c.undecodable) {
        EXPECT_EQ(stored.bytes, c.bytes) << stored.characterSet.toStdString();
      }
      if (c.undecodable) {
        EXPECT_EQ(stored.characterSet, c.characterSet);
      }
      // A description the set cannot hold is written with what it holds of it.
      if (file == accentedCapture) {
        if (!c.undecodable || c.characterSet == "ISO_IR 192")
          EXPECT_EQ(h.seriesDescription, accented);
        else
          EXPECT_EQ(h.seriesDescription, QStringLiteral("Diagramme ? Befund f?r ?rzte"));
      }
    }
    if (c.undecodable) {
      // No title is made of the name.
      for (const QString& file : {report, withoutSource}) {
        DcmFileFormat ff;
        ASSERT_TRUE(ff.loadFile(QFile::encodeName(file).constData()).good());
        OFString documentTitle;
        ff.getDataset()->findAndGetOFString(DCM_DocumentTitle, documentTitle);
        EXPECT_EQ(documentTitle, "");
      }
    }
    // DCMTK reads the same texts (where every byte of the name could be decoded: what cannot be
    // decoded, each reader replaces in its own way). The SR and the secondary capture keep the
    // study's set, whose conversion this DCMTK may not have (code extensions, Latin-9): they are
    // compared where it reads the study's own file.
    if (!c.undecodable) {
      const QStringList files{report, withoutSource, srPath, capture, source[0]};
      const auto dumped =
          dumpedTexts(files, {QStringLiteral("PatientName"), QStringLiteral("DocumentTitle")});
      const bool readsTheStudysSet = dumped.count(source[0]) == 1;
      for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        if (!readsTheStudysSet && (file == srPath || file == capture || file == source[0]))
          continue;
        ASSERT_EQ(dumped.count(file), 1u);
        EXPECT_EQ(DicomHeaderReader::displayPersonName(dumped.at(file).at("PatientName")), c.shown);
        // Every component group, the phonetic one too.
        if (readsTheStudysSet) {
          EXPECT_EQ(dumped.at(file).at("PatientName"), dumped.at(source[0]).at("PatientName"));
        }
      }
      for (const QString& file : {report, withoutSource})
        EXPECT_EQ(dumped.at(file).at("DocumentTitle"), title);
    }
    // As valid as the study's file: a name whose bytes the set does not have stays so.
    const QStringList sourceErrors =
        c.undecodable ? hosttest::dciodvfyErrors(source[0]) : QStringList();
    for (const QString& file : {report, withoutSource}) {
      QStringList errors = hosttest::dciodvfyErrors(file);
      errors.removeIf([&](const QString& e) { return sourceErrors.contains(e); });
      EXPECT_EQ(errors, QStringList()) << file.toStdString();
    }

    // The database files each of them into the study.
    EXPECT_EQ(db.addFilesAtPaths({srPath, capture, accentedCapture}).size(), 3);
    EXPECT_EQ(db.importFilesFromIncomingDir(), 2);
    EXPECT_EQ(db.studies().size(), 1);
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QLatin1String("its patient differs")))
        << log.join(QLatin1Char('\n')).toStdString();
    int documents = 0;
    for (DicomSeries* series : study->series())
      if (series->modality() == QLatin1String("DOC")) documents += series->numberOfImages();
    EXPECT_EQ(documents, 2);
  }
  n2::setLogSink(previous);
  bool ran = false;
  EXPECT_EQ(pydicomNameDifferences(writtenBySource, &ran), QStringList());
  if (!ran) std::cout << "pydicom is not installed: the names were not read with it\n";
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
