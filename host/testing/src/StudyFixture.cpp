/*
 * Writes small synthetic DICOM files with DCMTK for tests, and edits files already written.
 * writeStudy builds one MR instance per requested image. All of them share one study UID and one
 * series UID, and patient fields are filled only where the spec gives them. setContentDateTime
 * rewrites two fields of a saved file. writeJpegBaselineImage takes an existing file as a template
 * and swaps its pixels for an encapsulated JPEG of a picture. Each function reports failure with
 * an empty list or false.
 */
#include "host/testing/StudyFixture.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <vector>

namespace hosttesting {

namespace {

// DCMTK writes a UID under `root` into the local buffer and returns that buffer, so the QByteArray
// copy must be made before the function returns.
QByteArray newUID(const char* root) {
  char uid[100];
  return QByteArray(dcmGenerateUniqueIdentifier(uid, root));
}

}  // namespace

QStringList writeStudy(const QString& folder, const StudySpec& spec) {
  // An empty list means the folder could not be made.
  if (!QDir().mkpath(folder)) return {};
  // An empty UID in the spec asks for a fresh one. Both UIDs are settled before the loop so that
  // every image of the call shares them.
  const QByteArray study = spec.studyInstanceUID.isEmpty() ? newUID(SITE_STUDY_UID_ROOT)
                                                           : spec.studyInstanceUID.toLatin1();
  const QByteArray series = spec.seriesInstanceUID.isEmpty() ? newUID(SITE_SERIES_UID_ROOT)
                                                             : spec.seriesInstanceUID.toLatin1();
  QStringList paths;
  for (int k = 0; k < spec.images; ++k) {
    DcmFileFormat file;
    DcmDataset* d = file.getDataset();
    const auto put = [d](const DcmTagKey& tag, const QString& value) {
      d->putAndInsertString(tag, value.toUtf8().constData());
    };
    const auto putPN = [d](const DcmTagKey& tag, const QString& value) {
      d->putAndInsertOFStringArray(tag, value.toUtf8().constData());
    };
    if (!spec.characterSet.isEmpty())
      d->putAndInsertOFStringArray(DCM_SpecificCharacterSet, spec.characterSet.constData());
    put(DCM_SOPClassUID, spec.sopClassUID);
    // Listed SOP instance UIDs go to the first images in order, and later images get fresh ones.
    // For example, two listed UIDs with three images give image 3 a generated UID.
    const QByteArray sop = k < spec.sopInstanceUIDs.size() ? spec.sopInstanceUIDs[k].toLatin1()
                                                           : newUID(SITE_INSTANCE_UID_ROOT);
    d->putAndInsertString(DCM_SOPInstanceUID, sop.constData());
    d->putAndInsertString(DCM_StudyInstanceUID, study.constData());
    d->putAndInsertString(DCM_SeriesInstanceUID, series.constData());
    // Raw name bytes win over `patientName` and are stored unconverted, with their exact length,
    // so a test can supply a name encoded in another character set.
    if (spec.patientNameBytes)
      d->putAndInsertOFStringArray(
          DCM_PatientName,
          OFString(spec.patientNameBytes->constData(), size_t(spec.patientNameBytes->size())));
    else if (spec.patientName)
      putPN(DCM_PatientName, *spec.patientName);
    if (spec.patientID) put(DCM_PatientID, *spec.patientID);
    if (spec.birthDate) put(DCM_PatientBirthDate, *spec.birthDate);
    // The study time is written only alongside a study date.
    if (spec.studyDate) {
      put(DCM_StudyDate, *spec.studyDate);
      put(DCM_StudyTime, spec.studyTime);
    }
    if (!spec.accessionNumber.isEmpty()) put(DCM_AccessionNumber, spec.accessionNumber);
    if (!spec.referringPhysician.isEmpty())
      putPN(DCM_ReferringPhysicianName, spec.referringPhysician);
    if (!spec.performingPhysician.isEmpty())
      putPN(DCM_PerformingPhysicianName, spec.performingPhysician);
    d->putAndInsertString(DCM_StudyID, "1");
    d->putAndInsertString(DCM_Modality, "MR");
    d->putAndInsertString(DCM_SeriesNumber, "1");
    d->putAndInsertString(DCM_SeriesDescription, "T2 axial");
    d->putAndInsertString(DCM_InstanceNumber, QByteArray::number(k + 1).constData());
    // Positions run "0\0\0", "0\0\3", "0\0\6" and so on, three apart along the normal of the axial
    // orientation below, matching the slice thickness of 3.
    d->putAndInsertString(DCM_ImagePositionPatient,
                          QByteArray("0\\0\\").append(QByteArray::number(k * 3)).constData());
    d->putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    d->putAndInsertString(DCM_PixelSpacing, "1\\1");
    d->putAndInsertString(DCM_SliceThickness, "3");
    // With `pixels` off the instance carries no image attributes at all, which suits a document
    // such as a structured report.
    if (spec.pixels) {
      d->putAndInsertUint16(DCM_SamplesPerPixel, 1);
      d->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
      d->putAndInsertUint16(DCM_Rows, 8);
      d->putAndInsertUint16(DCM_Columns, 8);
      d->putAndInsertUint16(DCM_BitsAllocated, 16);
      d->putAndInsertUint16(DCM_BitsStored, 12);
      d->putAndInsertUint16(DCM_HighBit, 11);
      d->putAndInsertUint16(DCM_PixelRepresentation, 0);
      std::vector<Uint16> pixels(64);
      // The value is i * 16 + k, so each slice differs. For k = 0 the largest value is 63 * 16 =
      // 1008, within the 12 stored bits.
      for (int i = 0; i < 64; ++i) pixels[size_t(i)] = Uint16(i * 16 + k);
      d->putAndInsertUint16Array(DCM_PixelData, pixels.data(), 64);
    }
    const QString path = QDir(folder).filePath(QStringLiteral("IM") + QString::number(k + 1) +
                                               QStringLiteral(".dcm"));
    // A failed save returns an empty list at once, and the files of earlier images remain on disk.
    if (file.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).bad())
      return {};
    paths << path;
  }
  return paths;
}

