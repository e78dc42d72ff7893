#include "DicomModuleParts.h"
#include "host/DicomHeaderReader.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/oflog/oflog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <QTimeZone>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "DicomTextDecoder.h"
#include "IntegerStrings.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"
#include "host/DicomStructureCheck.h"

namespace corviadicom {

namespace {

// Stopping at the pixel data is what the reader wants; DCMTK warns about it on every file.
const bool kQuietHeaderReads = [] {
  OFLog::getLogger("dcmtk.dcmdata").setLogLevel(OFLogger::ERROR_LOG_LEVEL);
  return true;
}();

// Values are loaded from the file only when read; a hostile file can declare any length, so an
// element longer than any sane header value is treated as absent rather than loaded.
constexpr Uint32 kMaxHeaderValueLength = 64 * 1024;

// The length the element declares (a string's getLength() would load and pad its value first).
DcmElement* bounded(DcmElement* e) {
  return e != nullptr && e->getLengthField() <= kMaxHeaderValueLength ? e : nullptr;
}

DcmElement* boundedElement(DcmItem& item, const DcmTagKey& key) {
  DcmElement* e = nullptr;
  if (item.findAndGetElement(key, e, OFFalse).bad()) return nullptr;
  return bounded(e);
}

// A value of the default repertoire (numbers, codes).
QString plainText(DcmElement* e) {
  char* v = nullptr;
  if (e == nullptr || e->getString(v).bad() || v == nullptr) return {};
  return QString::fromLatin1(v).trimmed();
}

// The elements of the data set the index takes, each found in one pass over its elements rather
// than by a search of its own.
enum Field {
  kSpecificCharacterSet,
  kSOPClassUID,
  kSOPInstanceUID,
  kStudyDate,
  kSeriesDate,
  kAcquisitionDate,
  kContentDate,
  kStudyTime,
  kSeriesTime,
  kAcquisitionTime,
  kContentTime,
  kAccessionNumber,
  kModality,
  kInstitutionName,
  kReferringPhysicianName,
  kStudyDescription,
  kSeriesDescription,
  kPerformingPhysicianName,
  kPatientName,
  kPatientID,
  kPatientBirthDate,
  kPatientSex,
  kStudyInstanceUID,
  kSeriesInstanceUID,
  kStudyID,
  kSeriesNumber,
  kInstanceNumber,
  kSliceLocation,
  kNumberOfFrames,
  kSamplesPerPixel,
  kRows,
  kColumns,
  kBitsAllocated,
  kTimezoneOffset,
  kFieldCount
};

// By field.
const DcmTagKey kFieldTags[kFieldCount] = {
    DCM_SpecificCharacterSet,
    DCM_SOPClassUID,
    DCM_SOPInstanceUID,
    DCM_StudyDate,
    DCM_SeriesDate,
    DCM_AcquisitionDate,
    DCM_ContentDate,
    DCM_StudyTime,
    DCM_SeriesTime,
    DCM_AcquisitionTime,
    DCM_ContentTime,
    DCM_AccessionNumber,
    DCM_Modality,
    DCM_InstitutionName,
    DCM_ReferringPhysicianName,
    DCM_StudyDescription,
    DCM_SeriesDescription,
    DCM_PerformingPhysicianName,
    DCM_PatientName,
    DCM_PatientID,
    DCM_PatientBirthDate,
    DCM_PatientSex,
    DCM_StudyInstanceUID,
    DCM_SeriesInstanceUID,
    DCM_StudyID,
    DCM_SeriesNumber,
    DCM_InstanceNumber,
    DCM_SliceLocation,
    DCM_NumberOfFrames,
    DCM_SamplesPerPixel,
    DCM_Rows,
    DCM_Columns,
    DCM_BitsAllocated,
    DCM_TimezoneOffsetFromUTC,
};

using Elements = std::array<DcmElement*, kFieldCount>;

// The fields by tag, for a binary search.
struct TagField {
  DcmTagKey tag;
  Field field;
};
const std::array<TagField, kFieldCount> kFieldsByTag = [] {
  std::array<TagField, kFieldCount> byTag;
  for (int f = 0; f < kFieldCount; ++f) byTag[size_t(f)] = {kFieldTags[f], Field(f)};
  std::sort(byTag.begin(), byTag.end(),
            [](const TagField& a, const TagField& b) { return a.tag < b.tag; });
  return byTag;
}();

Elements findElements(DcmItem& item) {
  Elements found{};
  for (DcmObject* o = item.nextInContainer(nullptr); o != nullptr; o = item.nextInContainer(o)) {
    const DcmTagKey& key = o->getTag();
    const auto at =
        std::lower_bound(kFieldsByTag.begin(), kFieldsByTag.end(), key,
                         [](const TagField& a, const DcmTagKey& k) { return a.tag < k; });
    if (at == kFieldsByTag.end() || !(at->tag == key)) continue;
    // The first of a tag, as a search would find it.
    DcmElement*& slot = found[size_t(at->field)];
    if (slot == nullptr) slot = bounded(static_cast<DcmElement*>(o));
  }
  return found;
}

// The fields of the file read before on this thread: files come by series, so most of a file's
// texts are those of the file before. A value whose bytes are the same, in the default character
// set (decoded without a side effect), is taken from there rather than decoded again, and shares
// its memory.
class Remembered {
 public:
  // The field made by `make` of `e`'s text (`make(text)`), or the one made before of the same
  // bytes when `reuse`.
  template <class T, class Make>
  T value(int field, DcmElement* e, bool reuse, const DicomTextDecoder& cs, Make&& make) {
    if (!reuse || e == nullptr) return make(cs.text(e));
    char* v = nullptr;
    if (e->getString(v).bad() || v == nullptr) return make(QString());
    const std::string_view bytes(v, qstrnlen(v, e->getLength()));
    Slot& slot = m_slots[size_t(field)];
    if (!slot.known || slot.bytes != bytes) {
      slot.bytes.assign(bytes);
      slot.known = true;
      slot.value = make(cs.text(e));
    }
    return std::get<T>(slot.value);
  }
  // A date and time made of two fields' texts, as value() does for one.
  // In local time; `repeated` tells a time the clocks went through twice. A `moment` takes only
  // a well-formed date and time (parseMoment), else both are parsed as parseDateTime does.
  QDateTime dateTime(int dateField, int timeField, const Elements& found, bool reuse,
                     const DicomTextDecoder& cs, bool* repeated = nullptr, bool moment = false) {
    const auto parse = [moment](const QString& da, const QString& tm, bool* twice) {
      return moment ? DicomHeaderReader::parseMoment(da, tm, nullptr, twice)
                    : DicomHeaderReader::parseDateTime(da, tm, nullptr, twice);
    };
    if (!reuse) {
      return parse(cs.text(found[size_t(dateField)]), cs.text(found[size_t(timeField)]), repeated);
    }
    const QString da = value<QString>(dateField, found[size_t(dateField)], true, cs, same);
    const QString tm = value<QString>(timeField, found[size_t(timeField)], true, cs, same);
    Pair& pair = m_dateTimes[size_t(dateField)];
    if (!pair.known || pair.date != da || pair.time != tm || pair.date.isNull() != da.isNull() ||
        pair.time.isNull() != tm.isNull()) {
      bool twice = false;
      pair = {true, da, tm, parse(da, tm, &twice), twice};
    }
    if (repeated) *repeated = pair.repeated;
    return pair.value;
  }
  static QString same(QString text) { return text; }

