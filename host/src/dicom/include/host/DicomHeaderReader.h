#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// The header attributes the database indexes, as read from one DICOM file.
struct DicomHeaderFields {
  bool hasPreamble = false;  // the file starts with the 128-byte preamble and "DICM"
  QString sopClassUID, sopInstanceUID, modality;
  QString patientName, patientID, patientSex;
  QDate patientBirthDate;
  QString studyInstanceUID, studyID, studyDescription, accessionNumber;
  QString referringPhysician, performingPhysician, institutionName;
  QDateTime studyDate;
  QString seriesInstanceUID, seriesDescription;
  int seriesNumber = 0;
  QDateTime seriesDate;
  int instanceNumber = 0;
  // The instance's own moment: its content date and time, else (neither given) its
  // acquisition's. Invalid when what is given is no moment (TimeReading::UnreadableMoment): it
  // never falls back to another attribute's date, nor a time missing or malformed to midnight.
  QDateTime instanceDate;
  // The dates and times above are in the data set's Timezone Offset From UTC when it gives one
  // (a fixed offset), else in local time: a local time the clocks skipped is taken on the later
  // side of the gap (the wall clock read at the offset before it), and one they went through
  // twice on its later pass.
  enum class TimeReading : quint8 {
    Offset,            // at the data set's offset from UTC
    Local,             // no offset given (or an empty one): local time, one moment
    LocalRepeated,     // no offset given, and the clocks went back over this local time: its
                       // moment is one of two (taken on the later pass)
    UnreadableOffset,  // the offset given is not one ("+hhmm"/"-hhmm", one value): read as local
                       // time, its moment unknown
    UnreadableMoment,  // the instance's date and time are no moment (none given, a date that
                       // does not exist or is malformed, a time missing or malformed, several
                       // values): instanceDate is invalid, its moment unknown
  };
  TimeReading instanceTimeReading = TimeReading::Local;  // of instanceDate
  QString unreadableOffset;  // the offset's text when it is not one (at most 16 characters)
  // The instance's date and time as written, with their attributes' names, when they are no
  // moment: what the user is told ("Content Date “21000229”, Content Time “101010”").
  QString unreadableMoment;
  int numberOfFrames = 1, rows = 0, columns = 0;
  bool hasSliceLocation = false;
  double sliceLocation = 0.0;
  // The Patient Name as the file stores it (every component group, the padding left out) and
  // the Specific Character Set its bytes are in: what a file written for the study from its
  // record alone names the patient with.
  QByteArray patientNameBytes;
  QString specificCharacterSet;
  // Values the file gives that cannot be read, each taken as none (a date, a time as midnight, a
  // number as 0), named with the value as written ("Study Date \"2023-13-45\""): said in the
  // log when the file is read, not kept in the index.
  QStringList unreadable;
};

// Reads the header of a DICOM file, stopping before the pixel data (which is never loaded).
// Accepts files with or without the preamble and meta header. Texts are decoded from the
// file's character set (every set DICOM defines, code extensions included). Safe on hostile input:
// failure is a false result with a reason, never a crash. The whole file's structure is walked
// first (DicomStructureCheck): files that end early, nest sequences too deep or are not made of
// elements are refused.
class DicomHeaderReader {
 public:
  // Reads the file at `path`. False (with `error` set) when it is not a complete, well-formed
  // DICOM file, or lacks the SOP instance, series or study UID, or one of them is not a UID.
  // `incomplete`, when given, tells whether the file ended early or changed length while it was
  // read (it may still be being written). Files of up to a few tens of megabytes are read once,
  // whole: the structure check and DCMTK take the same bytes, and `contents`, when given,
  // receives them on success (empty for a larger file, which is read where it lies, and on
  // failure); its memory is read into when it has room.
  static bool readFile(const QString& path, DicomHeaderFields* out, QString* error = nullptr,
                       bool* incomplete = nullptr, QByteArray* contents = nullptr);
  // The same on bytes in memory (the fuzzer's entry).
  static bool readBuffer(const QByteArray& bytes, DicomHeaderFields* out, QString* error = nullptr);

  // "YYYYMMDD" (and "HHMMSS.ffffff", any precision) to a date and time; invalid on bad input.
  // A time missing or malformed counts as midnight here (a study's date and time, shown as such);
  // parseMoment() takes none.
  static QDate parseDate(const QString& da);
  static QDateTime parseDateTime(const QString& da, const QString& tm);
  // A time as parseDateTime takes it: "HHMMSS.ffffff" (or with colons), any precision, to the
  // millisecond: midnight for an empty text, invalid for one that is no time.
  static QTime readTime(const QString& tm);
  // A time value: "HH", "HHMM", "HHMMSS" or "HHMMSS.F..." (any precision; "HH:MM:SS" of older
  // files too), padding blanks left out; a leap second ("60") is the minute's last millisecond.
  // False for anything else (empty, other characters, several values, out of range).
  static bool parseTime(const QString& tm, QTime* time);
  // A date and time that are both well formed (parseDate, parseTime) as one moment, as
  // parseDateTime places it (in `zone`, else in local time); invalid for anything else.
  static QDateTime parseMoment(const QString& da, const QString& tm, const QTimeZone* zone,
                               bool* repeated = nullptr);
  // The same in `zone` (a fixed offset from UTC) when given, else in local time (localDateTime;
  // `repeated`, when given, tells a local time the clocks went through twice).
  static QDateTime parseDateTime(const QString& da, const QString& tm, const QTimeZone* zone,
                                 bool* repeated = nullptr);
  // A wall-clock date and time in local time as one moment: a time the clocks skipped (spring
  // forward) on the later side of the gap, read at the offset before it (02:30 in a gap from
  // 02:00 to 03:00 is 03:30 after it); a time they went through twice (the clocks went back) on
  // its later pass, `repeated` then set. Invalid only for an invalid date or time.
  static QDateTime localDateTime(const QDate& date, const QTime& time, bool* repeated = nullptr);
  // For a local time the clocks went through twice: the moment its repeated stretch of wall-clock
  // time first began (the start of its first pass), in milliseconds since the epoch. -1 for any
  // other time.
  static qint64 firstPassOfRepeatedTime(const QDateTime& local);
  // A Timezone Offset From UTC value ("+hhmm" or "-hhmm", -1200 to +1400) in seconds east of
  // UTC; false for anything else.
  static bool parseTimezoneOffset(const QString& value, int* seconds);
  // What a Timezone Offset From UTC value gives: none (no value, or blanks only: DICOM's empty
  // value), an offset (`seconds` set), or a value that is not one (its dates and times are then
  // read as local time, and their moment is unknown).
  enum class OffsetForm { None, Offset, Unreadable };
  static OffsetForm timezoneOffsetForm(const QString& value, int* seconds);
  // A person name value (decoded, delimiters kept) in the one form every window, list and
  // report shows: each group's components joined by blanks (empty ones dropped), the alphabetic
  // group followed by the ideographic one in parentheses ("Yamada Tarou (山田 太郎)"); without
  // an alphabetic group the ideographic one alone, without either the phonetic one.
  static QString displayPersonName(const QString& pn);
  // Whether `uid` is a UID: at most 64 characters, components of digits separated by single
  // dots, none empty, none with a leading zero except "0" itself.
  static bool isValidUID(const QString& uid);
};
