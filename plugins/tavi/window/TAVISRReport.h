#pragma once
// The report document of the TAVI plug-in: the framework report with the TAVI template
// ("template.html" in the folder "TAVI Report Plugin", the bundle's "diagram.svg" as a picture)
// and its content, built from plain values the window sets before each report.
//
// Sections. Each captured finding is a section of the report with a display flag (its values
// appear only when it is set), the path of its picture, its four orientation labels (left, right,
// top, bottom) and its values: lengths in cm, areas in cm², angles in degrees, texts. A value
// the window does not have is none: it shows as an empty value, never as 0.
//
// Pictures. Each image setter writes its picture as a new JPEG file (quality 90) and points the
// section at it; a null picture leaves the section without one. The files live in a private
// folder of this object (made on first use in the temporary folder, mode 0700, files created
// exclusively) and stay until the object goes, so a report produced twice keeps both sets; the
// object then removes its own files and its folder, nothing else. A picture that cannot be
// written leaves its section without a path and is logged.
//
// Escaping. Every value goes into the page as text, which the template engine HTML-escapes: the
// study fields come from DICOM files and the comments and conclusion from the user.
//
// Main thread only.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "TAVIStructuredReportFramework.h"

namespace tavi {

// A value of the report, with a getter of its own name and a setter.
#define TAVI_REPORT_PROPERTY(Type, name, setter) \
 public:                                         \
  const Type& name() const {                     \
    return m_##name;                             \
  }                                              \
  void setter(const Type& value) {               \
    m_##name = value;                            \
  }                                              \
                                                 \
 private:                                        \
  Type m_##name{};

class TAVISRReport : public TAVIStructuredReport {
  Q_OBJECT
 public:
  using Length = std::optional<float>;  // cm
  using Area = std::optional<float>;    // cm²
  using Angle = std::optional<float>;   // degrees
  using Text = std::optional<QString>;

  explicit TAVISRReport(QObject* parent = nullptr);
  ~TAVISRReport() override;

  static QString hiddenClass() { return QStringLiteral("corvia_hidden"); }

  // ---- Values ----
  TAVI_REPORT_PROPERTY(bool, displayAscendingAorta, setDisplayAscendingAorta)
  TAVI_REPORT_PROPERTY(QString, ascendingAortaImagePath, setAscendingAortaImagePath)
  TAVI_REPORT_PROPERTY(QStringList, ascendingAortaImageOrientation,
                       setAscendingAortaImageOrientation)
  TAVI_REPORT_PROPERTY(Length, ascendingAortaDiameter, setAscendingAortaDiameter)

  TAVI_REPORT_PROPERTY(bool, displaySinoTubularJunction, setDisplaySinoTubularJunction)
  TAVI_REPORT_PROPERTY(QString, sinoTubularJunctionImagePath, setSinoTubularJunctionImagePath)
  TAVI_REPORT_PROPERTY(QStringList, sinoTubularJunctionImageOrientation,
                       setSinoTubularJunctionImageOrientation)
  TAVI_REPORT_PROPERTY(Length, sinoTubularJunctionDiameter, setSinoTubularJunctionDiameter)

  TAVI_REPORT_PROPERTY(bool, displaySinusOfValsalva, setDisplaySinusOfValsalva)
  TAVI_REPORT_PROPERTY(QString, sinusOfValsalvaImagePath, setSinusOfValsalvaImagePath)
  TAVI_REPORT_PROPERTY(QStringList, sinusOfValsalvaImageOrientation,
                       setSinusOfValsalvaImageOrientation)
  TAVI_REPORT_PROPERTY(Length, sinusOfValsalvaDiameter1, setSinusOfValsalvaDiameter1)
  TAVI_REPORT_PROPERTY(Length, sinusOfValsalvaDiameter2, setSinusOfValsalvaDiameter2)
  TAVI_REPORT_PROPERTY(Length, sinusOfValsalvaDiameter3, setSinusOfValsalvaDiameter3)

