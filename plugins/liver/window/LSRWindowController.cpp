/*
 * Drives the liver report window. It owns the lesion array controller and the report, sets up the
 * table, the diagrams and the size field in setupInterface, and hands saved-state, export and
 * report work to LSRSavedState, LSRLesionsCSV and LSRReport. Changes of list and selection reach
 * the table, the size field and a diagram refresh through selectionDidChange. The part accessors
 * return null until setupInterface has made m_ui, and the handlers check for that.
 */
#include "LSRWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include "ColorDotChoiceDelegate.h"
#include "EditRefusalBanner.h"
#include "LSR3DDiagramView.h"
#include "LSRBundle.h"
#include "LSRDiagramView.h"
#include "LSRLesion.h"
#include "LSRLesionColumns.h"
#include "LSRLesionsArrayController.h"
#include "LSRLesionsCSV.h"
#include "LSRLesionsTableModel.h"
#include "LSRReport.h"
#include "LSRSavedState.h"
#include "LSRSegment.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/DicomStudy.h"
#include "ui_LSRWindowController.h"

namespace lsr {

namespace {

const char kUserManualPath[] = "manuals/liver/index.html";

// Gives "" for a null string, so every report information value is a string.
QString textOrEmpty(const QString& text) {
  return text.isNull() ? QString(QLatin1String("")) : text;
}

}  // namespace

LSRWindowController::LSRWindowController()
    : LSRStructuredReportWindowController(QStringLiteral("LSRWindowController")),
      m_lesions(new LSRLesionsArrayController(this)),
      m_report(new LSRReport(this)) {
  // The lesion list asks for a redraw through displayNeeded; it reaches the diagram through
  // refresh.
  connect(m_lesions, &LSRLesionsArrayController::displayNeeded, this,
          &LSRWindowController::refresh);
}

LSRWindowController::~LSRWindowController() = default;

// ---------------------------------------------------------------------------------------------
// Window set-up

void LSRWindowController::setupInterface(QMainWindow* window) {
  m_ui = std::make_unique<Ui::LSRWindowController>();
  m_ui->setupUi(window);
  window->setWindowTitle(localizedString(QStringLiteral("Liver Report")));
  // The two diagrams share their row 8 to 5, and the lower row is split 3 to 1.
  m_ui->diagramsLayout->setStretch(0, 8);
  m_ui->diagramsLayout->setStretch(1, 5);
  m_ui->lowerLayout->setStretch(0, 3);
  m_ui->lowerLayout->setStretch(1, 1);
  m_ui->diagramView->setLesionsArrayController(m_lesions);

  // Lesion table.
  m_tableModel = new LSRLesionsTableModel(m_lesions, this);
  QTableView* table = m_ui->tableView;
  table->setModel(m_tableModel);
  table->setSortingEnabled(false);
  QHeaderView* header = table->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The comment column takes the width left over; the other columns fit their contents.
  header->setSectionResizeMode(LSRLesionsTableModel::ColumnComment, QHeaderView::Stretch);
  // Choice d is the name and colour of diagnostic d, so the chosen row is the value that the
  // diagnostic column's edit role gives and takes.
  table->setItemDelegateForColumn(
      LSRLesionsTableModel::ColumnDiagnostic,
      new kit::ColorDotChoiceDelegate(
          [] {
            QList<kit::ColorDotChoiceDelegate::Choice> choices;
            const QStringList names = lesionsDiagnosticsArray();
            for (int d = 0; d < names.size(); ++d)
              choices.append({names[d], LSRLesion::colorForDiagnostic(d)});
            return choices;
          },
          table));
  m_tableSelection = new FindingsTableSelection(table, m_lesions, this);
  m_refusals = showEditRefusals(*this, table);
  connect(m_tableSelection, &FindingsTableSelection::tableSelectionChanged, this,
          &LSRWindowController::updateLesionSizeTextField);
  // A change of the list and a change of the selection both update the table selection, the size
  // field and the diagram.
  connect(m_lesions, &LSRLesionsArrayController::arrangedObjectsChanged, this,
          &LSRWindowController::selectionDidChange);
  connect(m_lesions, &LSRLesionsArrayController::selectionChanged, this,
          &LSRWindowController::selectionDidChange);
  // The random-lesion button is shown only while n2::N2Debug is active.
  m_ui->addRandomLesionButton->setVisible(offersRandomLesions());
  connect(m_ui->addRandomLesionButton, &QAbstractButton::clicked, this,
          &LSRWindowController::addRandomLesion);
  connect(m_ui->userManualButton, &QAbstractButton::clicked, this,
          &LSRWindowController::openUserManual);
  connect(m_ui->actionCopy3DDiagram, &QAction::triggered, this,
          &LSRWindowController::copy3DDiagram);
  connect(m_ui->lesionSizeTextField, &QLineEdit::editingFinished, this,
          &LSRWindowController::lesionSizeEdited);

  localizeInterfaceTexts(*this, window, true);
  // The action's text as loaded is used as the lookup key.
  m_ui->actionCopy3DDiagram->setText(localizedString(m_ui->actionCopy3DDiagram->text()));
}

void LSRWindowController::awakeFromNib() {
  // The framework takes the study and loads the saved state (or the default conclusion) first.
  LSRStructuredReportWindowController::awakeFromNib();
  m_report->setOutputType(0);
  // Runs after the framework has loaded the saved state, so the field and the selection reflect
  // the restored lesions.
  updateLesionSizeTextField();
  selectionDidChange();
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Parts

LSRDiagramView* LSRWindowController::diagram() const {
  return m_ui ? m_ui->diagramView : nullptr;
}

LSR3DDiagramView* LSRWindowController::diagram3D() const {
  return m_ui ? m_ui->diagram3DView : nullptr;
}

QTableView* LSRWindowController::tableView() const {
  return m_ui ? m_ui->tableView : nullptr;
}

QLineEdit* LSRWindowController::lesionSizeTextField() const {
  return m_ui ? m_ui->lesionSizeTextField : nullptr;
}

QStringList LSRWindowController::lesionsDiagnosticsArray() {
  return LSRLesion::stringsForAllDiagnostics();
}

bool LSRWindowController::offersRandomLesions() {
  return n2::N2Debug::isActive();
}

void LSRWindowController::refresh() {
  if (diagram()) diagram()->refresh();
}

LSRLesion* LSRWindowController::singleSelectedLesion() const {
  const QList<LSRLesion*> selected = m_lesions->selectedObjects();
  // Null when no lesion is selected or when several are.
  return selected.size() == 1 ? selected.first() : nullptr;
}

void LSRWindowController::updateLesionSizeTextField() {
  QLineEdit* field = lesionSizeTextField();
  if (!field) return;
  // The placeholder shows the unit in force, and it is what the user sees when the field is empty.
  field->setPlaceholderText(LSRLesion::defaultUnits());
  // Drops every connection from the lesion shown until now to this controller before another
  // lesion is followed.
  if (m_sizeFieldLesion) disconnect(m_sizeFieldLesion, nullptr, this, nullptr);
  m_sizeFieldLesion = singleSelectedLesion();
  field->setEnabled(m_sizeFieldLesion != nullptr);
  if (!m_sizeFieldLesion) {
    field->clear();
    return;
  }
  auto show = [this, field] {
    if (!m_sizeFieldLesion) return;
    const float size = m_sizeFieldLesion->size();
    // A size of 0 shows as empty, so the placeholder's unit is visible.
    field->setText(size > 0 ? LSRLesion::sizeFormatter().stringForValue(double(size)) : QString());
  };
  show();
  // Only a change of the "size" key updates the field, and it does so for as long as this lesion
  // stays followed.
  connect(m_sizeFieldLesion, &LSRLesion::valueChanged, this, [show](const QString& key) {
    if (key == QLatin1String("size")) show();
  });
}

void LSRWindowController::lesionSizeEdited() {
  QLineEdit* field = lesionSizeTextField();
  if (!field || !m_sizeFieldLesion) return;
  // Left without a change (the focus moved on, Return pressed): the size stays as it is kept.
  if (!field->isModified()) return;
  // Cleared before the work, so that a second editingFinished for the same text applies nothing.
  field->setModified(false);
  const QString text = field->text().trimmed();
  // The refusal is checked first; only text that passes it is parsed and given to the lesion.
  const QString refused = LSRLesionColumns::sizeRefusal(text);
  if (!refused.isEmpty()) {
    // Said in the window, where it stays until the user acts; the field shows the lesion's size
    // again.
    N2LogError(QStringLiteral("LSRWindowController: size \"%1\" refused: %2").arg(text, refused));
    updateLesionSizeTextField();
    if (m_refusals) m_refusals->tell(refused);
    return;
  }
  const std::optional<double> value = LSRLesion::sizeFormatter().valueForString(text);
  // Text that does not parse, or a size the lesion will not take, gives a beep and the field shows
  // the kept size again.
  if (!value || !m_sizeFieldLesion->setValue(QStringLiteral("size"), *value)) {
    QApplication::beep();
    updateLesionSizeTextField();  // back to the lesion's size
    return;
  }
  // A successful edit removes the message that an earlier refusal left in the window.
  if (m_refusals) m_refusals->dismiss();
  updateLesionSizeTextField();  // as the table shows it
}

// ---------------------------------------------------------------------------------------------
// Saved state

std::optional<QVariantMap> LSRWindowController::dictionaryRepresentation() {
  // With no conclusion view, a null conclusion is passed.
  const QString conclusion = conclusionTextView() ? conclusionTextView()->toPlainText() : QString();
  return LSRSavedState::dictionaryRepresentation(m_lesions->arrangedObjects(), conclusion,
                                                 m_carried);
}

bool LSRWindowController::isValidRepresentation(const QVariantMap& dictionary, QString* why) const {
  const std::optional<QString> invalid = LSRSavedState::invalidValue(dictionary);
  // The reason is written only when the state is invalid and a place for it was given.
  if (invalid && why) *why = *invalid;
  return !invalid;
}

namespace {

// A saved state read against the diagram's segments, not shown yet.
struct LSRRestoredState : LSRWindowController::RestoredRepresentation {
  LSRSavedState::Restored state;
};

}  // namespace

std::unique_ptr<LSRWindowController::RestoredRepresentation>
LSRWindowController::restoreRepresentation(const QVariantMap& dictionary) {
  auto read = std::make_unique<LSRRestoredState>();
  read->state = LSRSavedState::restore(
      dictionary, diagram() ? diagram()->segments() : QList<LSRSegment*>{}, savedStateReading());
  read->notRead = read->state.notRead;
  return read;
}

void LSRWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  loadRestoredRepresentation(restoreRepresentation(dictionary));
}

void LSRWindowController::loadRestoredRepresentation(std::unique_ptr<RestoredRepresentation> read) {
  // Assumes that read came from this class's restoreRepresentation, which always makes an
  // LSRRestoredState.
  LSRSavedState::Restored& restored = static_cast<LSRRestoredState&>(*read).state;
  const QStringList notRead = LSRSavedState::load(
      restored, *m_lesions, m_carried, [this](const LSRSavedState::Restored& shown) {
        if (!conclusionTextView()) return QString();
        if (shown.conclusion) conclusionTextView()->setPlainText(*shown.conclusion);
        return conclusionTextView()->toPlainText();
      });
  // Parts that could not be read are reported through the framework.
  if (!notRead.isEmpty()) savedStateRestoredPartly(notRead);
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Exports

QWidget* LSRWindowController::diagramView() {
  return diagram();
}

QString LSRWindowController::diagramExportName() const {
  // The study's name followed by the main bundle's "Liver Diagram"; without a study the name
  // begins with a space.
  return QStringLiteral("%1 %2").arg(
      study() ? study()->name() : QString(),
      n2::Bundle::main().localizedString(QStringLiteral("Liver Diagram")));
}

QString LSRWindowController::CSVStringIncludingHeaders(bool includeHeaders) {
  // Without headers an empty list is passed, and the rows come in list order.
  return CSVStringWithHeaders(includeHeaders ? LSRLesionsCSV::headers() : QStringList{},
                              LSRLesionsCSV::rows(m_lesions->arrangedObjects()));
}

void LSRWindowController::copy3DDiagram() {
  if (LSR3DDiagramView* view = diagram3D()) view->copy();
}

void LSRWindowController::deleteKeyPressed() {
  deleteSelectedFindings(*m_lesions, {tableView(), diagram()});
}

// ---------------------------------------------------------------------------------------------
// Report

LSRStructuredReport* LSRWindowController::report() {
  return m_report;
}

QVariantMap LSRWindowController::reportInfo() const {
  QVariantMap info;
  for (const QString& key : LSRReport::informationKeys()) info.insert(key, QStringLiteral(""));
  auto put = [&info](const char* key, const QString& value) {
    info.insert(QString::fromLatin1(key), textOrEmpty(value));
  };
  putStudyInformation(study(), *m_report, put);
  if (conclusionTextView()) put("CONCLUSION", conclusionTextView()->toPlainText());
  return info;
}

void LSRWindowController::setReportInfo() {
  m_report->setInfoDictionary(reportInfo());
}

// Deselects a single selected lesion's icon so it is drawn unselected, records the diagram's
// frame, fills the report and builds it, then restores the selection if the same icon is still
// selected, and restores the frame.
void LSRWindowController::createReport() {
  LSRDiagramView* view = diagram();
  // The report's diagram shows a single selected lesion unselected.
  LSRLesionRepresentation* unselected = nullptr;
  if (LSRLesion* lesion = singleSelectedLesion()) {
    unselected = lesion->representation();
    unselected->setSelected(false);
    refresh();
  }
  const QRect frame = view ? view->geometry() : QRect();
  m_report->setWindowController(this);
  m_report->setSheetWindow(isWindowLoaded() ? window() : nullptr);
  m_report->setDicomStudy(study());
  m_report->setLesions(m_lesions->arrangedObjects());
  // The diagram is drawn as PDF over its bounds and converted to SVG; without a diagram the SVG is
  // empty.
  m_report->setSvgData(view ? SVGDataFromPDFData(view->dataWithPDFInsideRect(view->bounds()))
                            : QByteArray());
  setReportInfo();
  m_report->createReport();
  // The lesion may have gone while the report was made (its icon with it).
  if (unselected && singleSelectedLesion() &&
      singleSelectedLesion()->representation() == unselected)
    unselected->setSelected(true);
  // Puts back the frame recorded before the report was built.
  if (view) view->setGeometry(frame);
  refresh();
}

void LSRWindowController::reset() {
  // Clears the carried state, removes every lesion, resets the diagram and empties the conclusion.
  m_carried = {};
  m_lesions->removeObjects(m_lesions->arrangedObjects());
  if (diagram()) diagram()->reset();
  if (conclusionTextView()) conclusionTextView()->setPlainText(QStringLiteral(""));
}

void LSRWindowController::setReportLanguage(const QString& language) {
  // The table is rebuilt because diagnostic and characteristic names follow the report language.
  changeReportLanguage(*this, *m_report, language, [this] {
    if (m_tableModel) m_tableModel->reload();
    selectionDidChange();
  });
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Actions

void LSRWindowController::openUserManual() {
  n2::userInteraction().openUrl(
      LSRStructuredReport::makerWebPage(QString::fromLatin1(kUserManualPath)));
}

void LSRWindowController::addRandomLesion() {
  std::unique_ptr<LSRLesion> refused;
  LSRLesion* lesion =
      m_lesions->addRandom(diagram() ? diagram()->segments() : QList<LSRSegment*>{}, refused);
  // The new lesion is selected only when it was added and nothing was refused.
  if (lesion && !refused) m_lesions->setSelectedObjects({lesion});
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Selection between the table and the list

void LSRWindowController::selectionDidChange() {
  // Does nothing before setupInterface has made the table selection.
  if (!m_tableSelection) return;
  m_tableSelection->showListSelection();
  updateLesionSizeTextField();
  refresh();
}

}  // namespace lsr

#include "moc_LSRWindowController.cpp"
