#pragma once
// The parts of a report's content that the diagram plug-ins fill alike: the findings they list
// (held without owning them), the findings table's rows with the class that hides the table,
// the diagram picture, colour dots, and study texts with the classes that hide their sections.
// Each plug-in keeps its own keys, rows (its kit column table plus its own colours) and rules;
// what it writes itself is contentDictionnary, calling these.
//
// Escaping. Texts (study fields, comments, the conclusion) go in as QString, which the template
// engine escapes. Only what is built here from the plug-in's own data goes in as ReportMarkup:
// the pictures' data URIs and CSS colours. Class names are fixed words and go in as text.
//
// Main thread only, like the report.

#include <QByteArray>
#include <QDate>
#include <QLatin1Char>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "ReportFrameworkNamespace.h"
#include "ReportMarkup.h"
#include "TDYStructuredReport.h"
#include "foundation/Color.h"
#include "host/DicomStudy.h"

namespace CORVIA_FW_NS {

// The findings a report lists, in list order. Not owned (the plug-in's list keeps them): one
// deleted after it was handed over is left out.
template <class Item>
class ReportFindings {
 public:
  QList<Item*> items() const {
    QList<Item*> out;
    for (const QPointer<Item>& item : m_items)
      if (item) out.append(item.data());
    return out;
  }
  void setItems(const QList<Item*>& items) {
    m_items.clear();
    for (Item* item : items) m_items.append(item);
  }

 private:
  QList<QPointer<Item>> m_items;
};

namespace ReportContent {

// The keys of the study fields and the report date, in this order, as the diagram plug-ins'
// templates name them (PATIENT_ID, PATIENT_NAME, PATIENT_BIRTHDATE, STUDY_DATE,
// STUDY_ACCESSION_NUMBER, REPORT_DATE, REFERRING_PHYSICIAN, PERFORMING_PHYSICIAN); each
// plug-in's information keys are these and its own.
inline const QStringList& studyKeys() {
  static const QStringList keys = {
      QStringLiteral("PATIENT_ID"),
      QStringLiteral("PATIENT_NAME"),
      QStringLiteral("PATIENT_BIRTHDATE"),
      QStringLiteral("STUDY_DATE"),
      QStringLiteral("STUDY_ACCESSION_NUMBER"),
      QStringLiteral("REPORT_DATE"),
      QStringLiteral("REFERRING_PHYSICIAN"),
      QStringLiteral("PERFORMING_PHYSICIAN"),
  };
  return keys;
}

// The class of a section: "" when shown, the template's hiding class otherwise.
inline QString sectionClass(bool shown) {
  return shown ? QStringLiteral("") : TDYStructuredReport::hiddenClass();
}

// A diagram or picture as a data URI (markup); "" without SVG data.
inline QVariant picture(const QByteArray& svg) {
  return ReportMarkup::value(svg.isEmpty() ? QStringLiteral("")
                                           : TDYStructuredReport::stringForSVGData(svg));
}

// A colour dot's CSS colour (markup); "transparent" without a colour (nothing chosen).
inline QVariant color(const n2::Color& color) {
  return ReportMarkup::value(TDYStructuredReport::CSSColorStringForColor(color));
}
inline QVariant color(const std::optional<n2::Color>& color) {
  return color ? ReportContent::color(*color) : ReportMarkup::value(QStringLiteral("transparent"));
}

// The rows of the table `key` ("lesions"), one per item in order made by `row(const Item&)`,
// and "<key>_table_class", which hides the table when there is none.
template <class Item, class RowFunction>
void putRows(QVariantMap& content, const QString& key, const QList<Item*>& items, RowFunction row) {
  QVariantList rows;
  rows.reserve(items.size());
  for (const Item* item : items) rows.append(row(*item));
  content.insert(key, rows);
  content.insert(key + QStringLiteral("_table_class"), sectionClass(!items.isEmpty()));
}

// The picture `key` ("diagram") and "<key>_class", always shown.
inline void putDiagram(QVariantMap& content, const QString& key, const QByteArray& svg) {
  content.insert(key + QStringLiteral("_class"), sectionClass(true));
  content.insert(key, picture(svg));
}

// A text (escaped by the template engine; "" when null) and "<key>_class", which hides its
// section when the text is empty.
inline void putText(QVariantMap& content, const QString& key, const QString& text) {
  content.insert(key, text.isNull() ? QStringLiteral("") : text);
  content.insert(key + QStringLiteral("_class"), sectionClass(!text.isEmpty()));
}

// putText for each of `keys` from `values`, where a value that is no text counts as none (the
// template engine prints line feeds as line breaks).
inline void putTexts(QVariantMap& content, const QStringList& keys, const QVariantMap& values) {
  for (const QString& key : keys) {
    const QVariant value = values.value(key);
    putText(content, key, value.typeId() == QMetaType::QString ? value.toString() : QString());
  }
}

}  // namespace ReportContent

}  // namespace CORVIA_FW_NS
