/*
 * Drives the BI-RADS report window. It builds the interface from the form and wires the lesion
 * list controller to the diagram, the lesion table and the buttons. It also answers the
 * framework's hooks for saving and restoring state, exporting, taking diagram pictures and
 * creating the report. The list controller is the state they all share: the table, diagram, CSV
 * and report read its arranged objects, and its signals trigger diagram refreshes and table
 * selection syncs. The part accessors return null until setupInterface has created the form, and
 * most methods then do nothing.
 */
#include "BSRWindowController.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTableView>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "BSRBundle.h"
#include "BSRChoices.h"
#include "BSRDiagramController.h"
#include "BSRDiagramView.h"
#include "BSRLesion.h"
#include "BSRLesionColumns.h"
#include "BSRLesionsArrayController.h"
#include "BSRLesionsCSV.h"
#include "BSRLesionsTableModel.h"
#include "BSRReport.h"
#include "BSRSavedState.h"
#include "BSRSegment.h"
#include "ColorDotChoiceDelegate.h"
#include "foundation/Alerts.h"
#include "foundation/LocalizedMarkers.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/DicomStudy.h"
#include "ui_BSRWindowController.h"

namespace bsr {

namespace {

const QString kFrameAutosaveName = QStringLiteral("MammaraWindow");
// A relative path that openUserManual hands to BSRStructuredReport::makerWebPage.
const char kUserManualPath[] = "manuals/bi-rads/index.html";

// Orders segments by their description read as an integer. A description that is not a number
// counts as 0, and stable_sort keeps ties in their original order; for example, "10", "2", "x"
// become "x", "2", "10".
QList<BSRSegment*> sortedByNumber(QList<BSRSegment*> segments) {
  std::stable_sort(segments.begin(), segments.end(), [](const BSRSegment* a, const BSRSegment* b) {
    return a->description().toInt() < b->description().toInt();
  });
  return segments;
}

// A segment column's pop-up: the segments the edited row's lesion may take in that view.
class SegmentChoiceDelegate : public kit::ColorDotChoiceDelegate {
 public:
  using RowChoices = std::function<QList<Choice>(int row)>;
  // The base delegate gets an empty choice list; the real items come row by row from rowChoices in
  // createEditor.
  SegmentChoiceDelegate(RowChoices rowChoices, QObject* parent)
      : ColorDotChoiceDelegate([] { return QList<Choice>{}; }, parent),
        m_rowChoices(std::move(rowChoices)) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    // When the base editor is a combo box, the row's choices are appended as plain texts and their
    // colours are not used.
    QWidget* editor = ColorDotChoiceDelegate::createEditor(parent, option, index);
    if (auto* popUp = qobject_cast<QComboBox*>(editor))
      for (const Choice& choice : m_rowChoices(index.row())) popUp->addItem(choice.text);
    return editor;
  }

 private:
  RowChoices m_rowChoices;
};

// Replaces a pop-up's item texts, keeping the chosen position.
void setItemTexts(QComboBox* popUp, const QStringList& texts) {
  // Signals are blocked so that rewriting the items and restoring the index do not reach
  // currentIndexChanged handlers.
  const QSignalBlocker block(popUp);
  const int chosen = popUp->currentIndex();
  // When the count is unchanged, the texts are replaced in place so that the selection survives a
  // language change; otherwise the list is rebuilt.
  if (popUp->count() != texts.size()) {
    popUp->clear();
    popUp->addItems(texts);
  } else {
    for (int i = 0; i < texts.size(); ++i) popUp->setItemText(i, texts[i]);
  }
  // A chosen position beyond the new end becomes -1, which means no selection.
  popUp->setCurrentIndex(chosen < texts.size() ? chosen : -1);
}

}  // namespace

