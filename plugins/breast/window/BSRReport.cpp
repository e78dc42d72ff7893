/*
 * Supplies the framework report with the BI-RADS template files and builds its content from what
 * the window controller last set: the lesion rows, the diagram SVG and the information texts. Each
 * lesion row is the lesion columns' common row plus a type picture and a characterization colour.
 * contentDictionnary only reads the stored lesions, SVG and information, so the controller must
 * set all three before the framework asks for the content.
 */
#include "BSRReport.h"

#include <QFile>

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRLesionColumns.h"

namespace bsr {

BSRReport::BSRReport(QObject* parent) : BSRStructuredReport(parent) {}

BSRReport::~BSRReport() = default;

const QStringList& BSRReport::informationKeys() {
  // Built once, on the first call: the study keys followed by four BI-RADS keys, which are the
  // keys putTexts reads from m_info.
  static const QStringList keys =
      ReportContent::studyKeys() +
      QStringList{QStringLiteral("BREAST_DENSITY"), QStringLiteral("BIRADS"),
                  QStringLiteral("FOLLOWING_PROCEDURE"), QStringLiteral("CONCLUSION")};
  return keys;
}

QList<BSRLesion*> BSRReport::lesions() const {
  return m_lesions.items();
}

void BSRReport::setLesions(const QList<BSRLesion*>& lesions) {
  m_lesions.setItems(lesions);
}

QString BSRReport::templateDirectoryName() const {
  return QStringLiteral("BI-RADS Report Plugin");
}

QString BSRReport::templateFilename() const {
  return QStringLiteral("template.html");
}

QString BSRReport::reportTypeName() const {
  // The report's own language: its page header, file name and DICOM document title.
  return reportLanguageString(QStringLiteral("BI-RADS Report"));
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
  // Codes outside 0 to kTypeCount - 1, such as -1 for not set, have no picture and give an empty
  // string.
  if (type < 0 || type >= BSRLesion::kTypeCount) return QStringLiteral("");
  const QString path =
      bundle().pathForResource(QStringLiteral("BSRLesionType%1").arg(type), QStringLiteral("svg"));
  QFile file(path);
  // A missing resource or an unreadable file also gives an empty string rather than an error.
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return QStringLiteral("");
  return stringForSVGData(file.readAll());
}

QVariantMap BSRReport::lesionRow(const BSRLesion& lesion) const {
  QVariantMap row = BSRLesionColumns::table().reportRow(lesion);
  row.insert(QStringLiteral("type_icon"), ReportMarkup::value(typeIconDataURI(lesion.type())));
  const qint64 c = lesion.characterization();
  // A characterization of -1 (not set) gives no colour; any other code takes its colour from
  // BSRLesion.
  row.insert(QStringLiteral("characterization_color"),
             ReportContent::color(c == -1 ? std::nullopt
                                          : std::optional(BSRLesion::colorForCharacterization(c))));
  return row;
}

QVariantMap BSRReport::contentDictionnary() {
  QVariantMap content;
  // Rows follow the order of the lesion list, and each row is built by lesionRow.
  ReportContent::putRows(content, QStringLiteral("lesions"), lesions(),
                         [this](const BSRLesion& lesion) { return lesionRow(lesion); });
  ReportContent::putDiagram(content, QStringLiteral("diagram"), m_svgData);
  ReportContent::putTexts(content, informationKeys(), m_info);
  return content;
}

}  // namespace bsr

#include "moc_BSRReport.cpp"
