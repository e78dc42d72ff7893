#include "host/DicomHeaderReader.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/oflog/oflog.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include "DicomTextDecoder.h"
#include "host/DicomStructureCheck.h"

namespace {

// Stopping at the pixel data is what the reader wants; DCMTK warns about it on every file.
const bool kQuietHeaderReads = [] {
  OFLog::getLogger("dcmtk.dcmdata").setLogLevel(OFLogger::ERROR_LOG_LEVEL);
  return true;
}();

// Values are loaded from the file only when read; a hostile file can declare any length, so an
// element longer than any sane header value is treated as absent rather than loaded.
constexpr Uint32 kMaxHeaderValueLength = 64 * 1024;

DcmElement* boundedElement(DcmItem& item, const DcmTagKey& key) {
  DcmElement* e = nullptr;
  if (item.findAndGetElement(key, e, OFFalse).bad() || e == nullptr) return nullptr;
  if (e->getLength() > kMaxHeaderValueLength) return nullptr;
  return e;
}

// A text value in the data set's declared character set.
QString text(DcmItem& item, const DcmTagKey& key, const DicomTextDecoder& cs) {
  return cs.text(boundedElement(item, key));
}

// A value of the default repertoire (numbers, codes).
QString plainText(DcmItem& item, const DcmTagKey& key) {
  DcmElement* e = boundedElement(item, key);
  char* v = nullptr;
  if (e == nullptr || e->getString(v).bad() || v == nullptr) return {};
  return QString::fromLatin1(v).trimmed();
}

int integer(DcmItem& item, const DcmTagKey& key) {
  const QString s = plainText(item, key);
  bool ok = false;
  const long long v = s.toLongLong(&ok);
  if (!ok || v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int>(v);
}

bool extract(DcmDataset& ds, DcmMetaInfo* meta, DicomHeaderFields* out, QString* error) {
  DicomHeaderFields h;
  const DicomTextDecoder cs(plainText(ds, DCM_SpecificCharacterSet));

  h.sopInstanceUID = text(ds, DCM_SOPInstanceUID, cs);
  h.sopClassUID = text(ds, DCM_SOPClassUID, cs);
  if (meta != nullptr) {
    if (h.sopInstanceUID.isEmpty())
      h.sopInstanceUID = text(*meta, DCM_MediaStorageSOPInstanceUID, cs);
    if (h.sopClassUID.isEmpty()) h.sopClassUID = text(*meta, DCM_MediaStorageSOPClassUID, cs);
  }
  h.studyInstanceUID = text(ds, DCM_StudyInstanceUID, cs);
  h.seriesInstanceUID = text(ds, DCM_SeriesInstanceUID, cs);
  if (h.sopInstanceUID.isEmpty() || h.studyInstanceUID.isEmpty() || h.seriesInstanceUID.isEmpty()) {
    if (error) *error = QStringLiteral("missing SOP instance, series or study UID");
    return false;
  }
  // UIDs name folders and files; anything else than a UID is refused here rather than sanitized
  // later so that every record's UID is one that other DICOM software accepts too (and never a
  // name such as "." or "..").
  for (const QString* uid : {&h.sopInstanceUID, &h.studyInstanceUID, &h.seriesInstanceUID}) {
    if (!DicomHeaderReader::isValidUID(*uid)) {
      if (error) *error = QStringLiteral("malformed UID");
      return false;
    }
  }

  h.modality = text(ds, DCM_Modality, cs);
  h.patientName = DicomHeaderReader::displayPersonName(text(ds, DCM_PatientName, cs));
  h.patientID = text(ds, DCM_PatientID, cs);
  h.patientSex = text(ds, DCM_PatientSex, cs);
  h.patientBirthDate = DicomHeaderReader::parseDate(text(ds, DCM_PatientBirthDate, cs));
  h.studyID = text(ds, DCM_StudyID, cs);
  h.studyDescription = text(ds, DCM_StudyDescription, cs);
  h.accessionNumber = text(ds, DCM_AccessionNumber, cs);
  h.referringPhysician =
      DicomHeaderReader::displayPersonName(text(ds, DCM_ReferringPhysicianName, cs));
  h.performingPhysician =
      DicomHeaderReader::displayPersonName(text(ds, DCM_PerformingPhysicianName, cs));
  h.institutionName = text(ds, DCM_InstitutionName, cs);
  h.studyDate =
      DicomHeaderReader::parseDateTime(text(ds, DCM_StudyDate, cs), text(ds, DCM_StudyTime, cs));
  h.seriesDescription = text(ds, DCM_SeriesDescription, cs);
  h.seriesNumber = integer(ds, DCM_SeriesNumber);
  h.seriesDate =
      DicomHeaderReader::parseDateTime(text(ds, DCM_SeriesDate, cs), text(ds, DCM_SeriesTime, cs));
  h.instanceNumber = integer(ds, DCM_InstanceNumber);
  h.instanceDate = DicomHeaderReader::parseDateTime(text(ds, DCM_ContentDate, cs),
                                                    text(ds, DCM_ContentTime, cs));
  if (!h.instanceDate.isValid()) {
    h.instanceDate = DicomHeaderReader::parseDateTime(text(ds, DCM_AcquisitionDate, cs),
                                                      text(ds, DCM_AcquisitionTime, cs));
  }
  const int frames = integer(ds, DCM_NumberOfFrames);
  h.numberOfFrames = frames > 0 ? frames : 1;
  Uint16 u16 = 0;
  if (DcmElement* e = boundedElement(ds, DCM_Rows); e && e->getUint16(u16).good()) h.rows = u16;
  if (DcmElement* e = boundedElement(ds, DCM_Columns); e && e->getUint16(u16).good())
    h.columns = u16;
  bool ok = false;
  const double loc = text(ds, DCM_SliceLocation, cs).toDouble(&ok);
  if (ok) {
    h.hasSliceLocation = true;
    h.sliceLocation = loc;
  }
  *out = std::move(h);
  return true;
}

}  // namespace

bool DicomHeaderReader::readFile(const QString& path, DicomHeaderFields* out, QString* error,
                                 bool* incomplete) {
  const DicomStructureCheck::Result structure = DicomStructureCheck::checkFile(path);
  if (incomplete) *incomplete = structure.verdict == DicomStructureCheck::Verdict::Truncated;
  if (!structure.complete()) {
    if (error) *error = structure.describe();
    return false;
  }
  DcmFileFormat ff;
  const QByteArray local = QFile::encodeName(path);
  const OFCondition cond =
      ff.loadFileUntilTag(OFFilename(local.constData()), EXS_Unknown, EGL_noChange,
                          DCM_MaxReadLength, ERM_autoDetect, DCM_PixelData);
  if (cond.bad()) {
    if (error) *error = QString::fromLatin1(cond.text());
    return false;
  }
  DcmMetaInfo* meta = ff.getMetaInfo();
  const bool hasMeta = meta != nullptr && !meta->isEmpty();
  if (!extract(*ff.getDataset(), hasMeta ? meta : nullptr, out, error)) return false;
  out->hasPreamble = hasMeta;
  return true;
}

bool DicomHeaderReader::readBuffer(const QByteArray& bytes, DicomHeaderFields* out,
                                   QString* error) {
  // Through a private file, so that bytes in memory take exactly the path of the files the
  // database imports (values past the read limit stay on disk until asked for).
  QTemporaryFile file;
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
    if (error) *error = QStringLiteral("cannot stage the bytes: ") + file.errorString();
    return false;
  }
  return readFile(file.fileName(), out, error);
}