 private:
  struct Slot {
    bool known = false;
    std::string bytes;
    std::variant<QString, QDate> value;
  };
  struct Pair {
    bool known = false;
    QString date, time;
    QDateTime value;
    bool repeated = false;
  };
  std::array<Slot, kFieldCount> m_slots;
  std::array<Pair, kFieldCount> m_dateTimes;
};

thread_local Remembered t_remembered;

// Whether the frames a file's Number of Frames says are in its pixel data, as its structure's
// walk found it: native data long enough for them (Rows x Columns x Samples per Pixel samples of
// Bits Allocated a frame, 32 or 64 bits in float pixel data), encapsulated data with a fragment
// for each at least. Without pixel data there are none; where the size of a frame is not known
// the pixel reader tells.
bool framesHeld(int frames, const Elements& found, const DicomStructureCheck::Result& structure,
                QString* why) {
  const auto us = [&found](Field f) {
    Uint16 v = 0;
    DcmElement* e = found[size_t(f)];
    return e && e->getUint16(v).good() ? quint64(v) : quint64(0);
  };
  if (structure.pixelDataElement == 0) {
    *why = QStringLiteral("its Number of Frames says %1 frames, but it holds no pixel data")
               .arg(frames);
    return false;
  }
  if (structure.pixelDataFragments >= 0) {
    if (structure.pixelDataFragments >= frames) return true;
    *why = QStringLiteral(
               "its Number of Frames says %1 frames, but its pixel data holds %2 "
               "fragment(s)")
               .arg(frames)
               .arg(structure.pixelDataFragments);
    return false;
  }
  const quint64 bits = structure.pixelDataElement == 0x0008   ? 32
                       : structure.pixelDataElement == 0x0009 ? 64
                                                              : us(kBitsAllocated);
  const quint64 samples = us(kSamplesPerPixel) * us(kRows) * us(kColumns);
  if (bits == 0 || samples == 0) return true;
  const quint64 frameBits = samples * bits;
  const quint64 held = structure.pixelDataLength * 8 / frameBits;
  if (held >= quint64(frames)) return true;
  *why = QStringLiteral(
             "its Number of Frames says %1 frames, but its pixel data holds %2 of %3 x "
             "%4")
             .arg(frames)
             .arg(held)
             .arg(us(kColumns))
             .arg(us(kRows));
  return false;
}

bool extract(DcmDataset& ds, DcmMetaInfo* meta, const DicomStructureCheck::Result& structure,
             DicomHeaderFields* out, QString* error) {
  DicomHeaderFields h;
  const Elements found = findElements(ds);
  const auto at = [&found](Field f) { return found[size_t(f)]; };
  const DicomTextDecoder cs(plainText(at(kSpecificCharacterSet)));
  const bool reuse = cs.decodesAsLatin1();
  Remembered& last = t_remembered;
  const auto text = [&](Field f) {
    return last.value<QString>(f, at(f), reuse, cs, Remembered::same);
  };
  const auto name = [&](Field f) {
    return last.value<QString>(f, at(f), reuse, cs, DicomHeaderReader::displayPersonName);
  };

  h.sopInstanceUID = text(kSOPInstanceUID);
  h.sopClassUID = text(kSOPClassUID);
  if (meta != nullptr) {
    if (h.sopInstanceUID.isEmpty())
      h.sopInstanceUID = cs.text(boundedElement(*meta, DCM_MediaStorageSOPInstanceUID));
    if (h.sopClassUID.isEmpty())
      h.sopClassUID = cs.text(boundedElement(*meta, DCM_MediaStorageSOPClassUID));
  }
  h.studyInstanceUID = text(kStudyInstanceUID);
  h.seriesInstanceUID = text(kSeriesInstanceUID);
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

  h.modality = text(kModality);
  h.patientName = name(kPatientName);
  if (char* v = nullptr; at(kPatientName) && at(kPatientName)->getString(v).good() && v) {
    h.patientNameBytes = QByteArray(v, qsizetype(qstrnlen(v, at(kPatientName)->getLength())));
    while (h.patientNameBytes.endsWith(' ')) h.patientNameBytes.chop(1);
  }
  h.specificCharacterSet = plainText(at(kSpecificCharacterSet));
  h.patientID = text(kPatientID);
  h.patientSex = text(kPatientSex);
  h.patientBirthDate = last.value<QDate>(kPatientBirthDate, at(kPatientBirthDate), reuse, cs,
                                         DicomHeaderReader::parseDate);
  h.studyID = text(kStudyID);
  h.studyDescription = text(kStudyDescription);
  h.accessionNumber = text(kAccessionNumber);
  h.referringPhysician = name(kReferringPhysicianName);
  h.performingPhysician = name(kPerformingPhysicianName);
  h.institutionName = text(kInstitutionName);
  h.studyDate = last.dateTime(kStudyDate, kStudyTime, found, reuse, cs);
  h.seriesDescription = text(kSeriesDescription);
  // A value there that cannot be read is taken as none, and named for the log.
  const auto unreadable = [&](Field f, const char* name) {
    h.unreadable << QStringLiteral("%1 \"%2\"").arg(QLatin1String(name), shownValue(at(f)));
  };
  const auto given = [&](Field f) { return at(f) && at(f)->getLength() > 0; };
  const auto whole = [&](Field f, const char* name) {
    int v = 0;
    if (given(f) && !readIntegerString(at(f), &v)) unreadable(f, name);
    return v;
  };
  h.seriesNumber = whole(kSeriesNumber, "Series Number");
  h.seriesDate = last.dateTime(kSeriesDate, kSeriesTime, found, reuse, cs);
  h.instanceNumber = whole(kInstanceNumber, "Instance Number");
  // The instance's own moment: its content date and time, or (neither given) its acquisition's;
  // what is given must be a moment, or the moment is unknown (never another attribute's date,
  // nor midnight for a time missing or malformed), its values kept as written to be told.
  const auto hasText = [&](Field f) { return !cs.text(at(f)).isEmpty(); };
  const bool content = hasText(kContentDate) || hasText(kContentTime) ||
                       (!hasText(kAcquisitionDate) && !hasText(kAcquisitionTime));
  const Field momentDate = content ? kContentDate : kAcquisitionDate;
  const Field momentTime = content ? kContentTime : kAcquisitionTime;
  bool repeated = false;
  h.instanceDate = last.dateTime(momentDate, momentTime, found, reuse, cs, &repeated, true);
  h.instanceTimeReading = repeated ? DicomHeaderFields::TimeReading::LocalRepeated
                                   : DicomHeaderFields::TimeReading::Local;
  if (!h.instanceDate.isValid()) {
    h.instanceTimeReading = DicomHeaderFields::TimeReading::UnreadableMoment;
    // Shown to the user as written: printable characters of the default repertoire only.
    const auto written = [&](Field f) {
      const QString value = cs.text(at(f));
      QString shown;
      for (const QChar c : QStringView(value).left(32))
        shown += c.unicode() >= 0x20 && c.unicode() < 0x7f ? c : QChar(u'?');
      return shown;
    };
    h.unreadableMoment =
        QStringLiteral("%1 \u201c%2\u201d, %3 \u201c%4\u201d")
            .arg(content ? QStringLiteral("Content Date") : QStringLiteral("Acquisition Date"),
                 written(momentDate),
                 content ? QStringLiteral("Content Time") : QStringLiteral("Acquisition Time"),
                 written(momentTime));
  }
  // Dates and times are at the data set's offset from UTC when it gives one, else local (read
  // again from their texts: a local time may not exist at that offset's wall clock). An offset
  // that is not one (several values too) leaves them in local time, their moment unknown.
  int offset = 0;
  const QString offsetText = plainText(at(kTimezoneOffset));
  const DicomHeaderReader::OffsetForm form =
      DicomHeaderReader::timezoneOffsetForm(offsetText, &offset);
  const bool momentRead = h.instanceTimeReading != DicomHeaderFields::TimeReading::UnreadableMoment;
  if (form == DicomHeaderReader::OffsetForm::Unreadable) {
    if (momentRead) h.instanceTimeReading = DicomHeaderFields::TimeReading::UnreadableOffset;
    // Shown to the user as it is written: printable characters of the default repertoire only.
    for (const QChar c : QStringView(offsetText).left(16))
      h.unreadableOffset += c.unicode() >= 0x20 && c.unicode() < 0x7f ? c : QChar(u'?');
  } else if (form == DicomHeaderReader::OffsetForm::Offset) {
    const QTimeZone zone(offset);
    const auto zoned = [&](Field date, Field time) {
      return DicomHeaderReader::parseDateTime(cs.text(at(date)), cs.text(at(time)), &zone);
    };
    h.studyDate = zoned(kStudyDate, kStudyTime);
    h.seriesDate = zoned(kSeriesDate, kSeriesTime);
    if (momentRead) {
      h.instanceTimeReading = DicomHeaderFields::TimeReading::Offset;
      h.instanceDate =
          DicomHeaderReader::parseMoment(cs.text(at(momentDate)), cs.text(at(momentTime)), &zone);
    }
  }
  // An image's frames as its pixel reader takes them: a Number of Frames that is none, or that
  // says more frames than its pixel data holds, leaves the file unread (the database would
  // count images the viewer cannot show).
  int frames = 1;
  QString framesWrong;
  if (!readNumberOfFrames(at(kNumberOfFrames), &frames, &framesWrong) ||
      (at(kNumberOfFrames) && !framesHeld(frames, found, structure, &framesWrong))) {
    if (error) *error = framesWrong;
    return false;
  }
  h.numberOfFrames = frames;
  Uint16 u16 = 0;
  if (DcmElement* e = at(kRows); e && e->getUint16(u16).good()) h.rows = u16;
  if (DcmElement* e = at(kColumns); e && e->getUint16(u16).good()) h.columns = u16;
  bool ok = false;
  const double loc = cs.text(at(kSliceLocation)).toDouble(&ok);
  if (ok) {
    h.hasSliceLocation = true;
    h.sliceLocation = loc;
  } else if (given(kSliceLocation)) {
    unreadable(kSliceLocation, "Slice Location");
  }
  // Dates and times: a date that is none leaves its moment unknown, a time that is none is
  // midnight.
  const struct {
    Field field;
    const char* name;
  } moments[] = {{kPatientBirthDate, "Patient's Birth Date"},
                 {kStudyDate, "Study Date"},
                 {kStudyTime, "Study Time"},
                 {kSeriesDate, "Series Date"},
                 {kSeriesTime, "Series Time"},
                 {kContentDate, "Content Date"},
                 {kContentTime, "Content Time"},
                 {kAcquisitionDate, "Acquisition Date"},
                 {kAcquisitionTime, "Acquisition Time"}};
  for (const auto& m : moments) {
    if (!given(m.field)) continue;
    const QString value = plainText(at(m.field));
    if (value.isEmpty()) continue;
    const bool isTime = m.field == kStudyTime || m.field == kSeriesTime ||
                        m.field == kContentTime || m.field == kAcquisitionTime;
    if (isTime ? !DicomHeaderReader::readTime(value).isValid()
               : !DicomHeaderReader::parseDate(value).isValid())
      unreadable(m.field, m.name);
  }
  *out = std::move(h);
  return true;
}

}  // namespace

namespace {

// Files up to this size are read whole, once: the structure check and DCMTK then read the same
// bytes. Larger ones (multi-frame images) are walked on disk and DCMTK reads only the header,
// leaving the pixel data where it is.
constexpr qint64 kWholeReadLimit = qint64(32) << 20;

using Verdict = DicomStructureCheck::Verdict;

QString describe(Verdict verdict, const QString& detail) {
  DicomStructureCheck::Result r;
  r.verdict = verdict;
  r.detail = detail;
  return r.describe();
}

// Bytes in memory as a DCMTK input stream that, like DCMTK's file stream, leaves values longer
// than the read limit where they lie and loads them only when they are asked for. DCMTK's own
// buffer stream cannot do that: it loads every value while parsing, allocating the length the
// element declares before it finds that the data ends sooner, so a few bytes that claim a value
// of 4 GiB made it allocate 4 GiB. Here no value of more than DCM_MaxReadLength bytes is loaded
// while parsing, and one asked for later is at most as long as the bytes that hold it.
class MemoryInputStream : public DcmInputStream {
 public:
  // `size` bytes at `data`, read from `offset` on; `data` must outlive the stream and every
  // data set parsed from it.
  MemoryInputStream(const char* data, offile_off_t size, offile_off_t offset = 0)
      : DcmInputStream(&m_producer), m_data(data), m_size(size), m_offset(offset) {
    if (offset < size) m_producer.setBuffer(data + offset, size - offset);
    m_producer.setEos();
  }
  DcmInputStreamFactory* newFactory() const override;

