/*
 * Drives the prostate lesion report window. It wires the lesions list controller, the diagram map,
 * the lesions table (one score delegate per score type), the sequence buttons, the score disks and
 * the classification table, and keeps them in step. The current sequence is held as the map's
 * score type: setSequence changes it and rebuilds the classification rows and highlights. Changes
 * to lesions and to the selection, coming from the list controller and the map, flow into
 * lesionDidChange and selectionDidChange, which re-highlight sectors, update texts and redraw.
 * Saving and loading go through PSRSavedState, with data it cannot use held in m_carried until the
 * next save.
 */
#include "PSRWindowController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "PSRBundle.h"
#include "PSRDiagramView.h"
#include "PSRLesion.h"
#include "PSRLesionScoreDelegate.h"
#include "PSRLesionScoreView.h"
#include "PSRLesionsArrayController.h"
#include "PSRLesionsCSV.h"
#include "PSRLesionsTableModel.h"
#include "PSRReport.h"
#include "PSRSavedState.h"
#include "PSRSegment.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "host/DicomStudy.h"
#include "host/Wait.h"
#include "kit/Format.h"
#include "ui_PSRWindowController.h"

namespace psr {

namespace {

// Name under which the window frame is remembered.
const QString kFrameAutosaveName = QStringLiteral("PSRWindowFrame");

// The published PI-RADS v2.1 guideline, and the plug-in's manual (version 2) on the maker's site.
const char kReferenceArticleURL[] =
    "https://www.acr.org/-/media/ACR/Files/RADS/PI-RADS/PIRADS-V2-1.pdf";
// Relative page, turned into a full address by makerWebPage when opened.
const char kUserManualPath[] = "manuals/pi-rads/v2/index.html";

}  // namespace

// Changes in the list reach lesionDidChange and refresh through these two links.
// m_classificationZone starts at 0 until the zone pop-up is used.
PSRWindowController::PSRWindowController()
    : PSRStructuredReportWindowController(QStringLiteral("PSRWindowController")),
      m_lesions(new PSRLesionsArrayController(this)),
      m_report(new PSRReport(this)) {
  // The list tells what changed; the window redraws the map and follows the lesions.
  connect(m_lesions, &PSRLesionsArrayController::lesionDidChange, this,
          &PSRWindowController::lesionDidChange);
  connect(m_lesions, &PSRLesionsArrayController::displayNeeded, this,
          &PSRWindowController::refresh);
  m_classificationZone = 0;
}

// Popovers are parentless top-level frames (see togglePopover), so the window does not delete them
// itself; the QPointer tests skip any already gone.
PSRWindowController::~PSRWindowController() {
  if (m_piradsHelpPopover) delete m_piradsHelpPopover.data();
  if (m_classificationHelpPopover) delete m_classificationHelpPopover.data();
}

// ---------------------------------------------------------------------------------------------
// Window set-up

void PSRWindowController::setupInterface(QMainWindow* window) {
  // Everything read through m_ui exists only after this, which is why the part accessors test
  // m_ui.
  m_ui = std::make_unique<Ui::PSRWindowController>();
  m_ui->setupUi(window);
  window->setWindowTitle(localizedString(QStringLiteral("PI-RADS Report")));

  // The tables need their columns whole; the map keeps its proportions in what is left.
  m_ui->contentLayout->setStretch(0, 5);
  m_ui->contentLayout->setStretch(1, 6);
  // The map shares the table's list controller, so both see one set of lesions and one selection.
  PSRDiagramView* view = m_ui->diagramView;
  view->setLesionsArrayController(m_lesions);
  connect(view, &PSRDiagramView::lesionDidChange, this, &PSRWindowController::lesionDidChange);

  // Lesions table.
  m_tableModel = new PSRLesionsTableModel(m_lesions, this);
  QTableView* table = m_ui->lesionsTable;
  table->setModel(m_tableModel);
  // Sorting by header is off, because a header click selects the sequence instead (see the
  // sectionClicked handler below).
  table->setSortingEnabled(false);
  table->horizontalHeader()->setSectionsClickable(true);
  // Every column sizes to its contents except the comment column, which takes the spare width.
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(PSRLesionsTableModel::ColumnComment,
                                                  QHeaderView::Stretch);
  table->horizontalHeader()->setMinimumSectionSize(24);
  // One delegate per score type from T2 to PI-RADS. A score click passes its row, so the clicked
  // lesion is edited rather than the selection. PI-RADS clicks go through incrementScorePIRADS,
  // which checks the auto-compute setting.
  for (quint64 type = PSRScoreTypeT2; type <= PSRScoreTypePIRADS; ++type) {
    auto* delegate = new PSRLesionScoreDelegate(table);
    delegate->setScoreType(type);
    table->setItemDelegateForColumn(PSRLesionsTableModel::columnForScoreType(type), delegate);
    connect(delegate, &PSRLesionScoreDelegate::scoreClicked, this,
            [this, type](const QModelIndex& index) {
              if (type == PSRScoreTypePIRADS)
                incrementScorePIRADS(index.row());
              else
                incrementSelectedLesionScoreType(type, index.row());
            });
    connect(delegate, &PSRLesionScoreDelegate::sequenceRequested, this,
            [this](quint64 t) { setSequence(t); });
    m_scoreDelegates.append(delegate);
  }
  m_tableSelection = new FindingsTableSelection(table, m_lesions, this);
  showEditRefusals(*this, table);
  // The column is mapped back to a score type; columns that are no score type give -1 and are
  // ignored.
  connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const qint64 type =
        lesionScoreTypeForColumnIdentifier(PSRLesionsTableModel::identifierForColumn(section));
    if (type >= 0 && type <= qint64(PSRScoreTypePIRADS)) setSequence(quint64(type));
  });
  // The model rebuilds its rows after the list changed; the list keeps the selection.
  connect(m_lesions, &PSRLesionsArrayController::arrangedObjectsChanged, this,
          &PSRWindowController::selectionDidChange);
  // Both signals lead to selectionDidChange, so the table, the sector highlights and the
  // classification follow either a rebuilt list or a new selection.
  connect(m_lesions, &PSRLesionsArrayController::selectionChanged, this,
          &PSRWindowController::selectionDidChange);

  // Sequence selector.
  m_sequenceButtons = new QButtonGroup(this);
  // Only one button can be checked. Button ids equal the score types 0 to 3, the same values
  // passed to sequenceNameForScoreType, and setSequence relies on this when it looks up
  // button(type).
  m_sequenceButtons->setExclusive(true);
  const QList<QAbstractButton*> segments = {m_ui->scoreTypeSegmentT2, m_ui->scoreTypeSegmentDWI,
                                            m_ui->scoreTypeSegmentDCE,
                                            m_ui->scoreTypeSegmentPIRADS};
  for (int i = 0; i < segments.size(); ++i) {
    segments[i]->setText(PSRLesion::sequenceNameForScoreType(quint64(i)));
    m_sequenceButtons->addButton(segments[i], i);
  }
  connect(m_sequenceButtons, &QButtonGroup::idClicked, this,
          [this](int id) { setSequence(quint64(id)); });

  // Score disks of the selected lesion.
  const QList<PSRLesionScoreView*> disks = {
      m_ui->selectedLesionScoreT2View, m_ui->selectedLesionScoreDWIView,
      m_ui->selectedLesionScoreDCEView, m_ui->selectedLesionScorePIRADSView};
  // Disk i shows score type i. A click on the PI-RADS disk goes through the auto-compute check;
  // the other disks increment the selected lesion's score.
  for (int i = 0; i < disks.size(); ++i) {
    disks[i]->setScoreType(quint64(i));
    connect(disks[i], &PSRLesionScoreView::clicked, this, [this, i] {
      if (i == int(PSRScoreTypePIRADS))
        incrementScorePIRADS();
      else
        incrementSelectedLesionScoreType(quint64(i));
    });
  }
  // Deletes every selected lesion, one at a time.
  connect(m_ui->removeLesionButton, &QAbstractButton::clicked, this, [this] {
    for (PSRLesion* lesion : m_lesions->selectedObjects()) deleteLesion(lesion);
  });

  // Classification table.
  m_classificationModel = new QStandardItemModel(0, 2, this);
  QTableView* classification = m_ui->lesionsScoreClassificationTable;
  classification->setModel(m_classificationModel);
  // Read-only list of the scores for the current sequence and zone, refilled by
  // updateClassificationArrayForScoreType.
  classification->setEditTriggers(QAbstractItemView::NoEditTriggers);
  classification->setColumnWidth(0, 44);
  m_classificationDelegate = new PSRLesionScoreDelegate(classification);
  // This delegate ignores clicks and always draws highlighted.
  m_classificationDelegate->setTakesClicks(false);
  m_classificationDelegate->setHighlightedScore(true);
  classification->setItemDelegateForColumn(0, m_classificationDelegate);
  // Item 0 is the peripheral zone and item 1 the transition zone, as changeClassificationZone
  // expects.
  m_ui->classificationZonePopUpButton->setItemText(
      0, localizedString(QStringLiteral("Peripheral zone")));
  m_ui->classificationZonePopUpButton->setItemText(
      1, localizedString(QStringLiteral("Transition zone")));
  connect(m_ui->classificationZonePopUpButton, &QComboBox::activated, this,
          &PSRWindowController::changeClassificationZone);
  connect(m_ui->classificationHelpButton, &QAbstractButton::clicked, this,
          &PSRWindowController::showClassificationHelp);
  connect(m_ui->piradsHelpButton, &QAbstractButton::clicked, this,
          &PSRWindowController::showPIRADSHelp);
  connect(m_ui->referenceArticleButton, &QAbstractButton::clicked, this,
          &PSRWindowController::openReferenceArticle);
  connect(m_ui->userManualButton, &QAbstractButton::clicked, this,
          &PSRWindowController::openUserManual);

  // The switch shows the setting (on while it is absent) and confirms every change.
  m_ui->autoComputeSwitch->setText(localizedString(QStringLiteral("Auto-compute PI-RADS")));
  // A click stores the new setting before autoComputePIRADS asks for confirmation; on Cancel that
  // method puts the old value back and resets the switch.
  m_ui->autoComputeSwitch->setChecked(PSRLesion::autoComputePIRADS());
  connect(m_ui->autoComputeSwitch, &QAbstractButton::clicked, this, [this](bool on) {
    PSRLesion::setAutoComputePIRADS(on);
    autoComputePIRADS();
  });

  localizeInterfaceTexts(*this, window, false);
  m_ui->classificationBox->setTitle(localizedString(m_ui->classificationBox->title()));

  // Layout. The room the wrapped texts need is given as minimum heights (a layout does not
  // count the lines a wrapped label takes at a narrower width), so that the window's own
  // minimum is one at which nothing overlaps: each zone explanation two lines, the definitions
  // five rows of which two wrap (as the longest do at the narrowest width). Height beyond the
  // minimum goes to the lesion table first (six rows and more at the default size), then to the
  // conclusion.
  const int line = window->fontMetrics().lineSpacing();
  for (QLabel* label :
       {m_ui->explanationForPeripheralZoneTextField, m_ui->explanationForTransitionZoneTextField})
    label->setMinimumHeight(2 * line + 2);
  classification->setMinimumHeight(3 * (line + 10) + 2 * (2 * line + 8) +
                                   2 * classification->frameWidth());
  // At most the six rows of DWI: the rest of the height is the lesions' and the conclusion's.
  classification->setMaximumHeight(classification->minimumHeight() + line + 10);
  // Stretches of 2, 0 and 1 share spare height between the table and the conclusion, with the
  // table taking twice as much.
  m_ui->rightLayout->setStretch(m_ui->rightLayout->indexOf(table), 2);
  m_ui->rightLayout->setStretch(m_ui->rightLayout->indexOf(m_ui->classificationBox), 0);
  m_ui->rightLayout->setStretch(m_ui->rightLayout->indexOf(m_ui->conclusionLayout), 1);
}