// The list controller and the report are Qt children of this controller, so they are deleted with
// it.
BSRWindowController::BSRWindowController()
    : BSRStructuredReportWindowController(QStringLiteral("BSRWindowController")),
      m_lesions(new BSRLesionsArrayController(this)),
      m_report(new BSRReport(this)) {
  // The list tells what changed; the window redraws the diagram.
  connect(m_lesions, &BSRLesionsArrayController::displayNeeded, this,
          &BSRWindowController::refresh);
  connect(m_lesions, &BSRLesionsArrayController::lesionDidChange, this,
          &BSRWindowController::refresh);
}

// The popover is created without a Qt parent in awakeFromNib, so nothing else deletes it.
BSRWindowController::~BSRWindowController() {
  if (m_popover) delete m_popover.data();
}

// ---------------------------------------------------------------------------------------------
// Window set-up

void BSRWindowController::setupInterface(QMainWindow* window) {
  m_ui = std::make_unique<Ui::BSRWindowController>();
  m_ui->setupUi(window);
  window->setWindowTitle(localizedString(QStringLiteral("BI-RADS Report")));
  // contentLayout splits its first two items 5:3, and lowerLayout splits its own 3:2.
  m_ui->contentLayout->setStretch(0, 5);
  m_ui->contentLayout->setStretch(1, 3);
  m_ui->lowerLayout->setStretch(0, 3);
  m_ui->lowerLayout->setStretch(1, 2);
  // The diagram works on the same list controller as the table, so both show the same lesions.
  m_ui->diagramView->setLesionsArrayController(m_lesions);

  // Lesion table.
  auto segmentChoices = [this](quint64 view) {
    // Any view other than oblique gets the craniocaudal segments, and both lists come sorted by
    // number.
    return view == BSRSegmentViewOblique ? obliqueSegmentsArray() : craniocaudalSegmentsArray();
  };
  // The model reads its lesions from m_lesions and its segment lists through segmentChoices.
  m_tableModel = new BSRLesionsTableModel(m_lesions, segmentChoices, this);
  QTableView* table = m_ui->tableView;
  table->setModel(m_tableModel);
  // Sorting stays off so that table rows keep the list controller's order, which the report and
  // the CSV also use.
  table->setSortingEnabled(false);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Every column fits its content except the comment column, which takes the remaining width.
  table->horizontalHeader()->setSectionResizeMode(BSRLesionsTableModel::ColumnComment,
                                                  QHeaderView::Stretch);
  using Choice = kit::ColorDotChoiceDelegate::Choice;
  auto plain = [](const QStringList& texts) {
    QList<Choice> choices;
    for (const QString& text : texts) choices.append({text, std::nullopt});
    return choices;
  };
  table->setItemDelegateForColumn(
      BSRLesionsTableModel::ColumnType,
      new kit::ColorDotChoiceDelegate([plain] { return plain(BSRLesion::stringsForAllTypes()); },
                                      table));
  for (const auto& [column, view] :
       {std::pair{BSRLesionsTableModel::ColumnObliqueSegment, quint64(BSRSegmentViewOblique)},
        std::pair{BSRLesionsTableModel::ColumnCraniocaudalSegment,
                  quint64(BSRSegmentViewCraniocaudal)}}) {
    // Only the segments that agree with the lesion's place in the other view, as on the diagram.
    auto rowChoices = [this, segmentChoices, view = view](int row) {
      // Each pop-up starts with an empty item for no segment. A row without a lesion, or a call
      // before the model exists, offers only that item.
      QList<Choice> choices{{QStringLiteral(""), std::nullopt}};
      // m_tableModel is checked because the lambda may run before setupInterface assigns it.
      const BSRLesion* lesion = m_tableModel ? m_tableModel->lesionAtRow(row) : nullptr;
      if (!lesion) return choices;
      for (const BSRSegment* s : BSRLesionColumns::segmentChoicesFor(*lesion, view, segmentChoices))
        choices.append({s->name(), std::nullopt});
      return choices;
    };
    table->setItemDelegateForColumn(column, new SegmentChoiceDelegate(rowChoices, table));
  }
  table->setItemDelegateForColumn(
      BSRLesionsTableModel::ColumnCharacterization,
      new kit::ColorDotChoiceDelegate(
          [] {
            QList<Choice> choices;
            const QStringList texts = BSRLesion::stringsForAllCharacterizations();
            // Item i gets colorForCharacterization(i), so the order of the texts must match the
            // characterization codes.
            for (int i = 0; i < texts.size(); ++i)
              choices.append({texts[i], BSRLesion::colorForCharacterization(i)});
            return choices;
          },
          table));
  // Keeps the table's selection in step with the list controller's selection.
  m_tableSelection = new FindingsTableSelection(table, m_lesions, this);
  showEditRefusals(*this, table);
  // Both a rearrangement and a selection change re-sync the table, because the selected lesions'
  // rows can move.
  connect(m_lesions, &BSRLesionsArrayController::arrangedObjectsChanged, this,
          &BSRWindowController::selectionDidChange);
  connect(m_lesions, &BSRLesionsArrayController::selectionChanged, this,
          &BSRWindowController::selectionDidChange);
  connect(m_ui->addLesionButton, &QAbstractButton::clicked, m_lesions,
          &BSRLesionsArrayController::add);
  connect(m_ui->removeLesionButton, &QAbstractButton::clicked, m_lesions,
          &BSRLesionsArrayController::remove);
  // The random-lesion button appears only while n2::N2Debug is active.
  m_ui->addRandomLesionButton->setVisible(offersRandomLesions());
  connect(m_ui->addRandomLesionButton, &QAbstractButton::clicked, this,
          &BSRWindowController::addRandomLesion);
  connect(m_ui->userManualButton, &QAbstractButton::clicked, this,
          &BSRWindowController::openUserManual);

  // The choice lists; the category rules run on the user's pick only.
  reloadChoiceLists();
  // Starts with no density, the first (empty) category item and no procedure, as reset also sets
  // them.
  m_ui->breastDensityPopUpButton->setCurrentIndex(-1);
  m_ui->biradsPopUpButton->setCurrentIndex(0);
  m_ui->followingProcedureComboBox->setEditText(QStringLiteral(""));
  // Using activated rather than currentIndexChanged keeps setCurrentIndex calls, such as those in
  // restore and reset, from running selectBIRADS.
  connect(m_ui->biradsPopUpButton, &QComboBox::activated, this, &BSRWindowController::selectBIRADS);
  connect(m_ui->biradsInfoButton, &QAbstractButton::clicked, this,
          &BSRWindowController::showBIRADSInfo);

  localizeInterfaceTexts(*this, window, true);
}