QDate DicomHeaderReader::parseDate(const QString& da) {
  // Also accepts the old "YYYY.MM.DD" form some devices still write.
  QString d = da;
  d.remove(QLatin1Char('.'));
  if (d.size() != 8) return {};
  return QDate::fromString(d, QStringLiteral("yyyyMMdd"));
}

QDateTime DicomHeaderReader::parseDateTime(const QString& da, const QString& tm) {
  const QDate date = parseDate(da);
  if (!date.isValid()) return {};
  QString t = tm;
  t.remove(QLatin1Char(':'));
  int hh = 0, mm = 0, ss = 0;
  double frac = 0.0;
  bool ok = true;
  if (t.size() >= 2) hh = t.left(2).toInt(&ok);
  if (ok && t.size() >= 4) mm = t.mid(2, 2).toInt(&ok);
  if (ok && t.size() >= 6) ss = t.mid(4, 2).toInt(&ok);
  if (ok && t.size() > 7 && t.at(6) == QLatin1Char('.'))
    frac = (QStringLiteral("0") + t.mid(6)).toDouble(&ok);
  QTime time(hh, mm, ss);
  if (!ok || !time.isValid()) time = QTime(0, 0);
  // The record keeps milliseconds; this host's writers keep their content times at least one
  // millisecond apart, so the saves of one second still order.
  time = time.addMSecs(static_cast<int>(frac * 1000.0));
  return QDateTime(date, time);
}

bool DicomHeaderReader::isValidUID(const QString& uid) {
  if (uid.isEmpty() || uid.size() > 64) return false;
  // Components of digits between dots, none empty, none with a leading zero.
  qsizetype start = 0;
  for (qsizetype i = 0; i <= uid.size(); ++i) {
    if (i == uid.size() || uid[i] == QLatin1Char('.')) {
      const qsizetype length = i - start;
      if (length == 0 || (length > 1 && uid[start] == QLatin1Char('0'))) return false;
      start = i + 1;
    } else if (uid[i] < QLatin1Char('0') || uid[i] > QLatin1Char('9')) {
      return false;
    }
  }
  return true;
}

QString DicomHeaderReader::displayPersonName(const QString& pn) {
  // Only the alphabetic group (before the first '=') is shown.
  const QString alpha = pn.section(QLatin1Char('='), 0, 0);
  QStringList parts = alpha.split(QLatin1Char('^'));
  QStringList kept;
  for (QString& p : parts) {
    p = p.trimmed();
    if (!p.isEmpty()) kept << p;
  }
  return kept.join(QLatin1Char(' '));
}
