#include "LSRReport.h"

#include "LSRBundle.h"
#include "LSRLesion.h"
#include "LSRLesionColumns.h"

namespace lsr {

namespace {

QVariant markup(const QString& html) {
  return ReportMarkup::value(html);
}

}  // namespace

LSRReport::LSRReport(QObject* parent) : LSRStructuredReport(parent) {}

LSRReport::~LSRReport() = default;

const QStringList& LSRReport::informationKeys() {
  static const QStringList keys = {
      QStringLiteral("PATIENT_ID"),
      QStringLiteral("PATIENT_NAME"),
      QStringLiteral("PATIENT_BIRTHDATE"),
      QStringLiteral("STUDY_DATE"),
      QStringLiteral("STUDY_ACCESSION_NUMBER"),
      QStringLiteral("REPORT_DATE"),
      QStringLiteral("REFERRING_PHYSICIAN"),
      QStringLiteral("PERFORMING_PHYSICIAN"),
      QStringLiteral("CONCLUSION"),
  };
  return keys;
}

QList<LSRLesion*> LSRReport::lesions() const {
  QList<LSRLesion*> out;
  for (const QPointer<LSRLesion>& lesion : m_lesions)
    if (lesion) out.append(lesion.data());
  return out;
}

void LSRReport::setLesions(const QList<LSRLesion*>& lesions) {
  m_lesions.clear();
  for (LSRLesion* lesion : lesions) m_lesions.append(lesion);
}

QString LSRReport::templateDirectoryName() const {
  return QStringLiteral("Liver Report Plugin");
}

QString LSRReport::templateFilename() const {
  return QStringLiteral("template.html");
}

QString LSRReport::reportTypeName() const {
  return localizedString(QStringLiteral("Liver Report"));
}

QStringList LSRReport::filesToCopyToLibrary() const {
  return {bundle().pathForResource(QStringLiteral("template"), QStringLiteral("html"))};
}

n2::Bundle LSRReport::bundle() const {
  return pluginBundle();
}

QVariantMap LSRReport::lesionRow(const LSRLesion& lesion) const {
  QVariantMap row = LSRLesionColumns::table().reportRow(lesion);
  const std::optional<n2::Color> color = LSRLesion::colorForDiagnostic(lesion.diagnostic());
  row.insert(QStringLiteral("diagnostic_color"),
             markup(color ? CSSColorStringForColor(*color) : QStringLiteral("transparent")));
  return row;
}

QVariantMap LSRReport::contentDictionnary() {
  QVariantMap content;
  QVariantList rows;
  const QList<LSRLesion*> listed = lesions();
  for (const LSRLesion* lesion : listed) rows.append(lesionRow(*lesion));
  content.insert(QStringLiteral("lesions"), rows);
  content.insert(QStringLiteral("lesions_table_class"),
                 markup(listed.isEmpty() ? hiddenClass() : QStringLiteral("")));
  content.insert(QStringLiteral("diagram_class"), markup(QStringLiteral("")));
  content.insert(QStringLiteral("diagram"),
                 markup(m_svgData.isEmpty() ? QStringLiteral("") : stringForSVGData(m_svgData)));
  for (const QString& key : informationKeys()) {
    const QVariant entry = m_info.value(key);
    const QString text = entry.typeId() == QMetaType::QString ? entry.toString() : QString();
    content.insert(key, QString(text).replace(QLatin1Char('\n'), QStringLiteral("<br/>")));
    content.insert(key + QStringLiteral("_class"),
                   markup(text.isEmpty() ? hiddenClass() : QStringLiteral("")));
  }
  return content;
}

}  // namespace lsr