 private:
  DcmBufferProducer m_producer;
  const char* m_data;
  offile_off_t m_size, m_offset;
};

// Where a value lies in the bytes, to read it when it is asked for.
class MemoryStreamFactory : public DcmInputStreamFactory {
 public:
  MemoryStreamFactory(const char* data, offile_off_t size, offile_off_t offset)
      : m_data(data), m_size(size), m_offset(offset) {}
  DcmInputStream* create() const override {
    return new MemoryInputStream(m_data, m_size, m_offset);
  }
  DcmInputStreamFactory* clone() const override { return new MemoryStreamFactory(*this); }
  // Of the kinds DCMTK knows, the one that stands for data read again from where it is kept.
  DcmInputStreamFactoryType ident() const override { return DFT_DcmInputFileStreamFactory; }

 private:
  const char* m_data;
  offile_off_t m_size, m_offset;
};

DcmInputStreamFactory* MemoryInputStream::newFactory() const {
  // Behind a compression filter (a deflated data set) positions count inflated bytes, which
  // cannot be found again in `m_data`: the values are then loaded as they are read.
  if (currentProducer() != &m_producer) return nullptr;
  return new MemoryStreamFactory(m_data, m_size, m_offset + tell());
}

// The header fields of a file whose structure was found complete, parsed by DCMTK from `ff`.
bool fromParsed(DcmFileFormat& ff, const OFCondition& cond,
                const DicomStructureCheck::Result& structure, DicomHeaderFields* out,
                QString* error) {
  if (cond.bad()) {
    if (error) *error = QString::fromLatin1(cond.text());
    return false;
  }
  DcmMetaInfo* meta = ff.getMetaInfo();
  const bool hasMeta = meta != nullptr && !meta->isEmpty();
  if (!extract(*ff.getDataset(), hasMeta ? meta : nullptr, structure, out, error)) return false;
  out->hasPreamble = hasMeta;
  return true;
}

// Checks the structure of `size` bytes at `data`, then parses their header from the same memory.
bool readBytes(const char* data, quint64 size, DicomHeaderFields* out, QString* error,
               bool* incomplete) {
  const DicomStructureCheck::Result structure = checkBytes(data, size);
  if (incomplete) *incomplete = structure.verdict == Verdict::Truncated;
  if (!structure.complete()) {
    if (error) *error = structure.describe();
    return false;
  }
  MemoryInputStream stream(data, offile_off_t(size));
  DcmFileFormat ff;
  ff.transferInit();
  const OFCondition cond =
      ff.readUntilTag(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength, DCM_PixelData);
  ff.transferEnd();
  return fromParsed(ff, cond, structure, out, error);
}

// A file too large to read whole: walked on disk, then DCMTK reads its header from the file.
bool readLargeFile(const QString& path, DicomHeaderFields* out, QString* error, bool* incomplete) {
  const DicomStructureCheck::Result structure = checkFile(path);
  if (incomplete) *incomplete = structure.verdict == Verdict::Truncated;
  if (!structure.complete()) {
    if (error) *error = structure.describe();
    return false;
  }
  DcmFileFormat ff;
  const QByteArray local = QFile::encodeName(path);
  const OFCondition cond =
      ff.loadFileUntilTag(OFFilename(local.constData()), EXS_Unknown, EGL_noChange,
                          DCM_MaxReadLength, ERM_autoDetect, DCM_PixelData);
  return fromParsed(ff, cond, structure, out, error);
}

enum class WholeRead { Read, TooLarge, Failed };

// Reads the regular file at `path` whole into `bytes` (into its memory when it has room). A file
// whose length changes while it is read (one still being written, or cut) fails as incomplete:
// what was read is not what the file holds.
WholeRead readWhole(const QString& path, QByteArray* bytes, QString* error, bool* incomplete) {
  const auto failed = [&](Verdict verdict, const QString& detail) {
    if (error) *error = describe(verdict, detail);
    if (incomplete) *incomplete = verdict == Verdict::Truncated;
    return WholeRead::Failed;
  };
  // Opened without waiting (a named pipe would block a plain open until someone writes), and
  // taken only when it is a regular file.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(Verdict::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return failed(Verdict::Unreadable, n2::fm::whyNoRegularFile(unsigned(st.st_mode)));
  }
  if (st.st_size > kWholeReadLimit) {
    ::close(fd);
    return WholeRead::TooLarge;
  }
  // One byte more than the file's length: a read that fills it means the file grew.
  QByteArray& buffer = *bytes;
  buffer.resize(qsizetype(st.st_size) + 1);
  qsizetype got = 0;
  int readError = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, size_t(buffer.size() - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      readError = errno;
      break;
    }
    if (n == 0) break;
    got += n;
  }
  ::close(fd);
  if (readError != 0)
    return failed(Verdict::Unreadable, QStringLiteral("read error: ") +
                                           QString::fromLocal8Bit(std::strerror(readError)));
  if (got != qsizetype(st.st_size)) {
    return failed(Verdict::Truncated,
                  QStringLiteral("the file changed while it was read (%1 bytes, then %2%3)")
                      .arg(st.st_size)
                      .arg(got)
                      .arg(got > qsizetype(st.st_size) ? QStringLiteral(" or more") : QString()));
  }
  buffer.truncate(got);
  return WholeRead::Read;
}

}  // namespace

