#pragma once
// One 2D image (one frame of one DICOM file) with its pixels and geometry, as the viewer shows it.
//
// Monochrome images (MONOCHROME1/2, 8 or 16 bits allocated, signed or unsigned) hold their values
// after the modality rescale (slope, intercept), the same values the ROI and pixel read-outs use:
// whole values of 8 or 16 bits as such (a CT's in 16 bits), others as floats, in a block they
// share with the other images of their series (the 2D viewer's, which its volume uses too); 8-bit
// RGB images are held as colour and their values are the luminance.
// Uncompressed, RLE, JPEG (baseline, extended, lossless) and JPEG-LS transfer syntaxes are read;
// other compressions fail with a clear error.
//
// Lengths are millimetres; pixel spacings are millimetres per pixel, 0 when the file has none.
// Pixel coordinates are those of ROI points: pixel (i, j) covers [i, i+1) x [j, j+1), so the
// point (0.5, 0.5) is Image Position (Patient) (see ImagePlaneGeometry).
// Not thread-safe; immutable after loading except for the window (`changeWLWW`).

#include <QImage>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "host/DCMPixVOI.h"
#include "host/DCMPixValues.h"
#include "host/ImagePlaneGeometry.h"

class DicomImage;
class PixelStore;

class DCMPix {
 public:
  // Loads every frame of the DICOM file at `path` (one DCMPix per frame). An empty result means
  // failure; `error` then says why (missing file, not DICOM, no pixels, unsupported encoding,
  // inconsistent sizes). Never decodes beyond the pixel data the file holds.
  static std::vector<std::unique_ptr<DCMPix>> loadFile(const QString& path,
                                                       QString* error = nullptr);
  // Loads the file stored for a database image `record` as that image: a file that holds
  // another one since (another patient's written over it), or anything but a regular file at its
  // path, fails as loadFile does, saying so.
  static std::vector<std::unique_ptr<DCMPix>> loadStoredImage(const DicomImage& record,
                                                              QString* error = nullptr);

  // Geometry of a computed image: its pixel spacings and, when `oriented`, the patient position
  // of its first pixel's centre and its row and column direction cosines.
  struct ComputedGeometry {
    double spacingX = 0, spacingY = 0;
    bool oriented = false;
    std::array<double, 3> origin{};
    std::array<double, 6> orientation{1, 0, 0, 0, 1, 0};
    double sliceLocation = 0, sliceThickness = 0;
  };
  // An image the viewer computes (a plane or curved reformation of a series), shown and
  // measured like a file's image: `like` gives the patient, study, series, modality and current
  // window; the size, the values (row by row, width * height, after rescale) and the geometry
  // are the new image's own. It has no file (srcFile empty) and no database record. Null when
  // the size is not positive or the values do not fill it.
  static std::unique_ptr<DCMPix> computedImage(const DCMPix& like, int width, int height,
                                               DCMPixValues values,
                                               const ComputedGeometry& geometry);

