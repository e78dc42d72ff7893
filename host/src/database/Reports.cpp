/*
 * Fills a report's HTML template with a study's values. searchAndReplaceFieldsFromStudy finds each
 * "{{name}}" placeholder. A name listed by fieldNames gets the value rawValue reads from the
 * study, HTML-escaped. Any other placeholder stays as written, and a null study gives each known
 * field an empty value.
 */
#include "host/Reports.h"

#include <QDate>
#include <QRegularExpression>

#include "host/DicomStudy.h"

namespace {

QString htmlEscaped(const QString& value) {
  QString out = value.toHtmlEscaped();  // & < > "
  // toHtmlEscaped leaves the single quote alone, so a value put inside a single-quoted attribute
  // could end it; "O'Brien" becomes "O&#39;Brien".
  out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
  return out;
}

// A name this does not know gives an empty value. An invalid study date gives an empty "date" and
// "time" rather than a made-up one.
QString rawValue(const DicomStudy& s, const QString& field) {
  if (field == QLatin1String("name")) return s.name();
  if (field == QLatin1String("patientID")) return s.patientID();
  if (field == QLatin1String("dateOfBirth")) return s.dateOfBirth().toString(Qt::ISODate);
  if (field == QLatin1String("patientSex")) return s.patientSex();
  if (field == QLatin1String("studyName")) return s.studyName();
  if (field == QLatin1String("date")) return s.date().date().toString(Qt::ISODate);
  if (field == QLatin1String("time"))
    return s.date().isValid() ? s.date().time().toString(QStringLiteral("HH:mm")) : QString();
  if (field == QLatin1String("accessionNumber")) return s.accessionNumber();
  if (field == QLatin1String("referringPhysician")) return s.referringPhysician();
  if (field == QLatin1String("performingPhysician")) return s.performingPhysician();
  if (field == QLatin1String("institutionName")) return s.institutionName();
  if (field == QLatin1String("modality")) return s.modality();
  if (field == QLatin1String("studyID")) return s.studyID();
  if (field == QLatin1String("studyInstanceUID")) return s.studyInstanceUID();
  // The date when the template is filled, not one held by the study.
  if (field == QLatin1String("today")) return QDate::currentDate().toString(Qt::ISODate);
  return {};
}

}  // namespace

// This list, not rawValue, decides which placeholders are replaced: a field added to rawValue
// alone stays in the report as literal text.
QStringList Reports::fieldNames() {
  return {QStringLiteral("name"),
          QStringLiteral("patientID"),
          QStringLiteral("dateOfBirth"),
          QStringLiteral("patientSex"),
          QStringLiteral("studyName"),
          QStringLiteral("date"),
          QStringLiteral("time"),
          QStringLiteral("accessionNumber"),
          QStringLiteral("referringPhysician"),
          QStringLiteral("performingPhysician"),
          QStringLiteral("institutionName"),
          QStringLiteral("modality"),
          QStringLiteral("studyID"),
          QStringLiteral("studyInstanceUID"),
          QStringLiteral("today")};
}

QString Reports::escapedValueOfField(const DicomStudy* study, const QString& field) {
  if (study == nullptr) return {};
  return htmlEscaped(rawValue(*study, field));
}

void Reports::searchAndReplaceFieldsFromStudy(const DicomStudy* study, QString& html) {
  // Only ASCII letters between the braces match, so "{{patient_id}}" or "{{ name }}" is left
  // untouched.
  static const QRegularExpression placeholder(QStringLiteral("\\{\\{([A-Za-z]+)\\}\\}"));
  // One pass over the original text: a value that itself looks like a placeholder is not
  // expanded again.
  QString out;
  out.reserve(html.size());
  qsizetype last = 0;
  auto it = placeholder.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // Copies the text between the previous match and this one. "Dr {{name}}!" with the name "A<B"
    // gives "Dr A&lt;B!".
    out += QStringView(html).mid(last, m.capturedStart() - last);
    const QString field = m.captured(1);
    out += fieldNames().contains(field) ? escapedValueOfField(study, field) : m.captured(0);
    last = m.capturedEnd();
  }
  out += QStringView(html).mid(last);
  html = out;
}
