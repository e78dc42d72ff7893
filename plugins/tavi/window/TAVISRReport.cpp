/*
 * Builds the TAVI report: pictures become JPEG files in a private temporary folder, and the
 * section values become a text map for the HTML template. A shared PictureFiles holds the folder
 * and files; the report and each output that got pageResources keep it alive, and whichever lets
 * go last deletes them. Each failed picture write adds a line to m_pictureFailures, which
 * canPrintWhole hands over and then clears. contentDictionnary reads the study, the bundle's
 * diagram and every section, and putSection applies each section's flag and entry rules to the
 * keys named in TAVIFindingTable.
 */
#include "TAVISRReport.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "ReportTemplate.h"
#include "TAVIFormat.h"
#include "foundation/Log.h"
#include "host/DicomStudy.h"
#include "host/SafeFile.h"

namespace tavi {

namespace {

// This one value is used both as the text of an absent value and as the class of a shown row.
const QString kShown = QStringLiteral("");

// A value that is present is formatted with its unit; an absent one gives kShown, never 0.
QString length(const std::optional<float>& value) {
  return value ? TAVIFormat::formattedStringWithUnitsForValueInCentimeters(*value) : kShown;
}

QString area(const std::optional<float>& value) {
  return value ? TAVIFormat::formattedStringWithUnitsForValueInSquareCentimeters(*value) : kShown;
}

QString angle(const std::optional<float>& value) {
  return value ? TAVIFormat::angleString(*value) : kShown;
}

// A shown row gets kShown as its class; a hidden one gets hiddenClass.
QString classFor(bool shown) {
  return shown ? kShown : TAVISRReport::hiddenClass();
}

// A study text and its companion class: shown when the study gives a text.
void putStudyText(QVariantMap& content, const QString& key, const QString& value) {
  // The value and its "_class" key are always both written, so the template finds both keys even
  // when the study lacks the field.
  content.insert(key, value.isEmpty() ? kShown : value);
  content.insert(key + QStringLiteral("_class"), classFor(!value.isEmpty()));
}

// A row shown only for a non-empty text.
void putOptionalText(QVariantMap& content, const QString& key, const std::optional<QString>& text) {
  const bool shown = text && !text->isEmpty();
  // For a hidden row only the class key is written; the text key stays absent.
  content.insert(key + QStringLiteral("_class"), classFor(shown));
  if (shown) content.insert(key, *text);
}

}  // namespace

// The private folder and the pictures written into it, removed by the last of their holders (the
// report, the outputs printing its page).
struct TAVISRReport::PictureFiles {
  QString folder;
  QStringList files;