  QString srcFile() const { return m_srcFile; }
  int frameNo() const { return m_frame; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  bool isRGB() const { return m_rgb; }

  double pixelSpacingX() const { return m_spacingX; }  // mm per pixel along a row
  double pixelSpacingY() const { return m_spacingY; }  // mm per pixel down a column
  bool hasPixelSpacing() const { return m_spacingX > 0 && m_spacingY > 0; }
  double sliceLocation() const { return m_sliceLocation; }
  double sliceThickness() const { return m_sliceThickness; }
  // Image Position (Patient) of the first pixel and Image Orientation (Patient) (row direction
  // cosines, then column direction cosines); `hasOrientation` false when the file has none.
  double originX() const { return m_origin[0]; }
  double originY() const { return m_origin[1]; }
  double originZ() const { return m_origin[2]; }
  const std::array<double, 6>& orientation() const { return m_orientation; }
  bool hasOrientation() const { return m_hasOrientation; }
  int instanceNumber() const { return m_instanceNumber; }
  // Body Part Examined, as stored (trimmed); empty when the file has none.
  QString bodyPartExamined() const { return m_bodyPartExamined; }

  // Patient geometry. The nine orientation values: row, column and normal (row x column).
  void orientation(float out[9]) const;
  // Origin, orientation, spacing (1 mm without one) and size as one value.
  ImagePlaneGeometry planeGeometry() const;
  // Pixel point to patient coordinates, and patient coordinates to millimetres in the image
  // plane from the pixel point (0, 0); see ImagePlaneGeometry.
  void convertPixX(float x, float y, float out[3]) const;
  void convertDICOMCoords(const float in[3], float out[3]) const;
  // The image content in pixel coordinates: (0, 0, width, height).
  QRectF contentFrameRect() const;

  QString sopInstanceUID() const { return m_sopInstanceUID; }
  QString seriesInstanceUID() const { return m_seriesInstanceUID; }
  QString studyInstanceUID() const { return m_studyInstanceUID; }
  // As stored, decoded: "^" and "=" delimit its components and groups
  // (DicomHeaderReader::displayPersonName gives the form shown).
  QString patientName() const { return m_patientName; }
  QString seriesDescription() const { return m_seriesDescription; }
  QString modality() const { return m_modality; }

  // Pixel values after rescale, row by row (width * height). For an image read from a file, a
  // copy made when first asked for (getPixelValue reads the values without one).
  const DCMPixValues& fImage() const;
  // The value at (x, y); 0 outside the image.
  float getPixelValue(int x, int y) const;
  float minValue() const { return m_min; }
  float maxValue() const { return m_max; }

  // The window stored in the file (its first Window Center/Width, the frame's own in an enhanced
  // image), or one spanning the value range when the file has none.
  double savedWL() const { return m_savedWL; }
  double savedWW() const { return m_savedWW; }
  // The current window; starts at the saved one.
  double wl() const { return m_wl; }
  double ww() const { return m_ww; }
  // Sets the window; the width is kept at least minimumWindowWidth(). A window of other numbers
  // than the current one is shown from then on, in place of the file's VOI LUT.
  void changeWLWW(double wl, double ww);
  // The file's display again: its VOI LUT when it has one, at its saved window.
  void resetWindow();
  // How the window maps values to grey. False: DICOM's linear function, for whole values (a
  // window of width w at centre c shows c - 0.5 - (w - 1) / 2 black and c - 0.5 + (w - 1) / 2
  // white, at least 1 wide; 1 wide, a threshold: c - 0.5 and below black, the rest white). True,
  // for values with fractions that need a narrower window: the window's numbers as they read (c - w
  // / 2 black, c + w / 2 white), down to a fraction of the values' range.
  bool exactWindow() const { return m_exactWindow; }
  double minimumWindowWidth() const;
  // The function the file says the window is taken through (its VOI LUT Function: LINEAR, or
  // LINEAR_EXACT, which is the exact reading above whatever the values, or SIGMOID).
  DCMPixVOIFunction voiFunction() const { return m_voiFunction; }
  // The file's VOI LUT (its VOI LUT Sequence's first table; the frame's own in an enhanced
  // image), null when it has none; and whether the picture shows the values through it, as it
  // does at first, until a window is set (changeWLWW) and again after resetWindow().
  const DCMPixVOILUT* voiLUT() const { return m_voiLut.get(); }
  bool showsVOILUT() const { return m_voiLut && m_showsVoiLut; }

  // The image for display with the current window (8-bit grey, or RGB for colour images).
  QImage image() const;

  // The database record of the file, when the viewer was opened from the database; not owned.
  DicomImage* imageObj() const { return m_imageObj; }
  void setImageObj(DicomImage* image) { m_imageObj = image; }

 private:
  friend class SeriesReader;
  friend class SeriesVolume;
  DCMPix() = default;
  // Whether the values live in a store (m_store, from m_offset) rather than in m_values.
  bool stored() const { return m_store != nullptr; }

  QString m_srcFile;
  int m_frame = 0;
  int m_width = 0, m_height = 0;
  bool m_rgb = false;
  bool m_inverted = false;  // MONOCHROME1
  double m_spacingX = 0, m_spacingY = 0;
  double m_sliceLocation = 0, m_sliceThickness = 0;
  std::array<double, 3> m_origin{};
  std::array<double, 6> m_orientation{1, 0, 0, 0, 1, 0};
  bool m_hasOrientation = false;
  int m_instanceNumber = 0;
  QString m_sopInstanceUID, m_seriesInstanceUID, m_studyInstanceUID, m_patientName,
      m_seriesDescription, m_modality, m_bodyPartExamined;
  std::shared_ptr<const PixelStore> m_store;
  size_t m_offset = 0;
  mutable DCMPixValues m_values;
  QImage m_rgbImage;
  float m_min = 0, m_max = 0;
  double m_savedWL = 0, m_savedWW = 1, m_wl = 0, m_ww = 1;
  bool m_exactWindow = false;
  DCMPixVOIFunction m_voiFunction = DCMPixVOIFunction::Linear;
  std::shared_ptr<const DCMPixVOILUT> m_voiLut;
  bool m_showsVoiLut = true;
  DicomImage* m_imageObj = nullptr;
};
