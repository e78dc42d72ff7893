#pragma once
// The report document of the BI-RADS plug-in: the framework report with the BI-RADS template
// ("template.html" with "pink-ribbon.svg", in the folder "BI-RADS Report Plugin") and its
// content: one row per lesion (number, type with its picture, size, distance, characterization
// with its colour, comment), the diagram without its buttons, and the twelve information keys
// (study fields, density, category, following procedure, conclusion), each with its "_class"
// companion that hides an empty section ("corvia_hidden").
//
// The window controller sets the lesions, the diagram as SVG and the information before each
// report; contentDictionnary reads them and keeps no state.
//
// Escaping. Study fields, comments, the conclusion and every other user text go into the content
// as text, which the template engine HTML-escapes; only what this class builds itself (data
// URIs, CSS colours) goes in as markup (ReportContent.h: the parts every diagram plug-in fills
// alike).
//
// Main thread only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "BSRStructuredReportFramework.h"
#include "ReportContent.h"

namespace bsr {

class BSRLesion;

class BSRReport : public BSRStructuredReport {
  Q_OBJECT
 public:
  explicit BSRReport(QObject* parent = nullptr);
  ~BSRReport() override;

  // The twelve information keys, in order.
  static const QStringList& informationKeys();

  // The lesions in list order; not owned (the list keeps them). A lesion deleted meanwhile is
  // left out.
  QList<BSRLesion*> lesions() const;
  void setLesions(const QList<BSRLesion*>& lesions);
  // The diagram as SVG; empty when the conversion failed.
  QByteArray svgData() const { return m_svgData; }
  void setSvgData(const QByteArray& svg) { m_svgData = svg; }
  QVariantMap infoDictionary() const { return m_info; }
  void setInfoDictionary(const QVariantMap& info) { m_info = info; }

  // ---- Framework hooks ----
  QString templateDirectoryName() const override;  // "BI-RADS Report Plugin"
  QString templateFilename() const override;       // "template.html"
  QString reportTypeName() const override;         // "BI-RADS Report", the plug-in's own table
  // The bundle's "template.html" and "pink-ribbon.svg".
  QStringList filesToCopyToLibrary() const override;
  QVariantMap contentDictionnary() override;
  n2::Bundle bundle() const override;

  // ---- Content parts ----
  QVariantMap lesionRow(const BSRLesion& lesion) const;
  // "data:image/svg+xml;base64,..." of the bundle's "BSRLesionType<type>.svg"; "" for a type
  // without picture (-1, not set).
  QString typeIconDataURI(qint64 type) const;

 private:
  ReportFindings<BSRLesion> m_lesions;
  QByteArray m_svgData;
  QVariantMap m_info;
};

}  // namespace bsr