void BSRWindowController::awakeFromNib() {
  // The framework takes the study and loads the saved state first.
  BSRStructuredReportWindowController::awakeFromNib();
  QMainWindow* w = window();
  w->setMouseTracking(true);

  // The help page: its markers in the user's language, as page text (no script escaping).
  m_popover = new QFrame(nullptr, Qt::Popup);
  m_popover->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(m_popover);
  layout->setContentsMargins(4, 4, 4, 4);
  m_helpPage = new QTextBrowser(m_popover);
  m_helpPage->setObjectName(QStringLiteral("biradsWebView"));
  // Links in the help page are not followed when clicked.
  m_helpPage->setOpenLinks(false);
  m_helpPage->setFrameShape(QFrame::NoFrame);
  m_helpPage->viewport()->setAutoFillBackground(false);
  m_helpPage->setMinimumSize(560, 520);
  layout->addWidget(m_helpPage);
  // If the page cannot be opened, the error is logged and the popover shows an empty page.
  QFile page(pluginBundle().pathForResource(QStringLiteral("birads"), QStringLiteral("html")));
  if (page.open(QIODevice::ReadOnly)) {
    const n2::Bundle bundle = pluginBundle();
    m_helpPage->setHtml(n2::resolveNSLocalizedStringsForLanguage(QString::fromUtf8(page.readAll()),
                                                                 QString(), &bundle, false));
  } else {
    N2LogError(QStringLiteral("BSRWindowController: the help page \"birads.html\" is missing"));
  }

  m_report->setOutputType(0);
  // Runs after the base has loaded the saved state, so the table selection and the diagram show
  // that state.
  selectionDidChange();
  refresh();
}

