#include "CASRReport.h"

#include "CASRIndicatorColumns.h"
#include "CASRLesion.h"
#include "CASRTexts.h"

namespace casr {

namespace {

QVariant markup(const QString& html) {
  return ReportMarkup::value(html);
}

}  // namespace

CASRReport::CASRReport(QObject* parent) : CASRStructuredReport(parent) {}

CASRReport::~CASRReport() = default;

const QStringList& CASRReport::infoKeys() {
  static const QStringList keys = {QStringLiteral("PATIENT_ID"),
                                   QStringLiteral("PATIENT_NAME"),
                                   QStringLiteral("PATIENT_BIRTHDATE"),
                                   QStringLiteral("STUDY_DATE"),
                                   QStringLiteral("STUDY_ACCESSION_NUMBER"),
                                   QStringLiteral("REPORT_DATE"),
                                   QStringLiteral("REFERRING_PHYSICIAN"),
                                   QStringLiteral("PERFORMING_PHYSICIAN"),
                                   QStringLiteral("BREAST_DENSITY"),
                                   QStringLiteral("BIRADS"),
                                   QStringLiteral("FOLLOWING_PROCEDURE"),
                                   QStringLiteral("CONCLUSION")};
  return keys;
}

QList<CASRLesion*> CASRReport::lesions() const {
  QList<CASRLesion*> out;
  for (const QPointer<CASRLesion>& lesion : m_lesions)
    if (lesion) out.append(lesion.data());
  return out;
}

void CASRReport::setLesions(const QList<CASRLesion*>& lesions) {
  m_lesions.clear();
  for (CASRLesion* lesion : lesions) m_lesions.append(lesion);
}

QString CASRReport::templateDirectoryName() const {
  return QStringLiteral("Coronary Angiography Report Plugin");
}

QString CASRReport::templateFilename() const {
  return QStringLiteral("template.html");
}

QString CASRReport::reportTypeName() const {
  return localizedString(QStringLiteral("Coronary Angiography Report"));
}

QStringList CASRReport::filesToCopyToLibrary() const {
  return {bundle().pathForResource(QStringLiteral("template"), QStringLiteral("html"))};
}

n2::Bundle CASRReport::bundle() const {
  return pluginBundle();
}

QVariantMap CASRReport::lesionRow(const CASRLesion& lesion) {
  QVariantMap row = CASRIndicatorColumns::lesions().reportRow(lesion);
  row.insert(QStringLiteral("stenosis_color"),
             markup(CSSColorStringForColor(CASRLesion::colorForStenosis(lesion.stenosis()))));
  return row;
}

QVariantMap CASRReport::contentDictionnary() {
  QVariantMap content;

  QVariantList rows;
  const QList<CASRLesion*> listed = lesions();
  for (const CASRLesion* lesion : listed) rows.append(lesionRow(*lesion));
  content.insert(QStringLiteral("lesions"), rows);
  content.insert(QStringLiteral("lesions_table_class"),
                 listed.isEmpty() ? hiddenClass() : QStringLiteral(""));

  content.insert(QStringLiteral("diagram_class"), QStringLiteral(""));
  content.insert(QStringLiteral("diagram"),
                 markup(m_svgData.isEmpty() ? QStringLiteral("") : stringForSVGData(m_svgData)));
  if (!m_stentIconSVGData.isEmpty()) {
    content.insert(QStringLiteral("stent_class"), QStringLiteral(""));
    content.insert(QStringLiteral("stent_icon"), markup(stringForSVGData(m_stentIconSVGData)));
  } else {
    content.insert(QStringLiteral("stent_class"), hiddenClass());
  }

  // Text, escaped by the template engine (line breaks become "<br/>").
  for (const QString& key : infoKeys()) {
    const QString text = m_infoDictionary.value(key);
    content.insert(key, text.isNull() ? QStringLiteral("") : text);
    content.insert(key + QStringLiteral("_class"),
                   text.isEmpty() ? hiddenClass() : QStringLiteral(""));
  }
  return content;
}

}  // namespace casr