  TAVI_REPORT_PROPERTY(bool, displayAorticValveAnnulus, setDisplayAorticValveAnnulus)
  TAVI_REPORT_PROPERTY(QString, aorticValveAnnulusImagePath, setAorticValveAnnulusImagePath)
  TAVI_REPORT_PROPERTY(QStringList, aorticValveAnnulusImageOrientation,
                       setAorticValveAnnulusImageOrientation)
  TAVI_REPORT_PROPERTY(Length, aorticValveAnnulusWidth, setAorticValveAnnulusWidth)
  TAVI_REPORT_PROPERTY(Length, aorticValveAnnulusHeight, setAorticValveAnnulusHeight)
  TAVI_REPORT_PROPERTY(Area, aorticValveAnnulusArea, setAorticValveAnnulusArea)

  TAVI_REPORT_PROPERTY(bool, displayAorticValve, setDisplayAorticValve)
  TAVI_REPORT_PROPERTY(QString, aorticValveImagePath, setAorticValveImagePath)
  TAVI_REPORT_PROPERTY(QStringList, aorticValveImageOrientation, setAorticValveImageOrientation)
  TAVI_REPORT_PROPERTY(Text, aorticValveCalcificationsScore, setAorticValveCalcificationsScore)
  TAVI_REPORT_PROPERTY(Text, aorticValveNumberOfCusps, setAorticValveNumberOfCusps)

  TAVI_REPORT_PROPERTY(bool, displayLeftMainOstium, setDisplayLeftMainOstium)
  TAVI_REPORT_PROPERTY(QString, leftMainOstiumImagePath, setLeftMainOstiumImagePath)
  TAVI_REPORT_PROPERTY(QStringList, leftMainOstiumImageOrientation,
                       setLeftMainOstiumImageOrientation)
  TAVI_REPORT_PROPERTY(Length, leftMainOstiumDistance, setLeftMainOstiumDistance)

  TAVI_REPORT_PROPERTY(bool, displayRightCoronaryOstium, setDisplayRightCoronaryOstium)
  TAVI_REPORT_PROPERTY(QString, rightCoronaryOstiumImagePath, setRightCoronaryOstiumImagePath)
  TAVI_REPORT_PROPERTY(QStringList, rightCoronaryOstiumImageOrientation,
                       setRightCoronaryOstiumImageOrientation)
  TAVI_REPORT_PROPERTY(Length, rightCoronaryOstiumDistance, setRightCoronaryOstiumDistance)

  TAVI_REPORT_PROPERTY(bool, displayThoracicAorta, setDisplayThoracicAorta)
  TAVI_REPORT_PROPERTY(QString, thoracicAortaImagePath, setThoracicAortaImagePath)
  TAVI_REPORT_PROPERTY(QStringList, thoracicAortaImageOrientation, setThoracicAortaImageOrientation)
  TAVI_REPORT_PROPERTY(Length, thoracicAortaMinDiameter, setThoracicAortaMinDiameter)
  TAVI_REPORT_PROPERTY(Text, thoracicAortaComment, setThoracicAortaComment)

  TAVI_REPORT_PROPERTY(bool, displayAbdominalAorta, setDisplayAbdominalAorta)
  TAVI_REPORT_PROPERTY(QString, abdominalAortaImagePath, setAbdominalAortaImagePath)
  TAVI_REPORT_PROPERTY(QStringList, abdominalAortaImageOrientation,
                       setAbdominalAortaImageOrientation)
  TAVI_REPORT_PROPERTY(Length, abdominalAortaMinDiameter, setAbdominalAortaMinDiameter)
  TAVI_REPORT_PROPERTY(Text, abdominalAortaComment, setAbdominalAortaComment)