void PSRWindowController::awakeFromNib() {
  // The framework takes the study and loads the saved state first, so the lesions exist below.
  PSRStructuredReportWindowController::awakeFromNib();
  // Runs after the base class loaded the state. It starts on T2, sets the zone texts, caps the
  // overlap line at two lines and calls selectionDidChange once, so the highlights and the
  // classification match what was loaded.
  QMainWindow* w = window();
  w->setMouseTracking(true);
  setSequence(PSRScoreTypeT2);
  m_report->setOutputType(0);
  updateExplanationTextFields();
  QLabel* overlap = m_ui->overlappedSegmentsTextField;
  overlap->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_ui->overlapLayout->setStretch(1, 1);
  overlap->setMaximumHeight(overlap->fontMetrics().lineSpacing() * 2 + 2);
  selectionDidChange();
}

QString PSRWindowController::windowFrameAutosaveName() const {
  return kFrameAutosaveName;
}

// Open help popovers are closed first; as separate top-level frames they would otherwise stay on
// screen.
void PSRWindowController::windowWillClose() {
  if (m_piradsHelpPopover) m_piradsHelpPopover->close();
  if (m_classificationHelpPopover) m_classificationHelpPopover->close();
  PSRStructuredReportWindowController::windowWillClose();
}

// ---------------------------------------------------------------------------------------------
// Parts

