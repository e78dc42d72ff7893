#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QByteArray>
#include <QString>

#include "DicomModules.h"

namespace corviadicom {

// What the host's DICOM writers share: the Patient and General Study modules copied whole from
// a reference file of the study, text encoding in the copied character set, new UIDs, strictly
// increasing content times and the no-overwrite save.
class DicomWriterSupport {
 public:
  // Loads the header (no pixel data) of `path` into `ff`. False with `error` on failure.
  static bool loadHeader(const QString& path, DcmFileFormat& ff, QString* error);
  // Copies the Patient, Patient Study and General Study modules (and the character set) from
  // `from` to `to`, then makes sure every type 2 attribute of those modules is present.
  static void copyPatientAndStudy(DcmItem& from, DcmItem& to);
  // Fills the same modules from the study record when no reference file can be read.
  static void fillPatientAndStudy(const hostmodules::StudyFields& study, DcmItem& to);
  // Puts `value` into `tag`, encoded in the item's character set (UTF-8 for "ISO_IR 192",
  // Latin-1 otherwise; an item without a character set gets "ISO_IR 100" when the value needs
  // more than ASCII).
  static void putText(DcmItem& item, const DcmTagKey& tag, const QString& value);
  static QString newUID(const char* root);
  // Current local date "YYYYMMDD" and time "HHMMSS.ffffff", at least one millisecond after the
  // previous stamp handed out in this process, so saves of one second still order.
  static void contentStamp(QString* date, QString* time);
  // Saves `ff` as a new file at `path` (explicit little endian, meta header), never replacing
  // an existing file. False with `error` on failure.
  static bool saveNew(DcmFileFormat& ff, const QString& path, QString* error);
};

}  // namespace corviadicom