  TAVI_REPORT_PROPERTY(bool, displayLeftIliacArtery, setDisplayLeftIliacArtery)
  TAVI_REPORT_PROPERTY(QString, leftIliacArteryImagePath, setLeftIliacArteryImagePath)
  TAVI_REPORT_PROPERTY(QStringList, leftIliacArteryImageOrientation,
                       setLeftIliacArteryImageOrientation)
  TAVI_REPORT_PROPERTY(Length, leftIliacArteryMinDiameter, setLeftIliacArteryMinDiameter)
  TAVI_REPORT_PROPERTY(Text, leftIliacArteryTortuosityScore, setLeftIliacArteryTortuosityScore)
  TAVI_REPORT_PROPERTY(Text, leftIliacArteryMaxAngle, setLeftIliacArteryMaxAngle)

  TAVI_REPORT_PROPERTY(bool, displayRightIliacArtery, setDisplayRightIliacArtery)
  TAVI_REPORT_PROPERTY(QString, rightIliacArteryImagePath, setRightIliacArteryImagePath)
  TAVI_REPORT_PROPERTY(QStringList, rightIliacArteryImageOrientation,
                       setRightIliacArteryImageOrientation)
  TAVI_REPORT_PROPERTY(Length, rightIliacArteryMinDiameter, setRightIliacArteryMinDiameter)
  TAVI_REPORT_PROPERTY(Text, rightIliacArteryTortuosityScore, setRightIliacArteryTortuosityScore)
  TAVI_REPORT_PROPERTY(Text, rightIliacArteryMaxAngle, setRightIliacArteryMaxAngle)

  TAVI_REPORT_PROPERTY(QString, tortuosityImagePath, setTortuosityImagePath)
  TAVI_REPORT_PROPERTY(Text, tortuosityComment, setTortuosityComment)

  TAVI_REPORT_PROPERTY(bool, displayOptimalProjectionAngle, setDisplayOptimalProjectionAngle)
  TAVI_REPORT_PROPERTY(Angle, optimalProjectionAngleSI, setOptimalProjectionAngleSI)
  TAVI_REPORT_PROPERTY(Angle, optimalProjectionAngleLR, setOptimalProjectionAngleLR)
  TAVI_REPORT_PROPERTY(Angle, optimalProjectionAngleRoll, setOptimalProjectionAngleRoll)

  TAVI_REPORT_PROPERTY(Text, conclusion, setConclusion)

 public:
  // ---- Pictures: each writes a new JPEG file and sets the section's path ----
  void setAscendingAortaImage(const QImage& image);
  void setSinoTubularJunctionImage(const QImage& image);
  void setSinusOfValsalvaImage(const QImage& image);
  void setAorticValveAnnulusImage(const QImage& image);
  void setAorticValveImage(const QImage& image);
  void setLeftMainOstiumImage(const QImage& image);
  void setRightCoronaryOstiumImage(const QImage& image);
  void setThoracicAortaImage(const QImage& image);
  void setAbdominalAortaImage(const QImage& image);
  void setLeftIliacArteryImage(const QImage& image);
  void setRightIliacArteryImage(const QImage& image);
  void setTortuosityImage(const QImage& image);

  // ---- Temporary files ----
  // The files written so far and not yet removed, oldest first.
  const QStringList& temporaryFiles() const { return m_tmpFiles; }
  // This object's private folder; empty until the first picture.
  QString temporaryFolder() const { return m_folder; }
  // Writes `image` as "<name>-<seconds since 1970, six decimals>.jpg" in the private folder and
  // lists it; the path, or empty for a null image or a failed write (logged).
  QString JPEGTemporaryFilePathFromImage(const QImage& image, const QString& name);
  // Removes the listed files and then the private folder (only when nothing else is in it).
  void removeTemporaryFiles();

  // ---- Framework hooks ----
  QString templateDirectoryName() const override;  // "TAVI Report Plugin"
  QString templateFilename() const override;       // "template.html"
  QString reportTypeName() const override;         // report-language "TAVI Report"
  QStringList filesToCopyToLibrary() const override;
  // Texts only; see the template for their use.
  QVariantMap contentDictionnary() override;

 private:
  QString m_folder;
  QStringList m_tmpFiles;
};

#undef TAVI_REPORT_PROPERTY

}  // namespace tavi