PSRDiagramView* PSRWindowController::map() const {
  // These accessors return null before setupInterface, so callers that may run earlier test the
  // result.
  return m_ui ? m_ui->diagramView : nullptr;
}

QTableView* PSRWindowController::lesionsTable() const {
  return m_ui ? m_ui->lesionsTable : nullptr;
}

QTableView* PSRWindowController::lesionsScoreClassificationTable() const {
  return m_ui ? m_ui->lesionsScoreClassificationTable : nullptr;
}

PSRLesionScoreView* PSRWindowController::selectedLesionScoreView(quint64 type) const {
  if (!m_ui) return nullptr;
  switch (type) {
    case PSRScoreTypeT2:
      return m_ui->selectedLesionScoreT2View;
    case PSRScoreTypeDWI:
      return m_ui->selectedLesionScoreDWIView;
    case PSRScoreTypeDCE:
      return m_ui->selectedLesionScoreDCEView;
    case PSRScoreTypePIRADS:
      return m_ui->selectedLesionScorePIRADSView;
    default:
      return nullptr;
  }
}

QComboBox* PSRWindowController::classificationZonePopUpButton() const {
  return m_ui ? m_ui->classificationZonePopUpButton : nullptr;
}

QAbstractButton* PSRWindowController::classificationHelpButton() const {
  return m_ui ? m_ui->classificationHelpButton : nullptr;
}

