#pragma once
// The report document of the coronary plug-in: the framework report with the coronary template
// ("template.html" in the folder "Coronary Angiography Report Plugin") and its content: the
// lesion table, the diagram picture, the stent icon and twelve information fields, each with the
// class that shows or hides its section ("corvia_hidden").
//
// The window sets the lesions, the diagram's and the stent icon's SVG and the information fields
// just before each report; contentDictionnary reads them and keeps no state.
//
// Escaping. The information fields come from DICOM files and from the user (the conclusion), and
// the lesion texts from translations, so they go into the content as text, which the template
// engine HTML-escapes (line breaks become "<br/>"). Only what this class builds itself (colours,
// data URIs of pictures) goes in as markup (ReportContent.h: the parts every diagram plug-in
// fills alike).
//
// Main thread only.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "CASRStructuredReportFramework.h"
#include "ReportContent.h"

namespace casr {

class CASRLesion;

class CASRReport : public CASRStructuredReport {
  Q_OBJECT
 public:
  explicit CASRReport(QObject* parent = nullptr);
  ~CASRReport() override;

  // The twelve information keys, in the order they are filled.
  static const QStringList& infoKeys();

  // The lesions in list order; not owned (the list keeps them). A lesion deleted meanwhile is
  // left out.
  QList<CASRLesion*> lesions() const;
  void setLesions(const QList<CASRLesion*>& lesions);
  QByteArray svgData() const { return m_svgData; }
  void setSvgData(const QByteArray& svg) { m_svgData = svg; }
  QByteArray stentIconSVGData() const { return m_stentIconSVGData; }
  void setStentIconSVGData(const QByteArray& svg) { m_stentIconSVGData = svg; }
  // The information fields by key (PATIENT_ID, ...); a key is absent when there is no value.
  QMap<QString, QString> infoDictionary() const { return m_infoDictionary; }
  void setInfoDictionary(const QMap<QString, QString>& info) { m_infoDictionary = info; }

  // ---- Framework hooks ----
  QString templateDirectoryName() const override;  // "Coronary Angiography Report Plugin"
  QString templateFilename() const override;       // "template.html"
  // The user-interface translation of "Coronary Angiography Report".
  QString reportTypeName() const override;
  // The bundle's "template.html".
  QStringList filesToCopyToLibrary() const override;
  QVariantMap contentDictionnary() override;
  // The plug-in bundle (casr::pluginBundle()).
  n2::Bundle bundle() const override;

  // One row of the lesion table: "index", "segment", "type", "stenosis", "stenosis_color"
  // (markup), "length".
  static QVariantMap lesionRow(const CASRLesion& lesion);

 private:
  ReportFindings<CASRLesion> m_lesions;
  QByteArray m_svgData;
  QByteArray m_stentIconSVGData;
  QMap<QString, QString> m_infoDictionary;
};

}  // namespace casr
