#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <utility>

#include "DicomModules.h"

namespace corviadicom {

// What the host's DICOM writers share: the Patient and General Study modules copied whole from
// a reference file of the study, texts that read back as written, new UIDs, strictly increasing
// content times in the data set's offset from UTC, and the save that is whole or nothing.
class DicomWriterSupport {
 public:
  // Loads the header (no pixel data) of `path` into `ff`. False with `error` on failure.
  static bool loadHeader(const QString& path, DcmFileFormat& ff, QString* error);
  // Copies the Patient, Patient Study and General Study modules (with the character set and the
  // offset from UTC their texts, dates and times are in, until putCurrentDateTime gives them at
  // the writer's own) from `from` to `to`, then makes sure every type 2 attribute of those
  // modules is present.
  static void copyPatientAndStudy(DcmItem& from, DcmItem& to);
  // Fills the same modules from the study record when no file of the study can be read. The
  // texts are the record's, which the database compares a file's with: the Patient Name is the
  // one the study's file stores, in its set (made from the display form only when the record has
  // none), and the Referring Physician's Name is made from its display form.
  static void fillPatientAndStudy(const hostmodules::StudyFields& study, DcmItem& to);
  // Puts `value` into `tag` so that it reads back as `value`: in the item's character set when
  // that set holds it as it is (no declaration and "ISO_IR 100": Latin-1, "ISO_IR 192": UTF-8,
  // any other set: a text of the default repertoire that it reads unchanged); else the item's
  // texts are converted to UTF-8 first (convertToUtf8). An item without a character set gets
  // "ISO_IR 100" when the value needs Latin-1. An item holding texts whose bytes cannot be
  // decoded keeps its set and their bytes: `value` is then written with what that set holds of
  // it, each other character as "?" (logged).
  static void putText(DcmItem& item, const DcmTagKey& tag, const QString& value);
  // Every text of `item` and its sequences (the value representations the character set applies
  // to), decoded from the set it declares as the host reads it, written again in UTF-8; the item
  // then declares "ISO_IR 192".
  static void convertToUtf8(DcmItem& item);
  // A Person Name value whose display form (DicomHeaderReader::displayPersonName) is `name`:
  // words are components, a last part in parentheses the ideographic group.
  static QString personNameOfDisplayForm(const QString& name);
  static QString newUID(const char* root);
  // The current moment as date "YYYYMMDD" and time "HHMMSS.ffffff" into each (date, time) pair
  // of tags of `ds`, at least one millisecond after the previous stamp handed out in this
  // process (so saves of one second still order). The moment is given in local time and this
  // machine's offset from UTC at that moment is declared (Timezone Offset From UTC), whatever
  // `ds` declared before: a reader in another zone, or after the clocks changed, orders it by
  // its moment. The study date and time copied into `ds` are given again at that offset, so
  // that they keep their moment (as the reader placed them under the offset `ds` declared, or
  // in local time where it declared none or one that is not one).
  static void putCurrentDateTime(DcmItem& ds,
                                 std::initializer_list<std::pair<DcmTagKey, DcmTagKey>> tags);
  // Saves `ff` as a new file at `path` (explicit little endian, meta header), never replacing
  // an existing file, and whole or not at all: its bytes are made in memory, written, flushed
  // and read back before the file takes its name; nothing stays behind when any step fails.
  // False with `error` on failure ("the disk is full" when it is).
  static bool saveNew(DcmFileFormat& ff, const QString& path, QString* error);
};

}  // namespace corviadicom