QLabel* PSRWindowController::explanationForPeripheralZoneTextField() const {
  return m_ui ? m_ui->explanationForPeripheralZoneTextField : nullptr;
}

QLabel* PSRWindowController::explanationForTransitionZoneTextField() const {
  return m_ui ? m_ui->explanationForTransitionZoneTextField : nullptr;
}

QLabel* PSRWindowController::overlappedSegmentsTextField() const {
  return m_ui ? m_ui->overlappedSegmentsTextField : nullptr;
}

// Without the map the sequence reads as T2.
quint64 PSRWindowController::sequence() const {
  return map() ? map()->scoreType() : PSRScoreTypeT2;
}

// Score types past PI-RADS give an empty identifier.
QString PSRWindowController::columnIdentifierForLesionScoreType(quint64 type) {
  if (type > PSRScoreTypePIRADS) return QStringLiteral("");
  return PSRLesionsTableModel::identifierForColumn(PSRLesionsTableModel::columnForScoreType(type));
}

// Searches the score types for the one whose column has this identifier, and gives -1 when none
// does.
qint64 PSRWindowController::lesionScoreTypeForColumnIdentifier(const QString& identifier) {
  for (quint64 type = PSRScoreTypeT2; type <= PSRScoreTypePIRADS; ++type) {
    if (columnIdentifierForLesionScoreType(type) == identifier) return qint64(type);
  }
  return -1;
}

QString PSRWindowController::studyName() const {
  return study() ? study()->name() : QString();
}

// ---------------------------------------------------------------------------------------------
// Saved state

std::optional<QVariantMap> PSRWindowController::dictionaryRepresentation() {
  const QString conclusion = conclusionTextView() ? conclusionTextView()->toPlainText() : QString();
  return PSRSavedState::dictionaryRepresentation(m_lesions->arrangedObjects(), conclusion,
                                                 m_carried);
}

bool PSRWindowController::isValidRepresentation(const QVariantMap& dictionary, QString* why) const {
  // Values that cannot be true refuse the whole state; values missing or of the wrong type are
  // read as not set one by one when it is loaded (PSRSavedState).
  const std::optional<QString> invalid = PSRSavedState::invalidValue(dictionary);
  // why is filled only when the caller passed one.
  if (invalid && why) *why = *invalid;
  return !invalid;
}

namespace {

// A saved state read against the map's sectors, not shown yet.
struct PSRRestoredState : PSRWindowController::RestoredRepresentation {
  // Holds the result between restoreRepresentation and loadRestoredRepresentation, which casts
  // back to this type.
  PSRSavedState::Restored state;
};

}  // namespace

std::unique_ptr<PSRWindowController::RestoredRepresentation>
PSRWindowController::restoreRepresentation(const QVariantMap& dictionary) {
  // Without the map there are no sectors, so every lesion entry finds none and is carried
  // unchanged.
  const QList<PSRSegment*> segments = map() ? map()->segments() : QList<PSRSegment*>{};
  auto read = std::make_unique<PSRRestoredState>();
  read->state = PSRSavedState::restore(dictionary, segments, pluginBundle(), savedStateReading());
  read->notRead = read->state.notRead;
  return read;
}

void PSRWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  // Reads and shows in one step; the split pair lets the read happen apart from the showing.
  loadRestoredRepresentation(restoreRepresentation(dictionary));
}

