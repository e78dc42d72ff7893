#pragma once
// The liver report window: the 2D Couinaud diagram on which lesions are placed, sized and moved,
// the 3D segment view that follows the segment under the pointer, the lesion table (number,
// twelve characteristics, size, diagnostic, comment), the size field of the selected lesion, the
// conclusion, and the framework's report, export, clipboard, database and language actions.
//
// Saved state (in the study, by the framework): LSRSavedState. Series: SR 5152 (the framework's)
// "Corvia Liver SR", diagram image -1287069275 "Corvia Liver Diagram". Only the 2D diagram is
// exported; "Copy 3D Diagram" puts the 3D view's PDF on the clipboard.
//
// A change of report language renames the diagnostics in the table and rewrites the
// "Performing Physician" heading of the conclusion. The delete keys remove the selected lesions
// while the table or the 2D diagram has the focus, and nothing elsewhere.
//
// The list's displayNeeded redraws the 2D diagram; the table follows the list and the list's
// selection follows the table. Main thread only.

#include <QPointer>
#include <memory>

#include "DiagramWindowWiring.h"
#include "LSRSavedState.h"
#include "LSRStructuredReportFramework.h"

class QLineEdit;
class QTableView;

namespace Ui {
class LSRWindowController;
}

namespace lsr {

class LSR3DDiagramView;
class LSRDiagramView;
class LSRLesion;
class LSRLesionsArrayController;
class LSRLesionsTableModel;
class LSRReport;

class LSRWindowController : public LSRStructuredReportWindowController {
  Q_OBJECT
 public:
  LSRWindowController();
  ~LSRWindowController() override;

  static QString frameAutosaveName() {
    return QStringLiteral("LiverStructuredReportWindowPosition");
  }

  // ---- Framework hooks ----
  QString DICOMSRSeriesDescription() const override { return QStringLiteral("Corvia Liver SR"); }
  int diagramSeriesID() const override { return -1287069275; }
  QString diagramSeriesDescription() const override {
    return QStringLiteral("Corvia Liver Diagram");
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
  // "<patient name> <the host's "Liver Diagram">".
  QString diagramExportName() const override;
  QString CSVStringIncludingHeaders(bool includeHeaders) override;
  void deleteKeyPressed() override;
  LSRStructuredReport* report() override;
  void createReport() override;
  void reset() override;
  void setReportLanguage(const QString& language) override;

  // ---- Window parts (valid once the window is loaded) ----
  LSRLesionsArrayController* lesionsArrayController() const { return m_lesions; }
  LSRReport* lsrReport() const { return m_report; }
  LSRDiagramView* diagram() const;
  LSR3DDiagramView* diagram3D() const;
  QTableView* tableView() const;
  QLineEdit* lesionSizeTextField() const;
  LSRLesionsTableModel* lesionsTableModel() const { return m_tableModel; }

  // The four diagnostic names in the report language, position equal to value.
  static QStringList lesionsDiagnosticsArray();
  // The report's information: the nine keys, "" where the study gives nothing.
  QVariantMap reportInfo() const;
  void setReportInfo();

  // Whether the developer's random-lesion action is offered (the host runs with its debug
  // option).
  static bool offersRandomLesions();

 public slots:
  void refresh();
  void addRandomLesion();
  void openUserManual();
  void copy3DDiagram();
  // The size field's formatter and unit placeholder, and the selected lesion's size in it.
  void updateLesionSizeTextField();

 protected:
  void setupInterface(QMainWindow* window) override;
  void awakeFromNib() override;
  QString windowFrameAutosaveName() const override { return frameAutosaveName(); }

 private:
  void selectionDidChange();
  void lesionSizeEdited();
  LSRLesion* singleSelectedLesion() const;

  std::unique_ptr<Ui::LSRWindowController> m_ui;
  LSRLesionsArrayController* m_lesions;
  // What the restore could not use, written back with the next save.
  LSRSavedState::Carried m_carried;
  LSRReport* m_report;
  LSRLesionsTableModel* m_tableModel = nullptr;
  FindingsTableSelection* m_tableSelection = nullptr;
  // Where the table and the size field tell what they refused (owned by the window).
  QPointer<EditRefusalBanner> m_refusals;
  QPointer<LSRLesion> m_sizeFieldLesion;
};

}  // namespace lsr