  // This runs when the last shared_ptr lets go, either the report's or an output's from
  // pageResources.
  ~PictureFiles() { remove(); }
  void remove() {
    // Files go first, because rmdir removes only an empty folder.
    for (const QString& path : std::as_const(files)) QFile::remove(path);
    files.clear();
    // A folder that still holds anything is logged and left in place.
    if (!folder.isEmpty() && !QDir().rmdir(folder))
      N2LogError(
          QStringLiteral("the report's picture folder %1 is not empty; left as it is").arg(folder));
    // Clearing the folder makes the next picture create a fresh private folder.
    folder.clear();
  }
};

TAVISRReport::TAVISRReport(QObject* parent)
    : TAVIStructuredReport(parent), m_pictures(std::make_shared<PictureFiles>()) {}

TAVISRReport::~TAVISRReport() = default;

QStringList TAVISRReport::temporaryFiles() const {
  return m_pictures->files;
}

QString TAVISRReport::temporaryFolder() const {
  return m_pictures->folder;
}

std::shared_ptr<void> TAVISRReport::pageResources() const {
  // Through shared_ptr<void> an output keeps the same PictureFiles alive, and the destructor of
  // the real type still runs when the last holder lets go.
  return m_pictures;
}

bool TAVISRReport::canPrintWhole(QString* why) {
  // std::exchange empties the list, so each failure is reported once and the next call returns
  // true unless new writes fail.
  const QStringList failures = std::exchange(m_pictureFailures, {});
  if (failures.isEmpty()) return true;
  if (why) *why = failures.join(QLatin1Char('\n'));
  return false;
}

// ---- Pictures ----

QString TAVISRReport::JPEGTemporaryFilePathFromImage(const QImage& image, const QString& name) {
  // A null image records no failure; its section is simply left without a picture.
  if (image.isNull()) return {};
  QString& m_folder = m_pictures->folder;
  // The folder is made on the first picture and reused until remove() clears it.
  if (m_folder.isEmpty()) {
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("TAVI-XXXXXX")));
    if (!folder.isValid()) {
      N2LogError(QStringLiteral("no private folder for the report's pictures: %1")
                     .arg(folder.errorString()));
      m_pictureFailures
          << QStringLiteral("no folder for the report's pictures: %1").arg(folder.errorString());
      return {};
    }
    // Without this, the QTemporaryDir destructor at the end of the block would delete the folder
    // just made.
    folder.setAutoRemove(false);
    m_folder = folder.path();
  }

  // Encoded first, then written whole (flushed and read back): a full disk never leaves a
  // picture cut short for the page to show.
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    // JPEG has no alpha channel, so a picture with one is converted to RGB32 before encoding.
    const QImage opaque =
        image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (!writer.write(opaque)) {
      m_pictureFailures << QStringLiteral("the picture \u201C%1\u201D could not be encoded: %2")
                               .arg(name, writer.errorString());
      N2LogError(QStringLiteral("picture \"%1\" not written: %2").arg(name, writer.errorString()));
      return {};
    }
  }
  // Seconds with six decimals from the millisecond clock; 12345 ms gives "12.345000".
  const QString stamp =
      QString::asprintf("%f", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  QString path, error;
  int errorNumber = 0;
  // Up to 100 names are tried: attempt 0 gives "name-stamp.jpg" and attempt 3 gives
  // "name-stamp-3.jpg".
  for (int attempt = 0; attempt < 100; ++attempt) {
    // One arg() call: a "%3" in the name stays text and never takes the attempt's number.
    const QString base =
        attempt == 0 ? QStringLiteral("%1-%2").arg(name, stamp)
                     : QStringLiteral("%1-%2-%3").arg(name, stamp, QString::number(attempt));
    path = QDir(m_folder).filePath(base + QStringLiteral(".jpg"));
    // Made here and nowhere else: an existing file is never opened, replaced or followed.
    if (SafeFile::writeNew(path, jpeg, &error, true, &errorNumber)) break;
    path.clear();
    // Only a name that is already taken leads to the next suffix. Any other error stops the loop,
    // and so do 100 taken names, which leaves path empty.
    if (errorNumber != EEXIST) break;
  }
  if (path.isEmpty()) {
    N2LogError(QStringLiteral("picture \"%1\" not written: %2").arg(name, error));
    // No space and an exceeded quota are both reported as a full disk; any other error goes in as
    // the writer gave it.
    m_pictureFailures << (errorNumber == ENOSPC || errorNumber == EDQUOT
                              ? QStringLiteral("the disk is full (%1)").arg(error)
                              : error);
    return {};
  }
  m_pictures->files.append(path);
  return path;
}

void TAVISRReport::removeTemporaryFiles() {
  // This acts on the same shared PictureFiles that pageResources hands out.
  m_pictures->remove();
}

void TAVISRReport::setSectionImage(TAVIButton button, const QImage& image) {
  // The path is replaced even when the write fails, so a failed picture also drops the section's
  // earlier one.
  section(button).imagePath =
      JPEGTemporaryFilePathFromImage(image, TAVIFindingTable::section(button).word);
}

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
  // The study date is written only when it is valid, and it has no class key.
  if (study && study->date().isValid())
    content.insert(QStringLiteral("study_date"), formatDateTime(study->date()));
  // isNull, not isEmpty: an empty but non-null name still counts as named, unlike the fields set
  // through putStudyText.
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
  // An unreadable diagram is logged, and the empty byte array still goes to svgDataUri, so the key
  // is always present.
  if (diagramFile.open(QIODevice::ReadOnly))
    diagram = diagramFile.readAll();
  else
    N2LogError(QStringLiteral("the report's diagram.svg cannot be read"));
  content.insert(QStringLiteral("diagram_src_data"), ReportTemplate::svgDataUri(diagram));

  // Every section of the table is written before the headings, whose classes read the same display
  // flags.
  for (const TAVISection& row : TAVIFindingTable::sections()) putSection(content, row);
  // A heading with nothing under it is left out: it shows with any of its findings.
  const auto anyShown = [this](std::initializer_list<TAVIButton> buttons) {
    return std::any_of(buttons.begin(), buttons.end(),
                       [this](TAVIButton b) { return section(b).display; });
  };
  using B = TAVIButton;
  content.insert(QStringLiteral("aortic_root_class"),
                 classFor(anyShown({B::AorticValveAnnulus, B::AorticValve, B::SinusOfValsalva,
                                    B::SinoTubularJunction, B::AscendingAorta, B::LeftMainOstium,
                                    B::RightCoronaryOstium, B::OptimalProjectionAngle})));
  content.insert(QStringLiteral("access_route_class"),
                 classFor(anyShown({B::ThoracicAorta, B::AbdominalAorta, B::RightIliacArtery,
                                    B::LeftIliacArtery})));

  // Text: the engine escapes it and prints its line feeds as line breaks.
  content.insert(QStringLiteral("conclusion"), m_conclusion.value_or(kShown));
  return content;
}