void PSRWindowController::loadRestoredRepresentation(std::unique_ptr<RestoredRepresentation> read) {
  // Assumes read was made by restoreRepresentation, whose objects are of this type.
  PSRSavedState::Restored& restored = static_cast<PSRRestoredState&>(*read).state;
  // load fills the list and m_carried. The callback sets the conclusion text when one was read and
  // returns what the text view then shows, or an empty string without a view.
  const QStringList notRead = PSRSavedState::load(
      restored, *m_lesions, m_carried, [this](const PSRSavedState::Restored& shown) {
        if (!conclusionTextView()) return QString();
        if (shown.conclusion) conclusionTextView()->setPlainText(*shown.conclusion);
        return conclusionTextView()->toPlainText();
      });
  // Notes of what was not read are passed on only when there are some.
  if (!notRead.isEmpty()) savedStateRestoredPartly(notRead);
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Exports

QWidget* PSRWindowController::diagramView() {
  return map();
}

QString PSRWindowController::diagramExportName() const {
  // The placeholders are filled in order: the study name, then the name of the current sequence.
  return kit::fillFormat(localizedString(QStringLiteral("%@ PI-RADS %@ Diagram")),
                         {studyName(), PSRLesion::sequenceNameForScoreType(sequence())});
}

QString PSRWindowController::CSVExportName() const {
  return QStringLiteral("%1 %2").arg(studyName(),
                                     localizedString(QStringLiteral("PI-RADS Scores")));
}

QString PSRWindowController::CSVStringIncludingHeaders(bool includeHeaders) {
  // Headers only when asked for; rows follow the list's arranged order.
  return CSVStringWithHeaders(includeHeaders ? PSRLesionsCSV::headers() : QStringList{},
                              PSRLesionsCSV::rows(m_lesions->arrangedObjects()));
}

void PSRWindowController::exportAs(int type, QWidget* accessoryView) {
  // The selection is cleared in both the list and the map, so no lesion is shown selected in the
  // export.
  m_lesions->setSelectedObjects({});
  if (map()) map()->unselectLesion();
  const QString name = type == ExportFileTypeCSV ? CSVExportName() : diagramExportName();
  PSRStructuredReportWindowController::exportAs(type, name, accessoryView);
}

void PSRWindowController::copyToClipboard() {
  m_lesions->setSelectedObjects({});
  if (map()) map()->unselectLesion();
  PSRStructuredReportWindowController::copyToClipboard();
}

// ---------------------------------------------------------------------------------------------
// Report

PSRStructuredReport* PSRWindowController::report() {
  return m_report;
}

QByteArray PSRWindowController::svgDataForCurrentMap() {
  PSRDiagramView* view = map();
  if (!view) return {};
  // Draws the whole map as PDF and converts it to SVG; without the map the data is empty.
  return SVGDataFromPDFData(view->dataWithPDFInsideRect(view->bounds()));
}

// The wait panel's five steps are the four maps plus the report itself.
void PSRWindowController::createReport() {
  Wait* wait = Wait::showWithString(
      n2::Bundle::main().localizedString(QStringLiteral("Creating the report...")), 5, false);
  m_lesions->setSelectedObjects({});
  PSRDiagramView* view = map();
  if (view) view->unselectLesion();
  // The map's geometry is kept here and put back afterwards, with the score type and a transform
  // recomputed for its bounds.
  const QRect frame = view ? view->geometry() : QRect();

  m_report->setWindowController(this);
  m_report->setSheetWindow(isWindowLoaded() ? window() : nullptr);
  m_report->setDicomStudy(study());
  m_report->setLesions(m_lesions->arrangedObjects());
  m_report->setConclusion(conclusionTextView() ? conclusionTextView()->toPlainText() : QString());

  // Each score type is drawn in turn on the live map, PI-RADS first, and its SVG is stored in the
  // report; the remembered type is shown again afterwards.
  const quint64 remembered = sequence();
  using Setter = void (PSRReport::*)(const QByteArray&);
  const std::pair<quint64, Setter> maps[] = {{PSRScoreTypePIRADS, &PSRReport::setSvgDataPIRADS},
                                             {PSRScoreTypeT2, &PSRReport::setSvgDataT2},
                                             {PSRScoreTypeDWI, &PSRReport::setSvgDataDWI},
                                             {PSRScoreTypeDCE, &PSRReport::setSvgDataDCE}};
  for (const auto& [type, setter] : maps) {
    if (view) view->setScoreType(type);
    (m_report->*setter)(svgDataForCurrentMap());
    wait->incrementBy(1);
  }
  m_report->createReport();
  wait->incrementBy(1);

  if (view) {
    view->setScoreType(remembered);
    view->setGeometry(frame);
    view->computeTransformForBounds(view->bounds());
  }
  refresh();
  wait->close();
}

void PSRWindowController::reset() {
  // Carried data is cleared too, so the next save holds nothing of the earlier state.
  m_carried = {};
  m_lesions->removeAllObjects();
  if (map()) map()->reset();
  if (conclusionTextView()) conclusionTextView()->setPlainText(QStringLiteral(""));
}

void PSRWindowController::setReportLanguage(const QString& language) {
  // After the change, the classification rows, zone texts, table and selection texts are rebuilt
  // in the new language.
  changeReportLanguage(*this, *m_report, language, [this] {
    updateClassificationArray();
    updateExplanationTextFields();
    if (m_tableModel) m_tableModel->reload();
    selectionDidChange();
  });
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Sequence, classification, score views

void PSRWindowController::refresh() {
  if (map()) map()->refresh();
}

void PSRWindowController::setSequence(quint64 type) {
  // Types past PI-RADS are ignored. The map is redrawn only when the type changes, but the button,
  // the classification rows and the column highlight are always updated.
  if (type > PSRScoreTypePIRADS) return;
  if (PSRDiagramView* view = map(); view && view->scoreType() != type) {
    view->setScoreType(type);
    refresh();
  }
  if (m_sequenceButtons) {
    if (QAbstractButton* button = m_sequenceButtons->button(int(type))) button->setChecked(true);
  }
  updateClassificationArrayForScoreType(type);
  updateScoreColumnHighlight();
}

void PSRWindowController::updateScoreColumnHighlight() {
  const quint64 current = sequence();
  // Only the column of the current sequence is drawn highlighted.
  for (PSRLesionScoreDelegate* delegate : m_scoreDelegates)
    delegate->setHighlightedScore(delegate->scoreType() == current);
  if (lesionsTable()) lesionsTable()->viewport()->update();
}

// Tags 0 and 1 are the pop-up's peripheral and transition items; any other tag keeps the zone but
// still rebuilds the rows.
void PSRWindowController::changeClassificationZone(int tag) {
  if (tag == 0)
    m_classificationZone = PSRZonePeripheral;
  else if (tag == 1)
    m_classificationZone = PSRZoneTransition;
  updateClassificationArray();
  updateExplanationTextFields();
}

void PSRWindowController::updateClassificationArray() {
  updateClassificationArrayForScoreType(sequence());
}

void PSRWindowController::updateClassificationArrayForScoreType(quint64 type) {
  // A single selected lesion with a sector sets the zone; otherwise the pop-up's zone is used. For
  // example, one transition-zone lesion selected while the pop-up says peripheral gives transition
  // rows.
  quint64 zone = m_classificationZone;
  const QList<PSRLesion*> selected = m_lesions->selectedObjects();
  if (selected.size() == 1 && selected.first()->segment())
    zone = selected.first()->segment()->zone();
  m_classificationRows = PSRLesion::classificationForScoreType(type, zone);
  if (m_classificationModel) {
    // Rows are rebuilt from scratch: column 0 holds the score as an int for the delegate, column 1
    // the description.
    m_classificationModel->removeRows(0, m_classificationModel->rowCount());
    for (const QVariant& rowValue : m_classificationRows) {
      const QVariantMap row = rowValue.toMap();
      auto* score = new QStandardItem;
      score->setData(int(row.value(QStringLiteral("score")).toLongLong()), Qt::EditRole);
      auto* description = new QStandardItem(row.value(QStringLiteral("description")).toString());
      m_classificationModel->appendRow({score, description});
    }
    m_classificationDelegate->setScoreType(type);
    lesionsScoreClassificationTable()->resizeRowsToContents();
  }
  // The help button shows only for DCE, and any open help popover is closed because the sequence
  // may have changed.
  if (m_ui) m_ui->classificationHelpButton->setVisible(type == PSRScoreTypeDCE);
  if (m_classificationHelpPopover) m_classificationHelpPopover->close();
  updateClassificationZonePopUpButton();
  updateSelectedLesionScoresViews();
}

void PSRWindowController::updateClassificationZonePopUpButton() {
  QComboBox* popUp = classificationZonePopUpButton();
  if (!popUp) return;
  // With exactly one lesion selected, the pop-up shows that lesion's zone and is disabled. It is
  // visible only for T2.
  popUp->setEnabled(true);
  quint64 zone = m_classificationZone;
  const QList<PSRLesion*> selected = m_lesions->selectedObjects();
  if (selected.size() == 1) {
    if (selected.first()->segment()) zone = selected.first()->segment()->zone();
    popUp->setEnabled(false);
  }
  if (sequence() != PSRScoreTypeT2) {
    popUp->setVisible(false);
    return;
  }
  popUp->setVisible(true);
  // Signals are blocked while the index is set to the zone on display.
  const QSignalBlocker block(popUp);
  popUp->setCurrentIndex(zone == PSRZoneTransition ? 1 : 0);
}

void PSRWindowController::updateExplanationTextFields() {
  QLabel* peripheral = explanationForPeripheralZoneTextField();
  QLabel* transition = explanationForTransitionZoneTextField();
  if (!peripheral || !transition) return;
  const QList<PSRLesion*> selected = m_lesions->selectedObjects();
  // Without exactly one selected lesion both explanations stay enabled. With one, only its zone's
  // text is enabled, and the peripheral one also when the lesion has no sector.
  if (selected.size() != 1) {
    peripheral->setEnabled(true);
    transition->setEnabled(true);
    return;
  }
  const PSRSegment* segment = selected.first()->segment();
  const bool inTransition = segment && segment->zone() == PSRZoneTransition;
  transition->setEnabled(inTransition);
  peripheral->setEnabled(!inTransition);
}

void PSRWindowController::updateSelectedLesionScoresViews() {
  const QList<PSRLesion*> selected = m_lesions->selectedObjects();
  for (quint64 type = PSRScoreTypeT2; type <= PSRScoreTypePIRADS; ++type) {
    PSRLesionScoreView* disk = selectedLesionScoreView(type);
    if (!disk) continue;
    // Each disk is cleared first, so it stays empty unless exactly one lesion is selected; the
    // disk of the current sequence is highlighted.
    disk->setObjectValue(QVariant());
    if (selected.size() == 1) {
      const PSRLesion* l = selected.first();
      const int score = type == PSRScoreTypeT2    ? l->scoreT2()
                        : type == PSRScoreTypeDWI ? l->scoreDWI()
                        : type == PSRScoreTypeDCE ? l->scoreDCE()
                                                  : l->scorePIRADS();
      disk->setObjectValue(score);
    }
    disk->setHighlightedScore(type == sequence());
    disk->update();
  }
}

// ---------------------------------------------------------------------------------------------
// Score editing

void PSRWindowController::incrementSelectedLesionScoreType(quint64 type, int clickedRow) {
  // A valid clicked row takes priority over the selection. Without one, the single selected lesion
  // is used; with none or several selected, nothing happens.
  PSRLesion* target = nullptr;
  if (clickedRow >= 0 && m_tableModel) target = m_tableModel->lesionAtRow(clickedRow);
  if (!target) {
    const QList<PSRLesion*> selected = m_lesions->selectedObjects();
    if (selected.size() != 1) return;
    target = selected.first();
  }
  target->incrementScoreType(type);
  updateSelectedLesionScoresViews();
  // Editing a score also switches the map to that score type.
  setSequence(type);
  refresh();
}

void PSRWindowController::incrementScorePIRADS(int clickedRow) {
  // While auto-compute is on, PI-RADS cannot be stepped by hand; a warning is shown instead.
  if (PSRLesion::autoComputePIRADS()) {
    n2::Alert alert;
    alert.style = n2::AlertStyle::Warning;
    alert.messageText = QStringLiteral("PI-RADS");
    alert.informativeText =
        localizedString(QStringLiteral("The PI-RADS score is automatically computed."));
    alert.buttons = {localizedString(QStringLiteral("OK"))};
    alert.sheetParent = isWindowLoaded() ? window() : nullptr;
    n2::userInteraction().runAlert(alert);
    return;
  }
  incrementSelectedLesionScoreType(PSRScoreTypePIRADS, clickedRow);
}

// Runs after the switch already stored the new setting. OK (button 0) keeps it, and turning it on
// recomputes every lesion's PI-RADS; Cancel flips the setting back. The switch is then set to the
// stored value with its signals blocked.
void PSRWindowController::autoComputePIRADS() {
  const bool on = PSRLesion::autoComputePIRADS();
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText = localizedString(on ? QStringLiteral("Auto-compute PI-RADS")
                                         : QStringLiteral("Manually set PI-RADS"));
  alert.informativeText = localizedString(
      on ? QStringLiteral("Are you sure you want to auto-compute the PI-RADS scores?")
         : QStringLiteral("Are you sure you want to manually set the PI-RADS scores? The "
                          "current PI-RADS values will remain."));
  alert.buttons = {localizedString(QStringLiteral("OK")),
                   localizedString(QStringLiteral("Cancel"))};
  alert.sheetParent = isWindowLoaded() ? window() : nullptr;
  if (n2::userInteraction().runAlert(alert) == 0) {
    if (on) {
      for (PSRLesion* lesion : m_lesions->arrangedObjects()) lesion->computePIRADS();
    }
  } else {
    PSRLesion::setAutoComputePIRADS(!on);
  }
  if (m_ui) {
    const QSignalBlocker block(m_ui->autoComputeSwitch);
    m_ui->autoComputeSwitch->setChecked(PSRLesion::autoComputePIRADS());
  }
  updateSelectedLesionScoresViews();
  if (lesionsTable()) lesionsTable()->viewport()->update();
  refresh();
}

// A click while the popover is open closes it. The frame is built once and reused, and it is
// placed beside its anchor each time it is shown.
void PSRWindowController::togglePopover(QPointer<QFrame>& popover, QWidget* anchor,
                                        const QString& text) {
  if (popover && popover->isVisible()) {
    popover->close();
    return;
  }
  if (!popover) {
    // Qt::Popup makes the frame close on a click outside it.
    popover = new QFrame(nullptr, Qt::Popup);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popover);
    auto* label = new QLabel(text, popover);
    label->setWordWrap(true);
    label->setMaximumWidth(360);
    layout->addWidget(label);
  }
  popover->adjustSize();
  if (anchor) {
    const QScreen* screen = anchor->screen();
    popover->move(popoverPosition(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()),
                                  popover->size(), screen ? screen->availableGeometry() : QRect()));
  }
  popover->show();
}

