#pragma once
// The report document of the TAVI plug-in: the framework report with the TAVI template
// ("template.html" in the folder "TAVI Report Plugin", the bundle's "diagram.svg" as a picture)
// and its content, built from plain values the window sets before each report.
//
// Sections. Each capture toggle's part of a finding is a section of the report
// (TAVIFindingTable) with a display flag (its values appear only when it is set), the path of its
// picture, its four orientation labels (left, right, top, bottom) and its values: lengths in cm,
// areas in cm², angles in degrees, the user's entries as texts. A value the window does not have
// is none: it shows as an empty value, never as 0.
//
// Pictures. Each image setter writes its picture as a new JPEG file (quality 90) and points the
// section at it; a null picture leaves the section without one. The files live in a private
// folder of this object (made on first use in the temporary folder, mode 0700, files created
// exclusively, written whole) and stay until the object goes, so a report produced twice keeps both
// sets; the object then removes its own files and its folder, nothing else. An output still loading
// or printing the page keeps them (pageResources) until it is over, when the object went first. A
// picture that cannot be written leaves its section without a path and is logged, and the report
// is not printed without it (canPrintWhole).
//
// Escaping. Every value goes into the page as text, which the template engine HTML-escapes: the
// study fields come from DICOM files and the comments and conclusion from the user.
//
// Main thread only.

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <memory>
#include <optional>

#include "TAVIFindingTable.h"
#include "TAVIStructuredReportFramework.h"

namespace tavi {

// One section of the report (TAVIFindingTable::sections) as the window hands it over.
struct TAVIReportSection {
  // Its values are printed (a section whose flag is TAVISectionFlag::None is never hidden).
  bool display = false;
  // The picture's JPEG file; empty: no picture.
  QString imagePath;
  // The four orientation letters (left, right, top, bottom); any other count prints none.
  QStringList orientation;
  // By report key: the measurements (cm, cm², degrees) and the entries' texts, as printed. A key
  // that is absent has no value: a measurement prints empty, an entry's row follows its rule.
  QMap<QString, float> numbers;
  QMap<QString, QString> texts;
};

class TAVISRReport : public TAVIStructuredReport {
  Q_OBJECT
 public:
  explicit TAVISRReport(QObject* parent = nullptr);
  ~TAVISRReport() override;

  static QString hiddenClass() { return QStringLiteral("corvia_hidden"); }

  // ---- Values ----
  const TAVIReportSection& section(TAVIButton button) const { return m_sections[size_t(button)]; }
  TAVIReportSection& section(TAVIButton button) { return m_sections[size_t(button)]; }
  // Writes the section's picture as a new JPEG file and points the section at it; a null picture
  // leaves the section without one.
  void setSectionImage(TAVIButton button, const QImage& image);
  const std::optional<QString>& conclusion() const { return m_conclusion; }
  void setConclusion(const std::optional<QString>& conclusion) { m_conclusion = conclusion; }

  // ---- Temporary files ----
  // The files written so far and not yet removed, oldest first.
  QStringList temporaryFiles() const;
  // This object's private folder; empty until the first picture.
  QString temporaryFolder() const;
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
  // Texts only, section by section as TAVIFindingTable describes them; see the template for
  // their use.
  QVariantMap contentDictionnary() override;
  // The pictures' folder and files, removed once neither this object nor an output holds them.
  std::shared_ptr<void> pageResources() const override;
  // False, with why, when a picture of the sections set since the last call could not be
  // written: the report would print without it.
  bool canPrintWhole(QString* why) override;

 private:
  struct PictureFiles;
  void putSection(QVariantMap& content, const TAVISection& row) const;

  std::array<TAVIReportSection, kTAVIButtonCount> m_sections;
  std::optional<QString> m_conclusion;
  std::shared_ptr<PictureFiles> m_pictures;
  QStringList m_pictureFailures;  // since the last canPrintWhole
};

}  // namespace tavi
