#pragma once
// The coronary CT angiography report window: the coronary diagram, the lesions table (Index,
// Segment, Type, Stenosis, Length) and the stents table (Index, Segment) with their add and
// remove buttons, the CAD-RADS field, the links to two CAD-RADS references and the manual, and the
// framework's conclusion, report, export and language actions.
//
// Saved state (in the study, by the framework; CASRSavedState): {"lesions", "stents",
// "conclusion", "score", "stenosisBands"}. Series: SR 297933992 "Corvia Coronary Angiography SR",
// diagram image -271371789 "Corvia Coronary Angiography SR Diagram".
//
// The CAD-RADS value is typed by the user, never computed; the diagram's title shows it at once
// and a reset keeps it. Both button rows of the diagram are left out of everything that leaves
// the window (clipboard, exports, database image, report picture).
//
// The lists' displayNeeded redraws the diagram; their changes reload the tables; the tables'
// selection and the lists' follow each other. The delete keys act only while one of the tables
// or the diagram has the focus. Main thread only.

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <memory>

#include "CASRSavedState.h"
#include "CASRStructuredReportFramework.h"
#include "DiagramWindowWiring.h"

class QLabel;
class QLineEdit;
class QTableView;

namespace Ui {
class CASRWindowController;
}

namespace casr {

class CASRDiagramView;
class CASRIndicator;
class CASRIndicatorsArrayController;
class CASRIndicatorsTableModel;
class CASRLesionsArrayController;
class CASRReport;
class CASRSegment;
class CASRStentsArrayController;

class CASRWindowController : public CASRStructuredReportWindowController {
  Q_OBJECT
 public:
  CASRWindowController();
  ~CASRWindowController() override;

  // ---- Framework hooks ----
  int DICOMSRSeriesID() const override { return 297933992; }
  QString DICOMSRSeriesDescription() const override {
    return QStringLiteral("Corvia Coronary Angiography SR");
  }
  int diagramSeriesID() const override { return -271371789; }
  QString diagramSeriesDescription() const override {
    return QStringLiteral("Corvia Coronary Angiography SR Diagram");
  }
  std::optional<QVariantMap> dictionaryRepresentation() override;
  void loadFromDictionary(const QVariantMap& dictionary) override;
  bool isValidRepresentation(const QVariantMap& dictionary, QString* why) const override;
  // loadFromDictionary is restoreRepresentation then loadRestoredRepresentation: an older
  // state the framework read to offer is shown from that one reading.
  std::unique_ptr<RestoredRepresentation> restoreRepresentation(
      const QVariantMap& dictionary) override;
  void loadRestoredRepresentation(std::unique_ptr<RestoredRepresentation> restored) override;
  QWidget* diagramView() override;
  // "<study name> <the host's translation of "Coronary Angiography Report Diagram">".
  QString diagramExportName() const override;
  QString CSVStringIncludingHeaders(bool includeHeaders) override;
  void deleteKeyPressed() override;
  CASRStructuredReport* report() override;
  void createReport() override;
  void reset() override;
  void setReportLanguage(const QString& language) override;

  // ---- Values ----
  // The CAD-RADS value as typed, or null when none was set. Setting it redraws the diagram's
  // title and shows it in the field.
  QString CADRADS() const { return m_CADRADS; }
  void setCADRADS(const QString& value);
  // The four type texts and the six grade entries {"label", "image" (QImage, a 12 x 12 dot)} in
  // value order (report language, built anew at every call).
  QStringList lesionsTypeArray() const;
  QVariantList lesionStenosisArray() const;
  // The diagram's segments sorted by the number of their name ("10" after "9").
  QList<CASRSegment*> segmentsArray() const;
  // The stents in list order, then the lesions in list order.
  QList<CASRIndicator*> indicatorsArray() const;
  QString patientName() const;
  // The report's information fields (each key only when it has a value).
  QMap<QString, QString> reportInfo() const;
  void setReportInfo();

  // ---- Window parts ----
  CASRLesionsArrayController* lesionsArrayController() const { return m_lesions; }
  CASRStentsArrayController* stentsArrayController() const { return m_stents; }
  CASRReport* casrReport() const { return m_report; }
  CASRDiagramView* diagram() const;
  QTableView* tableView() const;  // the lesions
  QTableView* stentsTableView() const;
  CASRIndicatorsTableModel* lesionsTableModel() const { return m_lesionsModel; }
  CASRIndicatorsTableModel* stentsTableModel() const { return m_stentsModel; }
  QLineEdit* CADRADSField() const;
  // The note under the field that says why a value was not taken (hidden until then).
  QLabel* CADRADSNote() const;

  // The outside pages the links open.
  static QString userManualURL();
  static QString radiologyAssistantURL();
  static QString officialReferenceURL();

 public slots:
  void refresh();
  void openUserManual();
  void radiologyAssistantButton();
  void officialReferenceButton();

 protected:
  void setupInterface(QMainWindow* window) override;
  void awakeFromNib() override;
  // Both button rows are left out of the picture, the indicator buttons shown again after it.
  void prepareDiagramForPicture(DiagramPicture picture) override;
  void diagramPictureTaken() override;

 private:
  void setUpTable(QTableView* table, CASRIndicatorsTableModel* model,
                  CASRIndicatorsArrayController* list);
  void showRowsOffWindow();
  void hideRowsOffWindow();
  QString studyName() const;

  std::unique_ptr<Ui::CASRWindowController> m_ui;
  CASRLesionsArrayController* m_lesions;
  CASRStentsArrayController* m_stents;
  CASRReport* m_report;
  CASRIndicatorsTableModel* m_lesionsModel = nullptr;
  CASRIndicatorsTableModel* m_stentsModel = nullptr;
  QString m_CADRADS;
  // What the restore could not use, written back with the next save.
  CASRSavedState::Carried m_carried;
};

}  // namespace casr
