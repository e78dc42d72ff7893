#include "DicomWriterSupport.h"
#include "DicomModuleParts.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcwcache.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "DicomTextDecoder.h"
#include "foundation/Log.h"
#include "host/DicomHeaderReader.h"

#include "host/DicomStructureCheck.h"
#include "host/SafeFile.h"

namespace corviadicom {

namespace {

const DcmTagKey kPatientAndStudyTags[] = {
    DCM_SpecificCharacterSet,
    // The offset from UTC of the dates and times copied here.
    DCM_TimezoneOffsetFromUTC,
    // Patient
    DCM_PatientName,
    DCM_PatientID,
    DCM_IssuerOfPatientID,
    DCM_IssuerOfPatientIDQualifiersSequence,
    DCM_TypeOfPatientID,
    DCM_PatientBirthDate,
    DCM_PatientBirthTime,
    DCM_PatientSex,
    DCM_OtherPatientIDsSequence,
    DCM_OtherPatientNames,
    DCM_EthnicGroup,
    DCM_PatientComments,
    DCM_PatientSpeciesDescription,
    DCM_PatientSpeciesCodeSequence,
    DCM_PatientBreedDescription,
    DCM_PatientBreedCodeSequence,
    DCM_ResponsiblePerson,
    DCM_ResponsiblePersonRole,
    DCM_ResponsibleOrganization,
    DCM_PatientIdentityRemoved,
    DCM_DeidentificationMethod,
    DCM_DeidentificationMethodCodeSequence,
    DCM_QualityControlSubject,
    // General Study
    DCM_StudyInstanceUID,
    DCM_StudyDate,
    DCM_StudyTime,
    DCM_ReferringPhysicianName,
    DCM_ReferringPhysicianIdentificationSequence,
    DCM_ConsultingPhysicianName,
    DCM_ConsultingPhysicianIdentificationSequence,
    DCM_StudyID,
    DCM_AccessionNumber,
    DCM_IssuerOfAccessionNumberSequence,
    DCM_StudyDescription,
    DCM_PhysiciansOfRecord,
    DCM_PhysiciansOfRecordIdentificationSequence,
    DCM_NameOfPhysiciansReadingStudy,
    DCM_PhysiciansReadingStudyIdentificationSequence,
    DCM_RequestingServiceCodeSequence,
    DCM_ReferencedStudySequence,
    DCM_ProcedureCodeSequence,
    DCM_ReasonForPerformedProcedureCodeSequence,
    // Patient Study
    DCM_AdmittingDiagnosesDescription,
    DCM_PatientAge,
    DCM_PatientSize,
    DCM_PatientWeight,
    DCM_Occupation,
    DCM_AdditionalPatientHistory,
    DCM_PatientSexNeutered,
    DCM_SmokingStatus,
    DCM_PregnancyStatus,
    DCM_LastMenstrualDate,
};

const DcmTagKey kType2Tags[] = {
    DCM_PatientName,     DCM_PatientID, DCM_PatientBirthDate,       DCM_PatientSex,
    DCM_StudyDate,       DCM_StudyTime, DCM_ReferringPhysicianName, DCM_StudyID,
    DCM_AccessionNumber,
};

QString charsetOf(DcmItem& item) {
  OFString cs;
  item.findAndGetOFStringArray(DCM_SpecificCharacterSet, cs);
  return QString::fromLatin1(cs.c_str()).trimmed();
}

// The value representations whose texts are in the data set's character set.
bool isText(DcmEVR vr) {
  return vr == EVR_SH || vr == EVR_LO || vr == EVR_ST || vr == EVR_LT || vr == EVR_PN ||
         vr == EVR_UC || vr == EVR_UT;
}

// Calls `visit(element, text, undecodable)` with each text of `item` and its sequences, decoded
// from the set that applies to it (an item of a sequence may declare a set of its own), and
// `enter(item)` with each item that declares one before its texts.
template <class Visit, class Enter>
void forEachText(DcmItem& item, const DicomTextDecoder& declared, const Visit& visit,
                 const Enter& enter) {
  std::unique_ptr<DicomTextDecoder> own;
  if (item.tagExists(DCM_SpecificCharacterSet, OFFalse)) {
    own = std::make_unique<DicomTextDecoder>(item);
    enter(item);
  }
  const DicomTextDecoder& decoder = own ? *own : declared;
  for (unsigned long i = 0; i < item.card(); ++i) {
    DcmElement* e = item.getElement(i);
    if (e == nullptr) continue;
    if (e->ident() == EVR_SQ) {
      auto* sequence = static_cast<DcmSequenceOfItems*>(e);
      for (unsigned long j = 0; j < sequence->card(); ++j)
        if (DcmItem* inner = sequence->getItem(j)) forEachText(*inner, decoder, visit, enter);
      continue;
    }
    if (!isText(e->getVR())) continue;
    char* value = nullptr;
    if (e->getString(value).bad() || value == nullptr) continue;
    bool undecodable = false;
    const QString text =
        decoder.decode(value, qstrnlen(value, e->getLength()), e->getVR() == EVR_PN, &undecodable);
    visit(e, text, undecodable);
  }
}

// The names of the texts of `item` whose bytes cannot all be decoded (a set nobody knows, a code
// its set does not have): what they mean is not known, so no other bytes can be made of them.
QStringList undecodableTexts(DcmItem& item) {
  QStringList names;
  forEachText(
      item, DicomTextDecoder(item),
      [&names](DcmElement* e, const QString&, bool undecodable) {
        if (undecodable) names << QString::fromLatin1(DcmTag(e->getTag()).getTagName());
      },
      [](DcmItem&) {});
  return names;
}

// "+hhmm" / "-hhmm" of an offset from UTC in seconds.
QString offsetText(int seconds) {
  const int minutes = std::abs(seconds) / 60;
  return QStringLiteral("%1%2%3")
      .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

bool DicomWriterSupport::loadHeader(const QString& path, DcmFileFormat& ff, QString* error) {
  const DicomStructureCheck::Result structure = DicomStructureCheck::checkFile(path);
  if (!structure.complete()) {
    if (error) *error = path + QStringLiteral(": ") + structure.describe();
    return false;
  }
  const QByteArray local = QFile::encodeName(path);
  const OFCondition c =
      ff.loadFileUntilTag(OFFilename(local.constData()), EXS_Unknown, EGL_noChange,
                          DCM_MaxReadLength, ERM_autoDetect, DCM_PixelData);
  if (c.bad() && error) *error = path + QStringLiteral(": ") + QString::fromLatin1(c.text());
  return c.good();
}

void DicomWriterSupport::copyPatientAndStudy(DcmItem& from, DcmItem& to) {
  for (const DcmTagKey& tag : kPatientAndStudyTags) {
    DcmElement* e = nullptr;
    if (from.findAndGetElement(tag, e).good() && e != nullptr) {
      // Values of lazily loaded elements must be in memory before cloning.
      e->loadAllDataIntoMemory();
      to.insert(static_cast<DcmElement*>(e->clone()), true);
    }
  }
  for (const DcmTagKey& tag : kType2Tags) {
    if (!to.tagExists(tag)) to.insertEmptyElement(tag);
  }
}

void DicomWriterSupport::fillPatientAndStudy(const hostmodules::StudyFields& study, DcmItem& to) {
  // The name as the study's file stores it, in its set: every component group, and bytes that
  // could not be decoded kept as they are. The texts after it go into that set, or all into
  // UTF-8 (putText).
  if (!study.patientNameBytes.isEmpty()) {
    if (!study.patientNameCharacterSet.isEmpty())
      to.putAndInsertString(DCM_SpecificCharacterSet,
                            study.patientNameCharacterSet.toLatin1().constData());
    to.putAndInsertString(DCM_PatientName, study.patientNameBytes.constData(),
                          Uint32(study.patientNameBytes.size()));
  } else {
    putText(to, DCM_PatientName, personNameOfDisplayForm(study.patientName));
  }
  putText(to, DCM_PatientID, study.patientID);
  to.putAndInsertString(
      DCM_PatientBirthDate,
      study.dateOfBirth.toString(QStringLiteral("yyyyMMdd")).toLatin1().constData());
  putText(to, DCM_PatientSex, study.patientSex);
  to.putAndInsertString(DCM_StudyInstanceUID, study.studyInstanceUID.toLatin1().constData());
  const QDateTime studyDate = study.date;
  to.putAndInsertString(
      DCM_StudyDate, studyDate.date().toString(QStringLiteral("yyyyMMdd")).toLatin1().constData());
  to.putAndInsertString(DCM_StudyTime,
                        studyDate.time().toString(QStringLiteral("HHmmss")).toLatin1().constData());
  // A study date read with its offset from UTC is written with it.
  if (studyDate.isValid() && studyDate.timeSpec() != Qt::LocalTime)
    to.putAndInsertString(DCM_TimezoneOffsetFromUTC,
                          offsetText(studyDate.offsetFromUtc()).toLatin1().constData());
  putText(to, DCM_ReferringPhysicianName, personNameOfDisplayForm(study.referringPhysician));
  putText(to, DCM_StudyID, study.studyID);
  putText(to, DCM_AccessionNumber, study.accessionNumber);
  putText(to, DCM_StudyDescription, study.studyDescription);
  for (const DcmTagKey& tag : kType2Tags) {
    if (!to.tagExists(tag)) to.insertEmptyElement(tag);
  }
}

void DicomWriterSupport::putText(DcmItem& item, const DcmTagKey& tag, const QString& value) {
  const QString cs = charsetOf(item);
  bool ascii = true, latin1 = true;
  for (const QChar c : value) {
    ascii = ascii && c.unicode() < 0x80;
    latin1 = latin1 && c.unicode() <= 0xFF;
  }
  bool utf8 = cs.section(QLatin1Char('\\'), 0, 0).trimmed() == QLatin1String("ISO_IR 192");
  // Whether `text` reads back as itself in the item's set as its bytes of the default repertoire
  // (nearly every set reads them as themselves; not "~" in JIS X 0201).
  const auto readsAsAscii = [&cs](const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return DicomTextDecoder(cs).decode(bytes.constData(), size_t(bytes.size())) == text;
  };
  QString written = value;
  if (!utf8) {
    bool fits = false;
    if (cs.isEmpty() || cs == QLatin1String("ISO_IR 6") || cs == QLatin1String("ISO_IR 100")) {
      fits = latin1;
      if (fits && !ascii && cs != QLatin1String("ISO_IR 100"))
        item.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    } else if (ascii) {
      fits = readsAsAscii(value);
    }
    if (!fits) {
      const QStringList undecodable = undecodableTexts(item);
      if (undecodable.isEmpty()) {
        convertToUtf8(item);
        utf8 = true;
      } else {
        // Texts whose bytes cannot be decoded cannot be put into another set: the item keeps its
        // own, and this text is written with what that set holds of it.
        for (QChar& c : written)
          if (c.unicode() >= 0x80) c = QLatin1Char('?');
        if (!readsAsAscii(written)) written.clear();
        N2LogError(QStringLiteral("%1 cannot be decoded in Specific Character Set \"%2\", which "
                                  "they keep: \"%3\" is written as \"%4\"")
                       .arg(undecodable.join(QStringLiteral(", ")), cs, value, written));
      }
    }
  }
  const QByteArray bytes = utf8 ? written.toUtf8() : written.toLatin1();
  item.putAndInsertString(tag, bytes.constData());
}

void DicomWriterSupport::convertToUtf8(DcmItem& item) {
  const DicomTextDecoder decoder(item);
  forEachText(
      item, decoder,
      [](DcmElement* e, QString text, bool) {
        // The padding is not part of the text.
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        e->putString(text.toUtf8().constData());
      },
      [](DcmItem& inner) { inner.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192"); });
  item.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
}

QString DicomWriterSupport::personNameOfDisplayForm(const QString& name) {
  const auto components = [](const QString& group) {
    QStringList words = group.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Five components at most: the words beyond go into the last one.
    while (words.size() > 5) words[4] += QLatin1Char(' ') + words.takeAt(5);
    return words.join(QLatin1Char('^'));
  };
  const QString simplified = name.simplified();
  // "Yamada Tarou (山田 太郎)": the alphabetic group, then the ideographic one.
  const qsizetype open = simplified.lastIndexOf(QStringLiteral(" ("));
  if (open > 0 && simplified.endsWith(QLatin1Char(')'))) {
    const QString alphabetic = simplified.left(open);
    const QString ideographic = simplified.mid(open + 2, simplified.size() - open - 3);
    if (!ideographic.trimmed().isEmpty() && ideographic.simplified() != alphabetic)
      return components(alphabetic) + QLatin1Char('=') + components(ideographic);
  }
  return components(simplified);
}

QString DicomWriterSupport::newUID(const char* root) {
  char buf[100];
  dcmGenerateUniqueIdentifier(buf, root);
  return QString::fromLatin1(buf);
}

namespace {

// The study's date and time as the reader places them (at the offset `ds` declares when it is
// one, else in local time), given again at `offset` seconds east of UTC: the data set's offset
// changes to the writer's own, and the study must stay at its moment. A study date without a
// time is left as it is (a day, not a moment).
void restateStudyDateTime(DcmItem& ds, const OFString& declared, int offset) {
  OFString date, time;
  ds.findAndGetOFString(DCM_StudyDate, date);
  ds.findAndGetOFString(DCM_StudyTime, time);
  if (date.empty() || time.empty()) return;
  int from = 0;
  const QString declaredText = QString::fromLatin1(declared.c_str());
  const DicomHeaderReader::OffsetForm form =
      DicomHeaderReader::timezoneOffsetForm(declaredText, &from);
  const bool zoned = form == DicomHeaderReader::OffsetForm::Offset;
  if (form == DicomHeaderReader::OffsetForm::Unreadable)
    N2LogError(
        QStringLiteral("the study's offset from UTC, \"%1\", is not one: its date and time "
                       "are taken as local time, as the database shows them")
            .arg(QString(declaredText.left(16))
                     .replace(QRegularExpression(QStringLiteral("[^ -~]")), QStringLiteral("?"))));
  const QTimeZone fromZone(from);
  const QDateTime study = DicomHeaderReader::parseDateTime(QString::fromLatin1(date.c_str()),
                                                           QString::fromLatin1(time.c_str()),
                                                           zoned ? &fromZone : nullptr);
  if (!study.isValid()) return;
  const QDateTime at = study.toTimeZone(QTimeZone(offset));
  if (at.date() == study.date() && at.time() == study.time()) return;  // the same wall clock
  const QString fraction = QString::fromLatin1(time.c_str()).section(QLatin1Char('.'), 1);
  const QString wall =
      at.toString(fraction.isEmpty() ? QStringLiteral("HHmmss") : QStringLiteral("HHmmss.zzz"));
  ds.putAndInsertString(DCM_StudyDate,
                        at.toString(QStringLiteral("yyyyMMdd")).toLatin1().constData());
  ds.putAndInsertString(DCM_StudyTime, wall.toLatin1().constData());
}

}  // namespace

void DicomWriterSupport::putCurrentDateTime(
    DcmItem& ds, std::initializer_list<std::pair<DcmTagKey, DcmTagKey>> tags) {
  static std::mutex mutex;
  static qint64 lastMs = 0;
  qint64 ms = 0;
  {
    std::lock_guard lock(mutex);
    ms = QDateTime::currentMSecsSinceEpoch();
    if (ms <= lastMs) ms = lastMs + 1;
    lastMs = ms;
  }
  // Local time at this machine's own offset at that moment, declared with it: never an offset
  // copied with the study (which may not be one, or may be another zone's), under which local
  // wall-clock times would name other moments.
  const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms);
  const int offset = moment.offsetFromUtc();
  // The whole value, as the reader takes it: several values are no offset.
  OFString declared;
  ds.findAndGetOFStringArray(DCM_TimezoneOffsetFromUTC, declared);
  restateStudyDateTime(ds, declared, offset);
  ds.putAndInsertString(DCM_TimezoneOffsetFromUTC, offsetText(offset).toLatin1().constData());
  const QByteArray date = moment.toString(QStringLiteral("yyyyMMdd")).toLatin1();
  const QByteArray time = (moment.toString(QStringLiteral("HHmmss.zzz")) + "000").toLatin1();
  for (const auto& [dateTag, timeTag] : tags) {
    ds.putAndInsertString(dateTag, date.constData());
    ds.putAndInsertString(timeTag, time.constData());
  }
}

namespace {

// The bytes of `ff` as saveFile() writes them into a file.
bool fileBytes(DcmFileFormat& ff, QByteArray* bytes, QString* error) {
  std::vector<char> buffer(1 << 20);
  DcmOutputBufferStream stream(buffer.data(), offile_off_t(buffer.size()));
  DcmWriteCache cache;
  const auto drain = [&] {
    void* data = nullptr;
    offile_off_t length = 0;
    stream.flushBuffer(data, length);
    if (length > 0) bytes->append(static_cast<const char*>(data), qsizetype(length));
  };
  bytes->clear();
  ff.transferInit();
  OFCondition c;
  while ((c = ff.write(stream, EXS_LittleEndianExplicit, EET_ExplicitLength, &cache, EGL_recalcGL,
                       EPD_withoutPadding)) == EC_StreamNotifyClient)
    drain();
  ff.transferEnd();
  if (c.bad()) {
    *error = QString::fromLatin1(c.text());
    return false;
  }
  stream.flush();
  drain();
  return true;
}

}  // namespace

bool DicomWriterSupport::saveNew(DcmFileFormat& ff, const QString& path, QString* error) {
  if (QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("%1 exists already").arg(path);
    return false;
  }
  QByteArray bytes;
  QString why;
  if (!fileBytes(ff, &bytes, &why)) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
  }
  int errorNumber = 0;
  if (SafeFile::writeNew(path, bytes, &why, true, &errorNumber)) return true;
  if (error) {
    *error = errorNumber == ENOSPC || errorNumber == EDQUOT
                 ? QStringLiteral("the disk is full (%1)").arg(why)
                 : why;
  }
  return false;
}

}  // namespace corviadicom
