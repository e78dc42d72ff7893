#pragma once
// The PI-RADS report window: the prostate map, the lesions table with the four score columns,
// the score-type selector (the "sequence": which score the map colours lesions by, which column
// is highlighted and which classification is listed), the score disks of the selected lesion,
// the classification table with its zone pop-up and help, the auto-compute switch, and the
// framework's conclusion, report, export and language actions.
//
// Saved state (in the study, by the framework): {"version": 2, "lesions": [...], "conclusion"};
// see PSRSavedState for how a saved state is read back. Series: SR 414243 "Corvia PI-RADS
// Report SR", map image 41424344 "Corvia PI-RADS Report Diagram".
//
// Every lesion change (the list's lesionDidChange, or the map's) refreshes the table, the
// classification and the score disks; the list's displayNeeded redraws this window's map.
// Main thread only.

#include <QPointer>
#include <QRect>
#include <memory>

#include "DiagramWindowWiring.h"
#include "PSRSavedState.h"
#include "PSRStructuredReportFramework.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QItemSelection;
class QLabel;
class QStandardItemModel;
class QTableView;

namespace Ui {
class PSRWindowController;
}

namespace psr {

class PSRDiagramView;
class PSRLesion;
class PSRLesionScoreDelegate;
class PSRLesionScoreView;
class PSRLesionsArrayController;
class PSRLesionsTableModel;
class PSRReport;

class PSRWindowController : public PSRStructuredReportWindowController {
  Q_OBJECT
 public:
  PSRWindowController();
  ~PSRWindowController() override;

  // ---- Framework hooks ----
  int DICOMSRSeriesID() const override { return 414243; }
  QString DICOMSRSeriesDescription() const override {
    return QStringLiteral("Corvia PI-RADS Report SR");
  }
  int diagramSeriesID() const override { return 41424344; }
  QString diagramSeriesDescription() const override {
    return QStringLiteral("Corvia PI-RADS Report Diagram");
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
  // "<study name> PI-RADS <sequence> Diagram" through the plug-in's translated format.
  QString diagramExportName() const override;
  // "<study name> PI-RADS Scores".
  QString CSVExportName() const;
  QString CSVStringIncludingHeaders(bool includeHeaders) override;
  using PSRStructuredReportWindowController::exportAs;
  void exportAs(int type, QWidget* accessoryView = nullptr) override;
  void copyToClipboard() override;
  void deleteKeyPressed() override;
  PSRStructuredReport* report() override;
  void createReport() override;
  void reset() override;
  void setReportLanguage(const QString& language) override;
  QByteArray svgDataForCurrentMap();

  // ---- Window parts (valid once the window is loaded) ----
  PSRLesionsArrayController* lesionsArrayController() const { return m_lesions; }
  PSRReport* psrReport() const { return m_report; }
  PSRDiagramView* map() const;
  QTableView* lesionsTable() const;
  PSRLesionsTableModel* lesionsTableModel() const { return m_tableModel; }
  QTableView* lesionsScoreClassificationTable() const;
  // The rows of the classification table: {"score", "description"} maps.
  QVariantList classificationRows() const { return m_classificationRows; }
  PSRLesionScoreView* selectedLesionScoreView(quint64 type) const;
  QComboBox* classificationZonePopUpButton() const;
  QAbstractButton* classificationHelpButton() const;
  QLabel* explanationForPeripheralZoneTextField() const;
  QLabel* explanationForTransitionZoneTextField() const;
  QLabel* overlappedSegmentsTextField() const;
  quint64 classificationZone() const { return m_classificationZone; }
  // The current sequence (the map's score type).
  quint64 sequence() const;

  static QString columnIdentifierForLesionScoreType(quint64 type);
  // Where a help popover of `size` opens beside its button (`anchor`, global coordinates): to
  // the right of it, else to its left, always whole on the `available` part of the button's
  // screen (an empty rectangle: no screen known, no adjustment).
  static QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& available);
  static qint64 lesionScoreTypeForColumnIdentifier(const QString& identifier);

 public slots:
  void refresh();
  void setSequence(quint64 type);
  void changeClassificationZone(int tag);
  void updateClassificationArray();
  void updateClassificationArrayForScoreType(quint64 type);
  void updateClassificationZonePopUpButton();
  void updateExplanationTextFields();
  void updateSelectedLesionScoresViews();
  // Steps a score of the clicked row's lesion (`clickedRow` >= 0), else of the single selected
  // lesion; then shows that score type.
  void incrementSelectedLesionScoreType(quint64 type, int clickedRow = -1);
  void incrementScoreT2() { incrementSelectedLesionScoreType(0); }
  void incrementScoreDWI() { incrementSelectedLesionScoreType(1); }
  void incrementScoreDCE() { incrementSelectedLesionScoreType(2); }
  void incrementScorePIRADS(int clickedRow = -1);
  void autoComputePIRADS();
  void showPIRADSHelp();
  void showClassificationHelp();
  void openReferenceArticle();
  void openUserManual();
  void deleteLesion(PSRLesion* lesion);
  void lesionDidChange();
  void resetLesionsTableCurrentSortOrder();

 protected:
  void setupInterface(QMainWindow* window) override;
  void awakeFromNib() override;
  void windowWillClose() override;
  QString windowFrameAutosaveName() const override;

 private:
  void updateScoreColumnHighlight();
  void togglePopover(QPointer<QFrame>& popover, QWidget* anchor, const QString& text);
  void selectionDidChange();
  QString studyName() const;

  std::unique_ptr<Ui::PSRWindowController> m_ui;
  PSRLesionsArrayController* m_lesions;
  PSRReport* m_report;
  PSRLesionsTableModel* m_tableModel = nullptr;
  QStandardItemModel* m_classificationModel = nullptr;
  PSRLesionScoreDelegate* m_classificationDelegate = nullptr;
  QList<PSRLesionScoreDelegate*> m_scoreDelegates;
  QButtonGroup* m_sequenceButtons = nullptr;
  QPointer<QFrame> m_piradsHelpPopover;
  QPointer<QFrame> m_classificationHelpPopover;
  QVariantList m_classificationRows;
  quint64 m_classificationZone = 0;
  FindingsTableSelection* m_tableSelection = nullptr;
  // What the restore could not use, saved back unchanged (PSRSavedState::Carried).
  PSRSavedState::Carried m_carried;
};

}  // namespace psr