QString BSRWindowController::windowFrameAutosaveName() const {
  return kFrameAutosaveName;
}

void BSRWindowController::windowWillClose() {
  // Closes the parentless popover so that it does not stay on screen after the window closes.
  if (m_popover) m_popover->close();
  BSRStructuredReportWindowController::windowWillClose();
}

// ---------------------------------------------------------------------------------------------
// Parts

BSRDiagramView* BSRWindowController::diagram() const {
  // Returns null before setupInterface has created the form; the other accessors below do the
  // same.
  return m_ui ? m_ui->diagramView : nullptr;
}

QTableView* BSRWindowController::tableView() const {
  return m_ui ? m_ui->tableView : nullptr;
}

QComboBox* BSRWindowController::breastDensityPopUpButton() const {
  return m_ui ? m_ui->breastDensityPopUpButton : nullptr;
}

QComboBox* BSRWindowController::biradsPopUpButton() const {
  return m_ui ? m_ui->biradsPopUpButton : nullptr;
}

QComboBox* BSRWindowController::followingProcedureComboBox() const {
  return m_ui ? m_ui->followingProcedureComboBox : nullptr;
}

QList<BSRSegment*> BSRWindowController::obliqueSegmentsArray() const {
  // Without a diagram both segment lists are empty, so the table pop-ups offer only their empty
  // item.
  return diagram() ? sortedByNumber(diagram()->obliqueSegments()) : QList<BSRSegment*>{};
}

QList<BSRSegment*> BSRWindowController::craniocaudalSegmentsArray() const {
  return diagram() ? sortedByNumber(diagram()->craniocaudalSegments()) : QList<BSRSegment*>{};
}

QString BSRWindowController::patientName() const {
  return study() ? study()->name() : QString();
}

bool BSRWindowController::offersRandomLesions() {
  return n2::N2Debug::isActive();
}

void BSRWindowController::refresh() {
  if (diagram()) diagram()->refresh();
}

void BSRWindowController::reloadChoiceLists() {
  // Without the form there are no pop-ups to fill.
  if (!m_ui) return;
  setItemTexts(m_ui->breastDensityPopUpButton, BSRChoices::breastDensities());
  setItemTexts(m_ui->biradsPopUpButton, BSRChoices::biradsLabels());
  QComboBox* procedure = m_ui->followingProcedureComboBox;
  // A procedure picked from the list follows the language; one the user typed stays.
  const QString text = BSRChoices::followingProcedureInReportLanguage(procedure->currentText());
  {
    // Blocks signals so that rebuilding the list and setting the text do not reach handlers as an
    // edit.
    const QSignalBlocker block(procedure);
    procedure->clear();
    procedure->addItems(BSRChoices::followingProcedures());
    procedure->setEditText(text);
  }
}

// ---------------------------------------------------------------------------------------------
// Saved state

BSRSavedState::Choices BSRWindowController::shownChoices() const {
  BSRSavedState::Choices choices;
  // Without the form, the three choices stay null strings.
  if (m_ui) {
    choices.breastDensity = m_ui->breastDensityPopUpButton->currentText();
    choices.birads = m_ui->biradsPopUpButton->currentText();
    choices.followingProcedure = m_ui->followingProcedureComboBox->currentText();
  }
  if (conclusionTextView()) choices.conclusion = conclusionTextView()->toPlainText();
  return choices;
}

std::optional<QVariantMap> BSRWindowController::dictionaryRepresentation() {
  // Saves the lesions in arranged order with the shown choices and m_carried, which reset clears
  // and loadRestoredRepresentation passes to BSRSavedState::load.
  return BSRSavedState::dictionaryRepresentation(m_lesions->arrangedObjects(), shownChoices(),
                                                 m_carried);
}

