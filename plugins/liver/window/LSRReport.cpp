/*
 * Supplies the framework report with the liver template's names and builds its content from the
 * lesions, the SVG diagram and the information that the window controller sets before each report.
 */
#include "LSRReport.h"

#include "LSRBundle.h"
#include "LSRLesion.h"
#include "LSRLesionColumns.h"

namespace lsr {

LSRReport::LSRReport(QObject* parent) : LSRStructuredReport(parent) {}

LSRReport::~LSRReport() = default;

const QStringList& LSRReport::informationKeys() {
  // Built once: the framework's study keys followed by "CONCLUSION".
  static const QStringList keys =
      ReportContent::studyKeys() + QStringList{QStringLiteral("CONCLUSION")};
  return keys;
}

QList<LSRLesion*> LSRReport::lesions() const {
  return m_lesions.items();
}

void LSRReport::setLesions(const QList<LSRLesion*>& lesions) {
  m_lesions.setItems(lesions);
}

QString LSRReport::templateDirectoryName() const {
  return QStringLiteral("Liver Report Plugin");
}

QString LSRReport::templateFilename() const {
  return QStringLiteral("template.html");
}

QString LSRReport::reportTypeName() const {
  // The report's own language: its page header, file name and DICOM document title.
  return reportLanguageString(QStringLiteral("Liver Report"));
}

QStringList LSRReport::filesToCopyToLibrary() const {
  return {bundle().pathForResource(QStringLiteral("template"), QStringLiteral("html"))};
}

n2::Bundle LSRReport::bundle() const {
  return pluginBundle();
}

QVariantMap LSRReport::lesionRow(const LSRLesion& lesion) const {
  // Starts from the columns' report row (the columns that have a report key) and adds the
  // diagnostic's colour.
  QVariantMap row = LSRLesionColumns::table().reportRow(lesion);
  row.insert(QStringLiteral("diagnostic_color"),
             ReportContent::color(LSRLesion::colorForDiagnostic(lesion.diagnostic())));
  return row;
}

QVariantMap LSRReport::contentDictionnary() {
  QVariantMap content;
  // Each lesion passes through lesionRow, in list order.
  ReportContent::putRows(content, QStringLiteral("lesions"), lesions(),
                         [this](const LSRLesion& lesion) { return lesionRow(lesion); });
  ReportContent::putDiagram(content, QStringLiteral("diagram"), m_svgData);
  ReportContent::putTexts(content, informationKeys(), m_info);
  return content;
}

}  // namespace lsr

#include "moc_LSRReport.cpp"