// Tries the right of the anchor, switches to the left if the right edge would overflow, then
// clamps into the available area. Example: anchor x 100 to 119, width 300, screen 0 to 399. The
// right-hand place 120 to 419 overflows, so the frame is moved to end at 99, then clamped to start
// at 0. An empty area skips all of this.
QPoint PSRWindowController::popoverPosition(const QRect& anchor, const QSize& size,
                                            const QRect& available) {
  QRect frame(QPoint(anchor.right() + 1, anchor.top()), size);
  if (available.isEmpty()) return frame.topLeft();
  // No room on the right: to the left of the button.
  if (frame.right() > available.right()) frame.moveRight(anchor.left() - 1);
  frame.moveRight(std::min(frame.right(), available.right()));
  frame.moveLeft(std::max(frame.left(), available.left()));
  frame.moveBottom(std::min(frame.bottom(), available.bottom()));
  frame.moveTop(std::max(frame.top(), available.top()));
  return frame.topLeft();
}

void PSRWindowController::showPIRADSHelp() {
  // The text joins two separately localized parts with a space.
  togglePopover(
      m_piradsHelpPopover, m_ui ? m_ui->piradsHelpButton : nullptr,
      localizedString(QStringLiteral(
          "The PI-RADS category follows the dominant sequence of the lesion's zone. Peripheral "
          "zone: the DWI score; a positive DCE upgrades DWI 3 to PI-RADS 4. Transition zone: the "
          "T2W score; DWI 4 or 5 upgrades T2W 2 to PI-RADS 3, DWI 5 upgrades T2W 3 to PI-RADS 4. "
          "Switch off the automatic computation to set the category by hand.")) +
          QLatin1Char(' ') +
          localizedString(QStringLiteral(
              "The seminal vesicles and the urethra get no computed PI-RADS category (not "
              "assessed); one set by hand is reported.")));
}

