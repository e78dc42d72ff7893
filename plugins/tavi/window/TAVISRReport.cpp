#include "TAVISRReport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include "ReportTemplate.h"
#include "TAVIFormat.h"
#include "foundation/Log.h"
#include "host/DicomStudy.h"

namespace tavi {

namespace {

const QString kShown = QStringLiteral("");

QString length(const TAVISRReport::Length& value) {
  return value ? TAVIFormat::formattedStringWithUnitsForValueInCentimeters(*value) : kShown;
}

QString area(const TAVISRReport::Area& value) {
  return value ? TAVIFormat::formattedStringWithUnitsForValueInSquareCentimeters(*value) : kShown;
}

QString angle(const TAVISRReport::Angle& value) {
  return value ? TAVIFormat::angleString(*value) : kShown;
}

QString classFor(bool shown) {
  return shown ? kShown : TAVISRReport::hiddenClass();
}

// A study text and its companion class: shown when the study gives a text.
void putStudyText(QVariantMap& content, const QString& key, const QString& value) {
  content.insert(key, value.isEmpty() ? kShown : value);
  content.insert(key + QStringLiteral("_class"), classFor(!value.isEmpty()));
}

// What every section with a picture has, whatever its display flag: the picture's path and the
// four orientation labels when there are exactly four.
void putPicture(QVariantMap& content, const QString& word, const QString& path,
                const QStringList& orientation) {
  if (!path.isEmpty()) content.insert(word + QStringLiteral("_img_path"), path);
  if (orientation.size() != 4) return;
  const char* sides[] = {"left", "right", "top", "bottom"};
  for (int i = 0; i < 4; ++i)
    content.insert(word + QStringLiteral("_img_orientation_") + QLatin1String(sides[i]),
                   orientation[i]);
}

// A row shown only for a non-empty text.
void putOptionalText(QVariantMap& content, const QString& key, const TAVISRReport::Text& text) {
  const bool shown = text && !text->isEmpty();
  content.insert(key + QStringLiteral("_class"), classFor(shown));
  if (shown) content.insert(key, *text);
}

}  // namespace

TAVISRReport::TAVISRReport(QObject* parent) : TAVIStructuredReport(parent) {}

TAVISRReport::~TAVISRReport() {
  removeTemporaryFiles();
}

// ---- Pictures ----

QString TAVISRReport::JPEGTemporaryFilePathFromImage(const QImage& image, const QString& name) {
  if (image.isNull()) return {};
  if (m_folder.isEmpty()) {
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("TAVI-XXXXXX")));
    if (!folder.isValid()) {
      N2LogError(QStringLiteral("no private folder for the report's pictures: %1")
                     .arg(folder.errorString()));
      return {};
    }
    folder.setAutoRemove(false);
    m_folder = folder.path();
  }

  const QString stamp =
      QString::asprintf("%f", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  QFile file;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // One arg() call: a "%3" in the name stays text and never takes the attempt's number.
    const QString base =
        attempt == 0 ? QStringLiteral("%1-%2").arg(name, stamp)
                     : QStringLiteral("%1-%2-%3").arg(name, stamp, QString::number(attempt));
    file.setFileName(QDir(m_folder).filePath(base + QStringLiteral(".jpg")));
    // Created here and nowhere else: an existing file is never opened, replaced or followed.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    if (!file.exists()) break;
  }
  if (!file.isOpen()) {
    N2LogError(QStringLiteral("picture \"%1\" not written: %2").arg(name, file.errorString()));
    return {};
  }
  QImageWriter writer(&file, "jpeg");
  writer.setQuality(90);
  const QImage opaque =
      image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
  const bool written = writer.write(opaque) && file.flush();
  file.close();
  if (!written) {
    N2LogError(QStringLiteral("picture \"%1\" not written to %2: %3")
                   .arg(name, file.fileName(), writer.errorString()));
    file.remove();
    return {};
  }
  m_tmpFiles.append(file.fileName());
  return file.fileName();
}

void TAVISRReport::removeTemporaryFiles() {
  for (const QString& path : std::as_const(m_tmpFiles)) QFile::remove(path);
  m_tmpFiles.clear();
  if (!m_folder.isEmpty() && !QDir().rmdir(m_folder))
    N2LogError(
        QStringLiteral("the report's picture folder %1 is not empty; left as it is").arg(m_folder));
  m_folder.clear();
}

#define TAVI_IMAGE_SETTER(Setter, word, pathSetter)                          \
  void TAVISRReport::Setter(const QImage& image) {                           \
    pathSetter(JPEGTemporaryFilePathFromImage(image, QStringLiteral(word))); \
  }

TAVI_IMAGE_SETTER(setAscendingAortaImage, "ascending_aorta", setAscendingAortaImagePath)
TAVI_IMAGE_SETTER(setSinoTubularJunctionImage, "sino_tubular_junction",
                  setSinoTubularJunctionImagePath)