bool setContentDateTime(const QString& path, const QString& date, const QString& time) {
  DcmFileFormat file;
  const QByteArray local = QFile::encodeName(path);
  if (file.loadFile(local.constData()).bad()) return false;
  // The whole dataset is pulled into memory before the file is removed, so nothing still has to be
  // read from the old file when saving.
  file.loadAllDataIntoMemory();
  DcmDataset& ds = *file.getDataset();
  ds.putAndInsertString(DCM_ContentDate, date.toLatin1().constData());
  ds.putAndInsertString(DCM_ContentTime, time.toLatin1().constData());
  // False when removing or saving fails. The order matters: removal happens first, then the save
  // writes the edited dataset under the same name.
  return QFile::remove(path) && file.saveFile(local.constData()).good();
}

bool writeJpegBaselineImage(const QString& path, const QImage& picture, const QString& reference) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  // Qt encodes the picture as JPEG at quality 100 into memory; the reference file supplies every
  // other attribute.
  if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPG", 100)) return false;
  // Encapsulated fragments must have an even length, so odd JPEG data gets one zero byte of
  // padding.
  if (jpeg.size() % 2) jpeg.append('\0');
  DcmFileFormat ff;
  if (ff.loadFile(QFile::encodeName(reference).constData()).bad()) return false;
  DcmDataset* ds = ff.getDataset();
  ds->putAndInsertUint16(DCM_Rows, Uint16(picture.height()));
  ds->putAndInsertUint16(DCM_Columns, Uint16(picture.width()));
  ds->putAndInsertUint16(DCM_BitsAllocated, 8);
  ds->putAndInsertUint16(DCM_BitsStored, 8);
  ds->putAndInsertUint16(DCM_HighBit, 7);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  auto* pixels = new DcmPixelData(DCM_PixelData);
  auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
  // Encapsulated pixel data starts with a basic offset table item before any fragment; the whole
  // JPEG then follows as a single fragment.
  sequence->insert(new DcmPixelItem(DCM_PixelItemTag));  // the offset table, empty
  auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
  fragment->putUint8Array(reinterpret_cast<const Uint8*>(jpeg.constData()), Uint32(jpeg.size()));
  sequence->insert(fragment);
  // Marking the sequence as JPEG Process 1 lets DCMTK save the stored fragments as they are
  // instead of encoding pixels.
  pixels->putOriginalRepresentation(EXS_JPEGProcess1, nullptr, sequence);
  // Passing true replaces the reference file's own pixel data element; the dataset takes ownership
  // of the element and its sequence.
  ds->insert(pixels, true);
  return ff.saveFile(QFile::encodeName(path).constData(), EXS_JPEGProcess1).good();
}

}  // namespace hosttesting
