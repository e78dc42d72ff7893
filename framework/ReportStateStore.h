#pragma once
// Where a report plug-in keeps its working state: XML property lists inside DICOM SR images of
// the study, in series of the plug-in's own number and description (every save adds one SR).
//
// Reading is a pure query: candidates() looks at every series of the plug-in and answers its
// SRs from the latest by the moment of their content date and time (at the offset from UTC the
// file gives, else local time; fractions of a second count), then instance number, then SOP
// instance UID (the same order every run), with those dated after now last; it changes nothing. The
// window loads the first that reads and validates, so a damaged or future-dated SR never hides the
// good state (a future-dated one that reads whole is offered to the user instead of passed over).
// Tidying is a step of its own: mergeSeries() gathers the plug-in's series into the last one and
// deletes the others from the database (the window does it once when it opens).
//
// A stored state is outside input: read() refuses a file or payload above the caller's bound
// before parsing it, and an SR that names another patient than the study's.
//
// Failures come back as kit::Result with the reason; the caller logs them and tells the user
// (kit/Result.h). Exceptions of the host database are caught here and logged. Main thread only
// (the host database's objects belong to it; the import of a written state goes through an
// independent database on other threads).

#include <QList>
#include <QString>
#include <QVariant>

#include "ReportFrameworkNamespace.h"
#include "foundation/PropertyList.h"
#include "kit/Result.h"

class DicomImage;
class DicomSeries;
class DicomStudy;

namespace CORVIA_FW_NS {

class ReportStateStore {
 public:
  ReportStateStore(int seriesID, QString seriesDescription);

  // The SR series of this plug-in in `study` (number, description and an SR class), in the
  // study's order.
  QList<DicomSeries*> series(DicomStudy* study) const;
  // The saved states of this plug-in in `study`, latest first (see above). Writes nothing.
  QList<DicomImage*> candidates(DicomStudy* study) const;
  // Whether `a` and `b` are two states of the same moment and instance number, which only their
  // SOP instance UIDs order.
  static bool tie(const DicomImage* a, const DicomImage* b);
  // Whether `image` is dated after `now` (milliseconds since the epoch): such states come last
  // in candidates().
  static bool isDatedAfter(const DicomImage* image, qint64 now);
  // The first of candidates(), or null.
  DicomImage* latest(DicomStudy* study) const;
  // Merges every series of this plug-in into the last one, deletes the others and saves the
  // database. Nothing to do with fewer than two. Errors are logged (N2LogExceptionWithStack).
  void mergeSeries(DicomStudy* study) const;

  // The bound of a saved state's payload when the plug-in sets none (states without pictures).
  static constexpr qint64 kDefaultMaximumBytes = 8 * 1024 * 1024;
  // What an SR file may hold beyond its base64 payload.
  static constexpr qint64 kFileOverhead = 1024 * 1024;

  // The property list stored in `image` (a dictionary or not: the caller checks), its texts
  // cleaned as write() cleans them (one log line says what was left out), or why not:
  // the file is missing or unreadable, its payload is larger than `maximumBytes` (checked
  // before parsing), or it names another patient than `study` (when given). With `reading`, a
  // key repeated in a dictionary keeps its first value and is reported there
  // (n2::PropertyList::fromXml).
  kit::Result<QVariant> read(DicomImage* image, const DicomStudy* study = nullptr,
                             qint64 maximumBytes = kDefaultMaximumBytes,
                             n2::PropertyListReading* reading = nullptr) const;
  // Writes `state` as a new SR of `study` and imports it into the study's database. Its texts
  // are stored cleaned (n2::string::cleanedTexts: no direction overrides, no controls), as the
  // report prints them; one log line says what was left out.
  kit::Result<> write(const QVariant& state, DicomStudy* study) const;

 private:
  int m_seriesID;
  QString m_description;
};

}  // namespace CORVIA_FW_NS