void PSRWindowController::showClassificationHelp() {
  togglePopover(
      m_classificationHelpPopover, m_ui ? m_ui->classificationHelpButton : nullptr,
      localizedString(QStringLiteral(
          "DCE is positive (+) when the enhancement is focal, earlier than or contemporaneous "
          "with that of the adjacent normal prostatic tissue, and corresponds to a suspicious "
          "finding on T2W and/or DWI; otherwise it is negative (-). × marks an inadequate or "
          "absent sequence.")));
}

void PSRWindowController::openReferenceArticle() {
  n2::userInteraction().openUrl(QString::fromLatin1(kReferenceArticleURL));
}

void PSRWindowController::openUserManual() {
  n2::userInteraction().openUrl(
      PSRStructuredReport::makerWebPage(QString::fromLatin1(kUserManualPath)));
}

// ---------------------------------------------------------------------------------------------
// Lesions and selection

void PSRWindowController::deleteLesion(PSRLesion* lesion) {
  // The sector goes back to normal before the lesion leaves the list, so no highlight stays on the
  // map.
  if (!lesion) return;
  if (PSRSegment* segment = lesion->segment()) segment->setState(PSRSegmentStateNormal);
  m_lesions->removeObject(lesion);
  refresh();
}

void PSRWindowController::deleteKeyPressed() {
  QTableView* table = lesionsTable();
  if (!table || !table->selectionModel()) return;
  const QModelIndexList rows = table->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  // Only the last selected row is deleted, matched by its position in the arranged list; rows out
  // of range are ignored.
  const int row = rows.last().row();
  if (row < 0 || row >= m_lesions->count()) return;
  deleteLesion(m_lesions->arrangedObjects().at(row));
}