TAVI_IMAGE_SETTER(setSinusOfValsalvaImage, "sinus_of_valsalva", setSinusOfValsalvaImagePath)
TAVI_IMAGE_SETTER(setAorticValveAnnulusImage, "aortic_valve_annulus",
                  setAorticValveAnnulusImagePath)
TAVI_IMAGE_SETTER(setAorticValveImage, "aortic_valve", setAorticValveImagePath)
TAVI_IMAGE_SETTER(setLeftMainOstiumImage, "left_main_ostium", setLeftMainOstiumImagePath)
TAVI_IMAGE_SETTER(setRightCoronaryOstiumImage, "right_coronary_ostium",
                  setRightCoronaryOstiumImagePath)
TAVI_IMAGE_SETTER(setThoracicAortaImage, "thoracic_aorta", setThoracicAortaImagePath)
TAVI_IMAGE_SETTER(setAbdominalAortaImage, "abdominal_aorta", setAbdominalAortaImagePath)
TAVI_IMAGE_SETTER(setLeftIliacArteryImage, "left_iliac_artery", setLeftIliacArteryImagePath)
TAVI_IMAGE_SETTER(setRightIliacArteryImage, "right_iliac_artery", setRightIliacArteryImagePath)
TAVI_IMAGE_SETTER(setTortuosityImage, "tortuosity", setTortuosityImagePath)

#undef TAVI_IMAGE_SETTER

// ---- Hooks ----

QString TAVISRReport::templateDirectoryName() const {
  return QStringLiteral("TAVI Report Plugin");
}

QString TAVISRReport::templateFilename() const {
  return QStringLiteral("template.html");
}

QString TAVISRReport::reportTypeName() const {
  return reportLanguageString(QStringLiteral("TAVI Report"));
}

QStringList TAVISRReport::filesToCopyToLibrary() const {
  return {bundle().pathForResource(QStringLiteral("template"), QStringLiteral("html"))};
}

