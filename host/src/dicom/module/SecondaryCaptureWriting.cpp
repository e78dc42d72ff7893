/*
 * Builds a DICOM Secondary Capture image from an RGB pixel buffer and writes it to path. Patient
 * and study attributes come from the header of the source image, so the capture joins that study.
 * Attributes are filled module by module: SOP Common, series, equipment, image, then pixel data.
 * Failures are logged, passed back through errorOut when it is given, and signalled by an empty
 * return; success returns path.
 */
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QImage>

#include "DicomModuleParts.h"
#include "DicomWriterSupport.h"
#include "foundation/Log.h"
#include "host/DCMAbstractSyntaxUID.h"

namespace corviadicom {

QString writeSecondaryCapture(const hostmodules::SecondaryCapture& capture, const QString& path,
                              QString* errorOut) {
  const auto fail = [&](const QString& why) {
    N2LogError(QStringLiteral("DICOM image not written: %1").arg(why));
    if (errorOut) *errorOut = why;
    return QString();
  };
  DcmFileFormat ref;
  QString error;
  // The source header is loaded before path is checked, so a bad source is reported ahead of a
  // missing path.
  if (!DicomWriterSupport::loadHeader(capture.sourcePath, ref, &error)) return fail(error);
  if (path.isEmpty()) return fail(QStringLiteral("no path to write to"));

  DcmFileFormat out;
  DcmDataset& ds = *out.getDataset();
  DicomWriterSupport::copyPatientAndStudy(*ref.getDataset(), ds);

  // An empty series UID starts a new series, while passing an earlier one puts several captures
  // into the same series.
  QString seriesUID = capture.seriesInstanceUID;
  if (seriesUID.isEmpty()) seriesUID = DicomWriterSupport::newUID(SITE_SERIES_UID_ROOT);
  const QString sopUID = DicomWriterSupport::newUID(SITE_INSTANCE_UID_ROOT);
  // All four date and time pairs receive the same current moment.
  DicomWriterSupport::putCurrentDateTime(
      ds, {{DCM_InstanceCreationDate, DCM_InstanceCreationTime},
           {DCM_SeriesDate, DCM_SeriesTime},
           {DCM_ContentDate, DCM_ContentTime},
           {DCM_DateOfSecondaryCapture, DCM_TimeOfSecondaryCapture}});
  const auto put = [&ds](const DcmTagKey& tag, const QString& v) {
    ds.putAndInsertString(tag, v.toLatin1().constData());
  };
  // SOP Common
  put(DCM_SOPClassUID, DCMAbstractSyntaxUID::secondaryCaptureImageStorage());
  put(DCM_SOPInstanceUID, sopUID);
  // General Series
  put(DCM_Modality, QStringLiteral("OT"));
  put(DCM_SeriesInstanceUID, seriesUID);
  put(DCM_SeriesNumber, QString::number(capture.seriesNumber));
  DicomWriterSupport::putText(ds, DCM_SeriesDescription, capture.seriesDescription);
  // Laterality, and PatientOrientation below, are inserted present but empty rather than left out.
  ds.insertEmptyElement(DCM_Laterality);
  // General Equipment, SC Equipment
  put(DCM_Manufacturer, QStringLiteral("Corvia"));
  put(DCM_ConversionType, QStringLiteral("WSD"));
  // General Image, SC Image
  put(DCM_InstanceNumber, QStringLiteral("1"));
  ds.insertEmptyElement(DCM_PatientOrientation);
  put(DCM_BurnedInAnnotation, QStringLiteral("NO"));
  // Image Pixel
  ds.putAndInsertUint16(DCM_SamplesPerPixel, 3);
  put(DCM_PhotometricInterpretation, QStringLiteral("RGB"));
  ds.putAndInsertUint16(DCM_PlanarConfiguration, 0);
  ds.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(capture.height));
  ds.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(capture.width));
  ds.putAndInsertUint16(DCM_BitsAllocated, 8);
  ds.putAndInsertUint16(DCM_BitsStored, 8);
  ds.putAndInsertUint16(DCM_HighBit, 7);
  ds.putAndInsertUint16(DCM_PixelRepresentation, 0);
  // DCMTK copies the pixel bytes into the dataset, so capture.pixels is not needed once this call
  // returns.
  ds.putAndInsertUint8Array(DCM_PixelData,
                            reinterpret_cast<const Uint8*>(capture.pixels.constData()),
                            static_cast<unsigned long>(capture.pixels.size()));

  if (!DicomWriterSupport::saveNew(out, path, &error)) return fail(error);
  return path;
}

}  // namespace corviadicom