void PSRWindowController::lesionDidChange() {
  // Any sort order is dropped first, which also clears the selection. The table repaint is queued
  // for 10 ms later instead of done at once.
  resetLesionsTableCurrentSortOrder();
  QTimer::singleShot(10, this, [this] {
    if (lesionsTable()) lesionsTable()->viewport()->update();
  });
  updateClassificationArray();
  updateExplanationTextFields();
  updateSelectedLesionScoresViews();
  selectionDidChange();
}

void PSRWindowController::resetLesionsTableCurrentSortOrder() {
  // Acts only when a sort is set.
  if (m_lesions->sortKeys().isEmpty()) return;
  m_lesions->setSortKeys({});
  m_lesions->setSelectedObjects({});
}

void PSRWindowController::selectionDidChange() {
  // Does nothing until setupInterface has made the table selection.
  if (!m_tableSelection) return;
  // Mirror the list's selection (the map selects lesions there) in the table.
  m_tableSelection->showListSelection();

  const QList<PSRLesion*> selected = m_lesions->selectedObjects();
  // Every sector holding a lesion is reset, then only a single selected lesion's sector is
  // highlighted; with two or more selected, none is.
  for (PSRLesion* lesion : m_lesions->arrangedObjects()) {
    if (PSRSegment* segment = lesion->segment()) segment->setState(PSRSegmentStateNormal);
  }
  if (selected.size() == 1 && selected.first()->segment())
    selected.first()->segment()->setState(PSRSegmentStateHighlighted);
  // Shows the single selected lesion's overlapped sectors, and is empty otherwise.
  if (QLabel* overlap = overlappedSegmentsTextField())
    overlap->setText(selected.size() == 1 ? selected.first()->overlappedSegmentsString()
                                          : QString());
  updateClassificationArray();
  updateExplanationTextFields();
  refresh();
}

}  // namespace psr

#include "moc_PSRWindowController.cpp"
