#pragma once
// The report document of the PI-RADS plug-in: the framework report with the PI-RADS template
// ("template-v3.html" with "blue-ribbon.svg", in the folder "PI-RADS Report Plugin") and its
// content: study fields, the lesion table, the six classification tables, the map coloured by
// each score type and the conclusion.
//
// The window controller sets the lesions, the four SVG maps and the conclusion before each
// report; contentDictionnary reads them and keeps no state.
//
// Escaping. Study fields, comments and the conclusion come from DICOM files and from the user, so
// they go into the content as text, which the template engine HTML-escapes (line breaks become
// "<br/>"). Only what this class builds itself (colours, diagram data, the fixed classification
// texts) goes in as markup.
//
// Main thread only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "PSRStructuredReportFramework.h"
#include "ReportContent.h"

namespace psr {

class PSRLesion;

class PSRReport : public PSRStructuredReport {
  Q_OBJECT
 public:
  explicit PSRReport(QObject* parent = nullptr);
  ~PSRReport() override;

  // The lesions in table order; not owned (the lesion list keeps them). A lesion deleted
  // meanwhile is left out.
  QList<PSRLesion*> lesions() const;
  void setLesions(const QList<PSRLesion*>& lesions);
  QByteArray svgDataT2() const { return m_svgDataT2; }
  void setSvgDataT2(const QByteArray& svg) { m_svgDataT2 = svg; }
  QByteArray svgDataDWI() const { return m_svgDataDWI; }
  void setSvgDataDWI(const QByteArray& svg) { m_svgDataDWI = svg; }
  QByteArray svgDataDCE() const { return m_svgDataDCE; }
  void setSvgDataDCE(const QByteArray& svg) { m_svgDataDCE = svg; }
  QByteArray svgDataPIRADS() const { return m_svgDataPIRADS; }
  void setSvgDataPIRADS(const QByteArray& svg) { m_svgDataPIRADS = svg; }
  // The conclusion as typed; null when there is none.
  QString conclusion() const { return m_conclusion; }
  void setConclusion(const QString& conclusion) { m_conclusion = conclusion; }

  // ---- Framework hooks ----
  QString templateDirectoryName() const override;  // "PI-RADS Report Plugin"
  QString templateFilename() const override;       // "template-v3.html"
  QString reportTypeName() const override;         // report-language "PI-RADS Report"
  // The bundle's "template-v3.html" and "blue-ribbon.svg", in this order.
  QStringList filesToCopyToLibrary() const override;
  // 31 keys (30 when the study has no date); see the template for their use.
  QVariantMap contentDictionnary() override;
  // The plug-in bundle (psr::pluginBundle()).
  n2::Bundle bundle() const override;

  // ---- Content parts ----

  // One row of the lesion table (27 keys).
  QVariantMap lesionRow(const PSRLesion& lesion) const;
  // The classification rows of a score type (and zone, for T2), 5 keys each, with descriptions
  // in the report language.
  QVariantList scoreClassificationsForTemplateForScoreType(quint64 type) const;
  QVariantList scoreClassificationsForTemplateForScoreType(quint64 type, quint64 zone) const;

 private:
  ReportFindings<PSRLesion> m_lesions;
  QByteArray m_svgDataT2;
  QByteArray m_svgDataDWI;
  QByteArray m_svgDataDCE;
  QByteArray m_svgDataPIRADS;
  QString m_conclusion;
};

}  // namespace psr
