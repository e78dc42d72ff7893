#include "BSRReport.h"

#include <QFile>

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRLesionColumns.h"

namespace bsr {

namespace {

QVariant markup(const QString& html) {
  return ReportMarkup::value(html);
}

}  // namespace

BSRReport::BSRReport(QObject* parent) : BSRStructuredReport(parent) {}

BSRReport::~BSRReport() = default;

const QStringList& BSRReport::informationKeys() {
  static const QStringList keys = {
      QStringLiteral("PATIENT_ID"),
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
      QStringLiteral("CONCLUSION"),
  };
  return keys;
}

QList<BSRLesion*> BSRReport::lesions() const {
  QList<BSRLesion*> out;
  for (const QPointer<BSRLesion>& lesion : m_lesions)
    if (lesion) out.append(lesion.data());
  return out;
}

void BSRReport::setLesions(const QList<BSRLesion*>& lesions) {
  m_lesions.clear();
  for (BSRLesion* lesion : lesions) m_lesions.append(lesion);
}

QString BSRReport::templateDirectoryName() const {
  return QStringLiteral("BI-RADS Report Plugin");
}

QString BSRReport::templateFilename() const {
  return QStringLiteral("template.html");
}

QString BSRReport::reportTypeName() const {
  return localizedString(QStringLiteral("BI-RADS Report"));
}

QStringList BSRReport::filesToCopyToLibrary() const {
  const n2::Bundle b = bundle();
  return {b.pathForResource(QStringLiteral("template"), QStringLiteral("html")),
          b.pathForResource(QStringLiteral("pink-ribbon"), QStringLiteral("svg"))};
}

n2::Bundle BSRReport::bundle() const {
  return pluginBundle();
}

QString BSRReport::typeIconDataURI(qint64 type) const {
  if (type < 0 || type >= BSRLesion::kTypeCount) return QStringLiteral("");
  const QString path =
      bundle().pathForResource(QStringLiteral("BSRLesionType%1").arg(type), QStringLiteral("svg"));
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return QStringLiteral("");
  return stringForSVGData(file.readAll());
}

QVariantMap BSRReport::lesionRow(const BSRLesion& lesion) const {
  QVariantMap row = BSRLesionColumns::table().reportRow(lesion);
  row.insert(QStringLiteral("type_icon"), markup(typeIconDataURI(lesion.type())));
  const qint64 c = lesion.characterization();
  row.insert(QStringLiteral("characterization_color"),
             markup(c == -1 ? QStringLiteral("transparent")
                            : CSSColorStringForColor(BSRLesion::colorForCharacterization(c))));
  return row;
}

QVariantMap BSRReport::contentDictionnary() {
  QVariantMap content;
  QVariantList rows;
  const QList<BSRLesion*> listed = lesions();
  for (const BSRLesion* lesion : listed) rows.append(lesionRow(*lesion));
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

}  // namespace bsr