bool readHeaderFile(const QString& path, DicomHeaderFields* out, QString* error, bool* incomplete,
                    QByteArray* contents) {
  if (incomplete) *incomplete = false;
  // Read into the caller's buffer, whose memory is taken again when it has room: an import reads
  // thousands of files in a row, and fresh memory for each costs the system more (its pages
  // mapped, cleared and unmapped) than the reading.
  QByteArray own;
  QByteArray& bytes = contents != nullptr ? *contents : own;
  bytes.truncate(0);
  bool read = false;
  switch (readWhole(path, &bytes, error, incomplete)) {
    case WholeRead::Failed:
      break;
    case WholeRead::TooLarge:
      bytes.truncate(0);
      read = readLargeFile(path, out, error, incomplete);
      break;
    case WholeRead::Read:
      read = readBytes(bytes.constData(), quint64(bytes.size()), out, error, incomplete);
      break;
  }
  if (!read) bytes.truncate(0);
  if (read && !out->unreadable.isEmpty())
    n2::logLine(QStringLiteral("***** %1: values that cannot be read, taken as none: %2")
                    .arg(path, out->unreadable.join(QStringLiteral(", "))));
  return read;
}

bool readHeaderBuffer(const QByteArray& bytes, DicomHeaderFields* out, QString* error) {
  return readBytes(bytes.constData(), quint64(bytes.size()), out, error, nullptr);
}

}  // namespace corviadicom