void TAVISRReport::putSection(QVariantMap& content, const TAVISection& row) const {
  const TAVIReportSection& values = section(row.button);
  // The picture, whatever the display flag: its path, and the four letters when there are four.
  if (!values.imagePath.isEmpty())
    content.insert(row.word + QStringLiteral("_img_path"), values.imagePath);
  // The letters are written only for a row with a lettered picture and exactly four labels, in the
  // order of sides below.
  if (row.picture && row.letters && values.orientation.size() == 4) {
    const char* sides[] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; ++i)
      content.insert(row.word + QStringLiteral("_img_orientation_") + QLatin1String(sides[i]),
                     values.orientation[i]);
  }
  const QString rowClass = QStringLiteral("_class");
  switch (row.flag) {
    case TAVISectionFlag::Section:
      content.insert(row.word + rowClass, classFor(values.display));
      // A hidden section writes only its class; none of its values reach the page.
      if (!values.display) return;
      break;
    case TAVISectionFlag::Side:
      // Each row has its class; the side's own class only when it is hidden.
      if (!values.display) {
        for (const TAVIValueField& field : row.measurements)
          content.insert(field.reportKey + rowClass, hiddenClass());
        for (const TAVIEntry& entry : row.entries)
          content.insert(entry.reportKey + rowClass, hiddenClass());
        content.insert(row.word + rowClass, hiddenClass());
        return;
      }
      // On a shown side each measurement row is marked shown; entry rows get their classes from
      // their rules below, and the side's own key is not written.
      for (const TAVIValueField& field : row.measurements)
        content.insert(field.reportKey + rowClass, kShown);
      break;
    case TAVISectionFlag::None:
      break;
  }
  for (const TAVIValueField& field : row.measurements) {
    const auto value = values.numbers.constFind(field.reportKey);
    // A missing key becomes no value, which prints as kShown and not as 0.
    const std::optional<float> number =
        value == values.numbers.cend() ? std::nullopt : std::optional<float>(*value);
    switch (field.kind) {
      case TAVIValueKind::Length:
        content.insert(field.reportKey, length(number));
        break;
      case TAVIValueKind::Area:
        content.insert(field.reportKey, area(number));
        break;
      case TAVIValueKind::Angle:
        content.insert(field.reportKey, angle(number));
        break;
      case TAVIValueKind::Text:
        // Text measurements put nothing into the page here.
        break;
    }
  }
  for (const TAVIEntry& entry : row.entries) {
    const auto found = values.texts.constFind(entry.reportKey);
    const std::optional<QString> text =
        found == values.texts.cend() ? std::nullopt : std::optional<QString>(*found);
    switch (entry.row) {
      case TAVIEntryRow::Optional:
        // The row shows only for a non-empty text.
        putOptionalText(content, entry.reportKey, text);
        break;
      case TAVIEntryRow::Given:
        // The row shows whenever a text is present, even an empty one.
        content.insert(entry.reportKey + rowClass, classFor(text.has_value()));
        if (text) content.insert(entry.reportKey, *text);
        break;
      case TAVIEntryRow::Comment:
        // A comment has no class key; only a present text is written.
        if (text) content.insert(entry.reportKey, *text);
        break;
    }
  }
}

}  // namespace tavi

#include "moc_TAVISRReport.cpp"
