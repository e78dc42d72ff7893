/*
 * Fills the PI-RADS template. contentDictionnary gathers study fields, lesion rows, classification
 * tables, the four SVG maps and the conclusion into one QVariantMap. Each lesion row starts from
 * the shared column table's report row; lesionRow then adds score disk colours and the classes
 * that show or hide sections. Lesions, maps and conclusion must be set before contentDictionnary
 * runs.
 */
#include "PSRReport.h"

#include <QDate>
#include <algorithm>

#include "PSRBundle.h"
#include "PSRLesion.h"
#include "PSRLesionColumns.h"
#include "PSRLesionTexts.h"
#include "host/DicomStudy.h"

namespace psr {

namespace {

// The colours of a score's disk (the score's text is a column of the lesion table).
void putScoreColors(QVariantMap& row, const QString& key, int score, quint64 type) {
  // From one disk colour come three keys, e.g. key "t2" yields "t2_color", "t2_text_color" and
  // "t2_border_color".
  const n2::Color color = PSRLesion::colorForScore(score, type);
  row.insert(key + QStringLiteral("_color"), ReportContent::color(color));
  row.insert(key + QStringLiteral("_text_color"),
             ReportContent::color(PSRLesion::textColorForBackgroundColor(color)));
  row.insert(key + QStringLiteral("_border_color"),
             ReportContent::color(PSRLesion::borderColorForBackgroundColor(color)));
}

}  // namespace

PSRReport::PSRReport(QObject* parent) : PSRStructuredReport(parent) {}

PSRReport::~PSRReport() = default;

QList<PSRLesion*> PSRReport::lesions() const {
  return m_lesions.items();
}

void PSRReport::setLesions(const QList<PSRLesion*>& lesions) {
  m_lesions.setItems(lesions);
}

QString PSRReport::templateDirectoryName() const {
  return QStringLiteral("PI-RADS Report Plugin");
}

QString PSRReport::templateFilename() const {
  return QStringLiteral("template-v3.html");
}

QString PSRReport::reportTypeName() const {
  return reportLanguageString(QStringLiteral("PI-RADS Report"));
}

QStringList PSRReport::filesToCopyToLibrary() const {
  const n2::Bundle b = bundle();
  return {b.pathForResource(QStringLiteral("template-v3"), QStringLiteral("html")),
          b.pathForResource(QStringLiteral("blue-ribbon"), QStringLiteral("svg"))};
}

n2::Bundle PSRReport::bundle() const {
  return pluginBundle();
}

QVariantMap PSRReport::lesionRow(const PSRLesion& lesion) const {
  // The row starts with the column table's report keys and texts, so the report prints the same
  // values as the CSV, apart from segment_name and the ≈ prefix.
  QVariantMap row = PSRLesionColumns::table().reportRow(lesion);
  putScoreColors(row, QStringLiteral("t2"), lesion.scoreT2(), PSRScoreTypeT2);
  putScoreColors(row, QStringLiteral("dwi"), lesion.scoreDWI(), PSRScoreTypeDWI);
  putScoreColors(row, QStringLiteral("dce"), lesion.scoreDCE(), PSRScoreTypeDCE);
  // No category (outside the zones, unless set by hand): no disk either (transparent, like a
  // negative score).
  putScoreColors(row, QStringLiteral("pirads"),
                 PSRLesionColumns::hasCategory(lesion) ? lesion.scorePIRADS() : -1,
                 PSRScoreTypePIRADS);
  // These classes let the template show or hide the category and comment sections. The comment
  // test reads the row's own comment value, so a null comment and an empty one both hide it.
  row.insert(QStringLiteral("pirads_class"),
             ReportContent::sectionClass(PSRLesionColumns::hasCategory(lesion)));
  row.insert(
      QStringLiteral("comment_class"),
      ReportContent::sectionClass(!row.value(QStringLiteral("comment")).toString().isEmpty()));
  return row;
}

QVariantList PSRReport::scoreClassificationsForTemplateForScoreType(quint64 type) const {
  return scoreClassificationsForTemplateForScoreType(type, PSRZoneNone);
}

QVariantList PSRReport::scoreClassificationsForTemplateForScoreType(quint64 type,
                                                                    quint64 zone) const {
  QVariantList out;
  for (const QVariant& rowValue : PSRLesion::classificationForScoreType(type, zone)) {
    const QVariantMap row = rowValue.toMap();
    // Each classification row carries "score" and "description"; the score is read as a long long,
    // then narrowed to int.
    const int score = int(row.value(QStringLiteral("score")).toLongLong());
    const n2::Color color = PSRLesion::colorForScore(score, type);
    // The definitions are the plug-in's own texts; their size limits ("<1.5 cm") are written
    // as entities so that they read as text, not markup.
    QString description = row.value(QStringLiteral("description")).toString();
    description.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    description.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // Five keys per row, all derived from the row's score and description.
    out.append(QVariantMap{
        {QStringLiteral("classification_score"), PSRLesion::stringForScore(score, type)},
        {QStringLiteral("classification_score_color"), ReportContent::color(color)},
        {QStringLiteral("classification_score_text_color"),
         ReportContent::color(PSRLesion::textColorForBackgroundColor(color))},
        {QStringLiteral("classification_score_border_color"),
         ReportContent::color(PSRLesion::borderColorForBackgroundColor(color))},
        {QStringLiteral("classification_description"), ReportMarkup::value(description)}});
  }
  return out;
}

QVariantMap PSRReport::contentDictionnary() {
  QVariantMap content;
  // Without a study, the patient and study fields go in as empty text. study_date is left out
  // whenever the date is missing or invalid, which gives the 30-key case.
  const DicomStudy* study = dicomStudy();

  if (study && study->date().isValid())
    content.insert(QStringLiteral("study_date"), formatDateTime(study->date()));
  ReportContent::putText(content, QStringLiteral("patient_name"),
                         study ? study->name() : QString());
  ReportContent::putText(content, QStringLiteral("patient_birthdate"),
                         study ? formatDate(study->dateOfBirth()) : QString());
  ReportContent::putText(content, QStringLiteral("patient_id"),
                         study ? study->patientID() : QString());
  content.insert(QStringLiteral("report_date"), formatDate(QDate::currentDate()));
  ReportContent::putText(content, QStringLiteral("study_accession_number"),
                         study ? study->accessionNumber() : QString());
  ReportContent::putText(content, QStringLiteral("referring_physician"),
                         study ? study->referringPhysician() : QString());

  const QList<PSRLesion*> listed = lesions();
  // putRows fills "lesions" with one lesionRow per listed lesion.
  ReportContent::putRows(content, QStringLiteral("lesions"), listed,
                         [this](const PSRLesion& lesion) { return lesionRow(lesion); });
  // The estimate legend is shown as soon as one listed lesion has an unmeasured length; an empty
  // list hides it.
  const bool estimated = std::any_of(listed.begin(), listed.end(), [](const PSRLesion* l) {
    return PSRLesionColumns::hasEstimatedLength(*l);
  });
  content.insert(QStringLiteral("estimated_legend_class"), ReportContent::sectionClass(estimated));
  // The four per-score diagrams are shown only with at least one lesion; the summary diagram is
  // always shown.
  for (const char* key :
       {"diagram_t2_class", "diagram_dwi_class", "diagram_dce_class", "diagram_pirads_class"})
    content.insert(QString::fromLatin1(key), ReportContent::sectionClass(!listed.isEmpty()));
  content.insert(QStringLiteral("diagram_pirads_summary_class"), ReportContent::sectionClass(true));

  content.insert(QStringLiteral("diagram_t2"), ReportContent::picture(m_svgDataT2));
  content.insert(QStringLiteral("diagram_dwi"), ReportContent::picture(m_svgDataDWI));
  content.insert(QStringLiteral("diagram_dce"), ReportContent::picture(m_svgDataDCE));
  content.insert(QStringLiteral("diagram_pirads_summary"), ReportContent::picture(m_svgDataPIRADS));
  // The PI-RADS map fills both the summary diagram and the PI-RADS diagram.
  content.insert(QStringLiteral("diagram_pirads"), ReportContent::picture(m_svgDataPIRADS));

  // score_classification and pirads_classification hold the same PI-RADS rows. T2 appears twice,
  // once for the transition zone and once for the peripheral zone; the other score types use
  // PSRZoneNone.
  content.insert(QStringLiteral("score_classification"),
                 scoreClassificationsForTemplateForScoreType(PSRScoreTypePIRADS));
  content.insert(QStringLiteral("t2_transition_classification"),
                 scoreClassificationsForTemplateForScoreType(PSRScoreTypeT2, PSRZoneTransition));
  content.insert(QStringLiteral("t2_peripheral_classification"),
                 scoreClassificationsForTemplateForScoreType(PSRScoreTypeT2, PSRZonePeripheral));
  content.insert(QStringLiteral("dwi_classification"),
                 scoreClassificationsForTemplateForScoreType(PSRScoreTypeDWI));
  content.insert(QStringLiteral("dce_classification"),
                 scoreClassificationsForTemplateForScoreType(PSRScoreTypeDCE));
  content.insert(QStringLiteral("pirads_classification"),
                 scoreClassificationsForTemplateForScoreType(PSRScoreTypePIRADS));

  // Text: the engine escapes it and prints its line breaks.
  content.insert(QStringLiteral("conclusion"),
                 m_conclusion.isNull() ? QStringLiteral("") : m_conclusion);
  return content;
}

}  // namespace psr

#include "moc_PSRReport.cpp"
