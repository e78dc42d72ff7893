#pragma once
// The report document of the liver plug-in: the framework report with the liver template
// ("template.html", in the folder "Liver Report Plugin") and its content: one row per lesion
// (number as on the icons, size in the unit in force, characteristics, diagnostic with its
// colour, comment), the 2D diagram as SVG, and the nine information keys (study fields, report
// date, conclusion), each with its "_class" companion that hides an empty section
// ("corvia_hidden"); the lesion table is hidden when there is no lesion.
//
// The window controller sets the lesions, the diagram as SVG and the information before each
// report; contentDictionnary reads them and keeps no state.
//
// Escaping. Study fields, comments, the conclusion and every other user text go into the content
// as text, which the template engine HTML-escapes (line feeds become "<br/>"); only what this
// class builds itself (data URI, CSS colours) goes in as markup (ReportContent.h: the parts
// every diagram plug-in fills alike).
//
// Main thread only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "LSRStructuredReportFramework.h"
#include "ReportContent.h"

namespace lsr {

class LSRLesion;

class LSRReport : public LSRStructuredReport {
  Q_OBJECT
 public:
  explicit LSRReport(QObject* parent = nullptr);
  ~LSRReport() override;

  // The nine information keys, in order.
  static const QStringList& informationKeys();

  // The lesions in list order; not owned (the list keeps them). A lesion deleted meanwhile is
  // left out.
  QList<LSRLesion*> lesions() const;
  void setLesions(const QList<LSRLesion*>& lesions);
  // The diagram as SVG; empty when the conversion failed.
  QByteArray svgData() const { return m_svgData; }
  void setSvgData(const QByteArray& svg) { m_svgData = svg; }
  QVariantMap infoDictionary() const { return m_info; }
  void setInfoDictionary(const QVariantMap& info) { m_info = info; }

  // ---- Framework hooks ----
  QString templateDirectoryName() const override;     // "Liver Report Plugin"
  QString templateFilename() const override;          // "template.html"
  QString reportTypeName() const override;            // "Liver Report", the plug-in's own table
  QStringList filesToCopyToLibrary() const override;  // the bundle's "template.html"
  QVariantMap contentDictionnary() override;
  n2::Bundle bundle() const override;

  QVariantMap lesionRow(const LSRLesion& lesion) const;

 private:
  ReportFindings<LSRLesion> m_lesions;
  QByteArray m_svgData;
  QVariantMap m_info;
};

}  // namespace lsr