bool BSRWindowController::isValidRepresentation(const QVariantMap& dictionary, QString* why) const {
  const std::optional<QString> invalid = BSRSavedState::invalidValue(dictionary);
  // The reason is written only when the caller asks for one; the result is true only when
  // invalidValue finds nothing.
  if (invalid && why) *why = *invalid;
  return !invalid;
}

namespace {

// A saved state read against the diagram's segments, not shown yet.
struct BSRRestoredState : BSRWindowController::RestoredRepresentation {
  BSRSavedState::Restored state;
};

}  // namespace

std::unique_ptr<BSRWindowController::RestoredRepresentation>
BSRWindowController::restoreRepresentation(const QVariantMap& dictionary) {
  // Only reads the state and changes nothing shown. Without a diagram the segment lists are empty,
  // so each saved segment name is logged as not found and its marker stays unplaced.
  BSRDiagramView* view = diagram();
  auto read = std::make_unique<BSRRestoredState>();
  read->state =
      BSRSavedState::restore(dictionary, view ? view->obliqueSegments() : QList<BSRSegment*>{},
                             view ? view->craniocaudalSegments() : QList<BSRSegment*>{},
                             pluginBundle(), savedStateReading());
  // Copies the parts that could not be read to the base record, where the framework can see them.
  read->notRead = read->state.notRead;
  return read;
}

void BSRWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  loadRestoredRepresentation(restoreRepresentation(dictionary));
}