QVariantMap TAVISRReport::contentDictionnary() {
  QVariantMap content;

  // Study information.
  const DicomStudy* study = dicomStudy();
  if (study && study->date().isValid())
    content.insert(QStringLiteral("study_date"), formatDateTime(study->date()));
  const bool named = study && !study->name().isNull();
  content.insert(QStringLiteral("patient_name_class"), classFor(named));
  content.insert(QStringLiteral("patient_name"), named ? study->name() : kShown);
  putStudyText(content, QStringLiteral("patient_birthdate"),
               study ? formatDate(study->dateOfBirth()) : QString());
  putStudyText(content, QStringLiteral("patient_id"), study ? study->patientID() : QString());
  content.insert(QStringLiteral("report_date"), formatDate(QDate::currentDate()));
  putStudyText(content, QStringLiteral("study_accession_number"),
               study ? study->accessionNumber() : QString());
  putStudyText(content, QStringLiteral("referring_physician"),
               study ? study->referringPhysician() : QString());
  QByteArray diagram;
  QFile diagramFile(bundle().pathForResource(QStringLiteral("diagram"), QStringLiteral("svg")));
  if (diagramFile.open(QIODevice::ReadOnly))
    diagram = diagramFile.readAll();
  else
    N2LogError(QStringLiteral("the report's diagram.svg cannot be read"));
  content.insert(QStringLiteral("diagram_src_data"), ReportTemplate::svgDataUri(diagram));

  // The sections with a display flag and a picture.
  auto section = [&](const QString& word, bool display, const QString& path,
                     const QStringList& orientation) {
    content.insert(word + QStringLiteral("_class"), classFor(display));
    putPicture(content, word, path, orientation);
    return display;
  };
  if (section(QStringLiteral("ascending_aorta"), m_displayAscendingAorta, m_ascendingAortaImagePath,
              m_ascendingAortaImageOrientation))
    content.insert(QStringLiteral("ascending_aorta_diameter"), length(m_ascendingAortaDiameter));
  if (section(QStringLiteral("sino_tubular_junction"), m_displaySinoTubularJunction,
              m_sinoTubularJunctionImagePath, m_sinoTubularJunctionImageOrientation))
    content.insert(QStringLiteral("sino_tubular_junction_diameter"),
                   length(m_sinoTubularJunctionDiameter));
  if (section(QStringLiteral("sinus_of_valsalva"), m_displaySinusOfValsalva,
              m_sinusOfValsalvaImagePath, m_sinusOfValsalvaImageOrientation)) {
    content.insert(QStringLiteral("sinus_of_valsalva_diameter1"),
                   length(m_sinusOfValsalvaDiameter1));
    content.insert(QStringLiteral("sinus_of_valsalva_diameter2"),
                   length(m_sinusOfValsalvaDiameter2));
    content.insert(QStringLiteral("sinus_of_valsalva_diameter3"),
                   length(m_sinusOfValsalvaDiameter3));
  }
  if (section(QStringLiteral("aortic_valve_annulus"), m_displayAorticValveAnnulus,
              m_aorticValveAnnulusImagePath, m_aorticValveAnnulusImageOrientation)) {
    content.insert(QStringLiteral("aortic_valve_annulus_width"), length(m_aorticValveAnnulusWidth));
    content.insert(QStringLiteral("aortic_valve_annulus_height"),
                   length(m_aorticValveAnnulusHeight));
    content.insert(QStringLiteral("aortic_valve_annulus_area"), area(m_aorticValveAnnulusArea));
  }
  if (section(QStringLiteral("aortic_valve"), m_displayAorticValve, m_aorticValveImagePath,
              m_aorticValveImageOrientation)) {
    putOptionalText(content, QStringLiteral("aortic_valve_score"),
                    m_aorticValveCalcificationsScore);
    putOptionalText(content, QStringLiteral("aortic_valve_number_of_cups"),
                    m_aorticValveNumberOfCusps);
  }
  if (section(QStringLiteral("left_main_ostium"), m_displayLeftMainOstium,
              m_leftMainOstiumImagePath, m_leftMainOstiumImageOrientation))
    content.insert(QStringLiteral("left_main_ostium_distance"), length(m_leftMainOstiumDistance));
  if (section(QStringLiteral("right_coronary_ostium"), m_displayRightCoronaryOstium,
              m_rightCoronaryOstiumImagePath, m_rightCoronaryOstiumImageOrientation))
    content.insert(QStringLiteral("right_coronary_ostium_distance"),
                   length(m_rightCoronaryOstiumDistance));
  if (section(QStringLiteral("thoracic_aorta"), m_displayThoracicAorta, m_thoracicAortaImagePath,
              m_thoracicAortaImageOrientation)) {
    content.insert(QStringLiteral("thoracic_aorta_min_diameter"),
                   length(m_thoracicAortaMinDiameter));
    if (m_thoracicAortaComment)
      content.insert(QStringLiteral("thoracic_aorta_comment"), *m_thoracicAortaComment);
  }
  if (section(QStringLiteral("abdominal_aorta"), m_displayAbdominalAorta, m_abdominalAortaImagePath,
              m_abdominalAortaImageOrientation)) {
    content.insert(QStringLiteral("abdominal_aorta_min_diameter"),
                   length(m_abdominalAortaMinDiameter));
    if (m_abdominalAortaComment)
      content.insert(QStringLiteral("abdominal_aorta_comment"), *m_abdominalAortaComment);
  }

  // The iliac sides: one row class per value, and the side's class only when it is hidden.
  auto iliac = [&](const QString& word, bool display, const QString& path,
                   const QStringList& orientation, const Length& minDiameter, const Text& score,
                   const Text& maxAngle) {
    if (display) {
      content.insert(word + QStringLiteral("_min_diameter_class"), kShown);
      content.insert(word + QStringLiteral("_min_diameter"), length(minDiameter));
      content.insert(word + QStringLiteral("_tortuosity_score_class"), classFor(bool(score)));
      if (score) content.insert(word + QStringLiteral("_tortuosity_score"), *score);
      putOptionalText(content, word + QStringLiteral("_max_angle"), maxAngle);
    } else {
      for (const char* part :
           {"_min_diameter_class", "_tortuosity_score_class", "_max_angle_class", "_class"})
        content.insert(word + QLatin1String(part), hiddenClass());
    }
    putPicture(content, word, path, orientation);
  };
  iliac(QStringLiteral("left_iliac_artery"), m_displayLeftIliacArtery, m_leftIliacArteryImagePath,
        m_leftIliacArteryImageOrientation, m_leftIliacArteryMinDiameter,
        m_leftIliacArteryTortuosityScore, m_leftIliacArteryMaxAngle);
  iliac(QStringLiteral("right_iliac_artery"), m_displayRightIliacArtery,
        m_rightIliacArteryImagePath, m_rightIliacArteryImageOrientation,
        m_rightIliacArteryMinDiameter, m_rightIliacArteryTortuosityScore,
        m_rightIliacArteryMaxAngle);

  // Tortuosity: a picture and a comment, no display flag.
  if (!m_tortuosityImagePath.isEmpty())
    content.insert(QStringLiteral("tortuosity_img_path"), m_tortuosityImagePath);
  putOptionalText(content, QStringLiteral("tortuosity_comment"), m_tortuosityComment);

  // Optimal projection angle.
  content.insert(QStringLiteral("optimal_projection_angle_class"),
                 classFor(m_displayOptimalProjectionAngle));
  if (m_displayOptimalProjectionAngle) {
    content.insert(QStringLiteral("optimal_projection_angle_si"),
                   angle(m_optimalProjectionAngleSI));
    content.insert(QStringLiteral("optimal_projection_angle_lr"),
                   angle(m_optimalProjectionAngleLR));
    content.insert(QStringLiteral("optimal_projection_angle_roll"),
                   angle(m_optimalProjectionAngleRoll));
  }

  // Text: the engine escapes it and prints its line feeds as line breaks.
  content.insert(QStringLiteral("conclusion"), m_conclusion.value_or(kShown));
  return content;
}

}  // namespace tavi

#include "moc_TAVISRReport.cpp"
