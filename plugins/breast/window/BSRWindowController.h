#pragma once
// The BI-RADS report window: the two-view breast diagram, the lesion table, the breast density,
// the BI-RADS category with its help, the following procedure, the conclusion, and the
// framework's report, export, clipboard, database and language actions.
//
// Saved state (in the study, by the framework): the five keys of BSRSavedState. Series: SR 515253
// "Corvia BI-RADS Report SR", diagram image 854691 "Corvia BI-RADS Report Diagram".
//
// The category rules (BSRChoices) run when the user picks a category, never on load. A change of
// report language renames the lists' items and keeps the chosen ones, and rewrites the
// "Performing Physician" heading of the conclusion.
//
// Snapshots of the diagram (exports, clipboard, report, database image) are taken without the
// lesion-type buttons (and, but for the database image, without the characterization buttons);
// the lesion-type buttons show again afterwards and the view is fitted to its bounds again.
//
// The list's displayNeeded and its lesions' changes redraw this window's diagram; the table
// follows the list. Main thread only.

#include <QFrame>
#include <QPointer>
#include <QTextBrowser>
#include <memory>

#include "BSRSavedState.h"
#include "BSRStructuredReportFramework.h"
#include "DiagramWindowWiring.h"

class QComboBox;
class QTableView;

namespace Ui {
class BSRWindowController;
}

namespace kit {
class ColorDotChoiceDelegate;
}

namespace bsr {

class BSRDiagramView;
class BSRLesion;
class BSRLesionsArrayController;
class BSRLesionsTableModel;
class BSRReport;
class BSRSegment;

class BSRWindowController : public BSRStructuredReportWindowController {
  Q_OBJECT
 public:
  BSRWindowController();
  ~BSRWindowController() override;

  // ---- Framework hooks ----
  int DICOMSRSeriesID() const override { return 515253; }
  QString DICOMSRSeriesDescription() const override {
    return QStringLiteral("Corvia BI-RADS Report SR");
  }
  int diagramSeriesID() const override { return 854691; }
  QString diagramSeriesDescription() const override {
    return QStringLiteral("Corvia BI-RADS Report Diagram");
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
  // "<patient name> <the host's "BI-RADS Report Diagram">".
  QString diagramExportName() const override;
  QString CSVStringIncludingHeaders(bool includeHeaders) override;
  void deleteKeyPressed() override;
  BSRStructuredReport* report() override;
  void createReport() override;
  void reset() override;
  void setReportLanguage(const QString& language) override;

  // ---- Window parts (valid once the window is loaded) ----
  BSRLesionsArrayController* lesionsArrayController() const { return m_lesions; }
  BSRReport* bsrReport() const { return m_report; }
  BSRDiagramView* diagram() const;
  QTableView* tableView() const;
  BSRLesionsTableModel* lesionsTableModel() const { return m_tableModel; }
  QComboBox* breastDensityPopUpButton() const;
  QComboBox* biradsPopUpButton() const;
  QComboBox* followingProcedureComboBox() const;
  QTextBrowser* biradsWebView() const { return m_helpPage; }
  QFrame* biradsPopover() const { return m_popover; }

  // The segments of each view sorted by number (the table's choices).
  QList<BSRSegment*> obliqueSegmentsArray() const;
  QList<BSRSegment*> craniocaudalSegmentsArray() const;
  QString patientName() const;

  // The report's information: the twelve keys of BSRReport, each only when it has a value.
  QVariantMap reportInfo() const;
  void setReportInfo();

  // Whether the developer's random-lesion action is offered (the host runs with its debug
  // option).
  static bool offersRandomLesions();

 public slots:
  void refresh();
  // The category rules for the chosen category.
  void selectBIRADS();
  void showBIRADSInfo();
  void openUserManual();
  void addRandomLesion();

 protected:
  void setupInterface(QMainWindow* window) override;
  void awakeFromNib() override;
  void windowWillClose() override;
  QString windowFrameAutosaveName() const override;
  // The lesion-type buttons (and, but for the database image, the characterization buttons)
  // are left out; afterwards the lesion-type buttons show and the view is fitted again.
  void prepareDiagramForPicture(DiagramPicture picture) override;
  void diagramPictureTaken() override;

 private:
  // The choices as the window's fields show them now, for the saved state.
  BSRSavedState::Choices shownChoices() const;
  // Texts of the three lists in the report language, the chosen items kept.
  void reloadChoiceLists();
  // The sentence the category rules put into the conclusion, in the report language.
  void followLanguageInConclusion();
  void selectionDidChange();

  std::unique_ptr<Ui::BSRWindowController> m_ui;
  BSRLesionsArrayController* m_lesions;
  BSRReport* m_report;
  BSRLesionsTableModel* m_tableModel = nullptr;
  FindingsTableSelection* m_tableSelection = nullptr;
  QPointer<QFrame> m_popover;
  QPointer<QTextBrowser> m_helpPage;
  // What the restore could not use, written back with the next save.
  BSRSavedState::Carried m_carried;
};

}  // namespace bsr
