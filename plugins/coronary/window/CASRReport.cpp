/*
 * Gives the framework report the coronary template's location, title and content.
 * contentDictionnary turns what the window set (the lesions, the diagram and stent icon SVG and
 * the information fields) into template values, using ReportContent for the parts shared with
 * other plug-ins. Each lesion row reuses the column table's report row and adds the grade's
 * colour.
 */
#include "CASRReport.h"

#include "CASRIndicatorColumns.h"
#include "CASRLesion.h"
#include "CASRTexts.h"

namespace casr {

CASRReport::CASRReport(QObject* parent) : CASRStructuredReport(parent) {}

CASRReport::~CASRReport() = default;

const QStringList& CASRReport::infoKeys() {
  // Built once: the study keys first, then the report's own keys, which is also the order in which
  // contentDictionnary fills them.
  static const QStringList keys =
      ReportContent::studyKeys() +
      QStringList{QStringLiteral("BREAST_DENSITY"), QStringLiteral("BIRADS"),
                  QStringLiteral("FOLLOWING_PROCEDURE"), QStringLiteral("CONCLUSION")};
  return keys;
}

QList<CASRLesion*> CASRReport::lesions() const {
  return m_lesions.items();
}

void CASRReport::setLesions(const QList<CASRLesion*>& lesions) {
  m_lesions.setItems(lesions);
}

QString CASRReport::templateDirectoryName() const {
  return QStringLiteral("Coronary Angiography Report Plugin");
}

QString CASRReport::templateFilename() const {
  return QStringLiteral("template.html");
}

QString CASRReport::reportTypeName() const {
  // The report's own language: its page header, file name and DICOM document title.
  return reportLanguageString(QStringLiteral("Coronary Angiography Report"));
}

QStringList CASRReport::filesToCopyToLibrary() const {
  return {bundle().pathForResource(QStringLiteral("template"), QStringLiteral("html"))};
}

n2::Bundle CASRReport::bundle() const {
  return pluginBundle();
}

QVariantMap CASRReport::lesionRow(const CASRLesion& lesion) {
  QVariantMap row = CASRIndicatorColumns::lesions().reportRow(lesion);
  // The colour is built here and goes in as markup, not as escaped text, so the template can use
  // it directly.
  row.insert(QStringLiteral("stenosis_color"),
             ReportContent::color(CASRLesion::colorForStenosis(lesion.stenosis())));
  return row;
}

QVariantMap CASRReport::contentDictionnary() {
  QVariantMap content;
  ReportContent::putRows(content, QStringLiteral("lesions"), lesions(), &CASRReport::lesionRow);
  ReportContent::putDiagram(content, QStringLiteral("diagram"), m_svgData);
  // The stent section's class depends only on whether an icon was set; an empty icon hides the
  // section and adds no picture.
  content.insert(QStringLiteral("stent_class"),
                 ReportContent::sectionClass(!m_stentIconSVGData.isEmpty()));
  if (!m_stentIconSVGData.isEmpty())
    content.insert(QStringLiteral("stent_icon"), ReportContent::picture(m_stentIconSVGData));
  // Text, escaped by the template engine (line breaks become "<br/>").
  for (const QString& key : infoKeys())
    ReportContent::putText(content, key, m_infoDictionary.value(key));
  return content;
}

}  // namespace casr

#include "moc_CASRReport.cpp"