void BSRWindowController::loadRestoredRepresentation(std::unique_ptr<RestoredRepresentation> read) {
  // This cast is valid only because restoreRepresentation always creates a BSRRestoredState; any
  // representation passed here must come from it.
  BSRSavedState::Restored& restored = static_cast<BSRRestoredState&>(*read).state;
  const QStringList notRead = BSRSavedState::load(
      restored, *m_lesions, m_carried, [this](const BSRSavedState::Restored& shown) {
        if (m_ui) {
          m_ui->breastDensityPopUpButton->setCurrentIndex(shown.breastDensityIndex);
          m_ui->biradsPopUpButton->setCurrentIndex(shown.biradsIndex);
          if (shown.followingProcedure)
            m_ui->followingProcedureComboBox->setEditText(*shown.followingProcedure);
        }
        if (shown.conclusion && conclusionTextView())
          conclusionTextView()->setPlainText(*shown.conclusion);
        return shownChoices();
      });
  // The framework hears of a partial restore only when some values could not be read.
  if (!notRead.isEmpty()) savedStateRestoredPartly(notRead);
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Exports and snapshots

QWidget* BSRWindowController::diagramView() {
  return diagram();
}

QString BSRWindowController::diagramExportName() const {
  // A patient name P gives "P BI-RADS Report Diagram", translated through the main bundle; an
  // empty name leaves a leading space.
  return QStringLiteral("%1 %2").arg(
      patientName(), n2::Bundle::main().localizedString(QStringLiteral("BI-RADS Report Diagram")));
}

QString BSRWindowController::CSVStringIncludingHeaders(bool includeHeaders) {
  // Without headers the header list is empty, and rows follow the list's arranged order.
  return CSVStringWithHeaders(includeHeaders ? BSRLesionsCSV::headers() : QStringList{},
                              BSRLesionsCSV::rows(m_lesions->arrangedObjects()));
}

void BSRWindowController::prepareDiagramForPicture(DiagramPicture picture) {
  if (BSRDiagramView* view = diagram()) {
    view->hideAllLesionButtons();
    // Characterization buttons stay visible only in the database image; every other picture hides
    // them along with the lesion buttons.
    if (picture != DiagramPicture::DatabaseImage) view->hideAllCharacterizationButtons();
  }
}

void BSRWindowController::diagramPictureTaken() {
  if (BSRDiagramView* view = diagram()) {
    // Shows the lesion buttons again and fits the diagram back to its bounds after the picture.
    view->showAllLesionButtons();
    view->fitToBounds();
  }
}

void BSRWindowController::deleteKeyPressed() {
  deleteSelectedFindings(*m_lesions, {tableView()});
}

// ---------------------------------------------------------------------------------------------
// Report

BSRStructuredReport* BSRWindowController::report() {
  return m_report;
}

QVariantMap BSRWindowController::reportInfo() const {
  QVariantMap info;
  // Null values are skipped, so missing study fields are left out of the info, while empty strings
  // are kept.
  auto put = [&info](const char* key, const QString& value) {
    if (!value.isNull()) info.insert(QString::fromLatin1(key), value);
  };
  putStudyInformation(study(), *m_report, put);
  if (m_ui) {
    // Index -1 means nothing is chosen, so the key is left out.
    if (m_ui->breastDensityPopUpButton->currentIndex() >= 0)
      put("BREAST_DENSITY", m_ui->breastDensityPopUpButton->currentText());
    if (m_ui->biradsPopUpButton->currentIndex() >= 0)
      put("BIRADS", m_ui->biradsPopUpButton->currentText());
    // The procedure is always put once the form exists, even when it is empty.
    put("FOLLOWING_PROCEDURE", m_ui->followingProcedureComboBox->currentText());
  }
  if (conclusionTextView()) put("CONCLUSION", conclusionTextView()->toPlainText());
  return info;
}

void BSRWindowController::setReportInfo() {
  m_report->setInfoDictionary(reportInfo());
}

void BSRWindowController::createReport() {
  BSRDiagramView* view = diagram();
  // The diagram's geometry is saved here because drawing it for the report may change it; it is
  // restored after the report is created.
  const QRect frame = view ? view->geometry() : QRect();
  m_report->setWindowController(this);
  m_report->setSheetWindow(isWindowLoaded() ? window() : nullptr);
  m_report->setDicomStudy(study());
  m_report->setLesions(m_lesions->arrangedObjects());
  if (view) {
    view->hideAllLesionButtons();
    view->hideAllCharacterizationButtons();
    // The diagram is drawn to PDF over its bounds and converted to SVG, with both kinds of buttons
    // hidden during the drawing.
    m_report->setSvgData(SVGDataFromPDFData(view->dataWithPDFInsideRect(view->bounds())));
    view->showAllLesionButtons();
  } else {
    m_report->setSvgData({});
  }
  // The info is set after the lesions and the SVG, so that createReport finds all three in place
  // when it reads the content.
  setReportInfo();
  m_report->createReport();
  if (view) {
    view->setGeometry(frame);
    view->fitToBounds();
  }
  refresh();
}

void BSRWindowController::reset() {
  // Clears m_carried, so that the next save contains no values from an earlier load.
  m_carried = {};
  m_lesions->removeObjects(m_lesions->arrangedObjects());
  if (diagram()) diagram()->reset();
  if (m_ui) {
    m_ui->breastDensityPopUpButton->setCurrentIndex(-1);
    // Uses the position of the empty category item, or 0 if the list has none.
    m_ui->biradsPopUpButton->setCurrentIndex(
        std::max(0, int(BSRChoices::biradsLabels().indexOf(QStringLiteral("")))));
    m_ui->followingProcedureComboBox->setEditText(QStringLiteral(""));
  }
  if (conclusionTextView()) conclusionTextView()->setPlainText(QStringLiteral(""));
}

void BSRWindowController::setReportLanguage(const QString& language) {
  // The lambda updates everything that depends on the language: the choice lists, the conclusion,
  // the table texts and the selection.
  changeReportLanguage(*this, *m_report, language, [this] {
    reloadChoiceLists();
    followLanguageInConclusion();
    if (m_tableModel) m_tableModel->reload();
    selectionDidChange();
  });
  refresh();
}

void BSRWindowController::followLanguageInConclusion() {
  QTextEdit* conclusion = conclusionTextView();
  if (!conclusion) return;
  const QString text = conclusion->toPlainText();
  const QString translated = BSRChoices::conclusionInReportLanguage(text);
  // The text is rewritten only when the translation differs, so an unchanged conclusion keeps its
  // cursor and undo history.
  if (translated != text) conclusion->setPlainText(translated);
}

// ---------------------------------------------------------------------------------------------
// Actions

void BSRWindowController::selectBIRADS() {
  if (!m_ui) return;
  QTextEdit* conclusion = conclusionTextView();
  // Applies the category rules to the new category and to the conclusion and procedure as they
  // stand, in the report language's texts.
  const BSRChoices::Outcome outcome = BSRChoices::applyCategoryRules(
      m_ui->biradsPopUpButton->currentText(), conclusion ? conclusion->toPlainText() : QString(),
      m_ui->followingProcedureComboBox->currentText(), BSRChoices::reportLanguageTexts());
  // Only fields that the rules changed are rewritten.
  if (conclusion && outcome.conclusion != conclusion->toPlainText())
    conclusion->setPlainText(outcome.conclusion);
  if (outcome.followingProcedure != m_ui->followingProcedureComboBox->currentText())
    m_ui->followingProcedureComboBox->setEditText(outcome.followingProcedure);
}

void BSRWindowController::showBIRADSInfo() {
  if (!m_popover) return;
  // A second click on the info button closes the open popover.
  if (m_popover->isVisible()) {
    m_popover->close();
    return;
  }
  // To the right of the button, kept on its screen.
  m_popover->adjustSize();
  if (QWidget* anchor = m_ui ? m_ui->biradsInfoButton : nullptr) {
    // The frame starts at the button's top-right corner in global coordinates.
    QRect frame(anchor->mapToGlobal(QPoint(anchor->width(), 0)), m_popover->size());
    if (const QScreen* screen = anchor->screen()) {
      const QRect available = screen->availableGeometry();
      // The bottom is clamped before the top, so a popover taller than the screen keeps its top
      // edge visible. For example, with a screen from 0 to 1000, a popover of height 600 at top
      // 700 moves to top 401.
      frame.moveBottom(std::min(frame.bottom(), available.bottom()));
      frame.moveTop(std::max(frame.top(), available.top()));
      frame.moveRight(std::min(frame.right(), available.right()));
    }
    m_popover->move(frame.topLeft());
  }
  m_popover->show();
}

void BSRWindowController::openUserManual() {
  n2::userInteraction().openUrl(
      BSRStructuredReport::makerWebPage(QString::fromLatin1(kUserManualPath)));
}

void BSRWindowController::addRandomLesion() {
  QRandomGenerator* random = QRandomGenerator::global();
  // newRandomObject creates the lesion; this method then picks its segments at random.
  std::unique_ptr<BSRLesion> lesion = m_lesions->newRandomObject(*random);
  const QList<BSRSegment*> oblique = obliqueSegmentsArray();
  const QList<BSRSegment*> craniocaudal = craniocaudalSegmentsArray();
  // The oblique segment is picked only when the diagram has oblique segments.
  if (!oblique.isEmpty()) lesion->setObliqueSegment(oblique[random->bounded(int(oblique.size()))]);
  // A craniocaudal segment on the same side and in the same depth band.
  const QList<BSRSegment*> agreeing = BSRLesionColumns::segmentChoicesFor(
      *lesion, BSRSegmentViewCraniocaudal, [&craniocaudal](quint64) { return craniocaudal; });
  // With no agreeing segment, the lesion gets no craniocaudal segment.
  if (!agreeing.isEmpty())
    lesion->setCraniocaudalSegment(agreeing[random->bounded(int(agreeing.size()))]);
  m_lesions->addObject(lesion);
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Selection between the table and the list

void BSRWindowController::selectionDidChange() {
  // Before setupInterface there is no table selection to sync.
  if (!m_tableSelection) return;
  m_tableSelection->showListSelection();
  refresh();
}

}  // namespace bsr

#include "moc_BSRWindowController.cpp"
