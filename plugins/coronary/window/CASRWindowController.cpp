/*
 * Runs the coronary report window. It owns the lesion and stent lists and the report, builds the
 * two tables and their choice delegates over the diagram view, and keeps the CAD-RADS value in
 * m_CADRADS, mirrored to its field and to the diagram's title. The framework drives the rest
 * through hooks: saving and restoring state through CASRSavedState, exporting the diagram and CSV,
 * creating the report and switching its language. What a restore could not understand is kept in
 * m_carried and written back at the next save. The lists' displayNeeded signals and most actions
 * end in refresh, which redraws the diagram.
 */
#include "CASRWindowController.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QTextEdit>
#include <QValidator>
#include <algorithm>
#include <functional>

#include "CASRArtwork.h"
#include "CASRDiagramController.h"
#include "CASRDiagramView.h"
#include "CASRIndicatorColumns.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRIndicatorsTableModel.h"
#include "CASRLesion.h"
#include "CASRReport.h"
#include "CASRSavedState.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRTexts.h"
#include "ColorDotChoiceDelegate.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "host/DicomStudy.h"
#include "kit/Strings.h"
#include "ui_CASRWindowController.h"

namespace casr {

namespace {

// A CAD-RADS page of a radiology-education site, and the published CAD-RADS 2.0 (2022) consensus
// document in the biomedical literature library, found by its DOI.
const char kRadiologyAssistantURL[] =
    "https://radiologyassistant.nl/cardiovascular/cad-rads/cad-rads";
const char kOfficialReferenceURL[] =
    "https://pubmed.ncbi.nlm.nih.gov/?term=10.1016%2Fj.jcct.2022.07.002";
// The plug-in's manual on the maker's site.
const char kUserManualPath[] = "manuals/cad-rads/v1/index.html";

using Choice = kit::ColorDotChoiceDelegate::Choice;

// The CAD-RADS field's rule: a value the diagram's title shows whole on one line. A longer value
// read from a saved state stays as it is and may be shortened, never lengthened. (The field's own
// text is already the edited one while it asks; `current` is the value taken last.)
class CADRADSValidator : public QValidator {
 public:
  // current is called at every validation, so the limit follows the last taken value.
  CADRADSValidator(std::function<QString()> current, QObject* parent)
      : QValidator(parent), m_current(std::move(current)) {}
  // Every kind of line break is replaced in place, so a pasted multi-line value is judged, and
  // taken, as one line.
  State validate(QString& input, int&) const override {
    // One line: a pasted line break becomes a blank, as the title shows it.
    for (QChar& c : input)
      if (c == u'\r' || c == u'\n' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029' ||
          c == u'\v' || c == u'\f')
        c = QLatin1Char(' ');
    if (CASRArtwork::titleFits(input)) return Acceptable;
    // A value that does not fit is still accepted if it is no longer than the last taken one: with
    // a saved 40-character value that overflows, deleting one character leaves 39 and is accepted,
    // while typing one more is refused.
    return input.size() <= m_current().size() ? Acceptable : Invalid;
  }

 private:
  std::function<QString()> m_current;
};

// Type choices carry no colour, so no dot is drawn for them.
QList<Choice> typeChoices() {
  QList<Choice> choices;
  for (const QString& text : CASRLesion::stringsForAllTypes()) choices.append({text, std::nullopt});
  return choices;
}

// Grades run from 0 to kStenosisCount - 1, so a choice's position equals its grade; each has its
// text and its colour.
QList<Choice> stenosisChoices() {
  QList<Choice> choices;
  for (qint64 g = 0; g < CASRLesion::kStenosisCount; ++g)
    choices.append({CASRLesion::stringForStenosis(g), CASRLesion::colorForStenosis(g)});
  return choices;
}

}  // namespace

// The lists and the report are children of the controller and exist before the interface, so state
// loading can fill them; either list asking for display redraws the diagram.
CASRWindowController::CASRWindowController()
    : CASRStructuredReportWindowController(QStringLiteral("CASRWindowController")),
      m_lesions(new CASRLesionsArrayController(this)),
      m_stents(new CASRStentsArrayController(this)),
      m_report(new CASRReport(this)) {
  connect(m_lesions, &kit::ArrangedList::displayNeeded, this, &CASRWindowController::refresh);
  connect(m_stents, &kit::ArrangedList::displayNeeded, this, &CASRWindowController::refresh);
}

CASRWindowController::~CASRWindowController() = default;

// ---------------------------------------------------------------------------------------------
// Window set-up

void CASRWindowController::setupInterface(QMainWindow* window) {
  // m_ui stays null until here, which is why the part accessors test it.
  m_ui = std::make_unique<Ui::CASRWindowController>();
  m_ui->setupUi(window);
  window->setWindowTitle(localizedString(QStringLiteral("Coronary Angiography Report")));
  // Gives the first two items of the content layout a 3 to 2 share of the space.
  m_ui->contentLayout->setStretch(0, 3);
  m_ui->contentLayout->setStretch(1, 2);

  CASRDiagramView* view = m_ui->diagramView;
  // The diagram is given the same list objects as the tables, so markers and rows follow the same
  // indicators.
  view->setLists(m_lesions, m_stents);

  m_lesionsModel = new CASRIndicatorsTableModel(m_lesions, CASRIndicatorColumns::lesions(), this);
  m_stentsModel = new CASRIndicatorsTableModel(m_stents, CASRIndicatorColumns::stents(), this);
  setUpTable(m_ui->tableView, m_lesionsModel, m_lesions);
  setUpTable(m_ui->stentsTableView, m_stentsModel, m_stents);

  // The choices: segments in numeric order, the four types, the six grades with their dots.
  m_lesionsModel->setSegmentChoices([this] { return segmentsArray(); });
  // The models and the segment delegates all call segmentsArray at each use, so the positions they
  // exchange refer to one order, the numeric one.
  m_stentsModel->setSegmentChoices([this] { return segmentsArray(); });
  // Segment choices show only the segment's name, with no colour dot.
  auto segmentChoices = [this] {
    QList<Choice> choices;
    for (CASRSegment* s : segmentsArray()) choices.append({s->name(), std::nullopt});
    return choices;
  };
  // Each delegate's column is found by identifier through its model; the stent table has only
  // Index and Segment, so it gets only the segment delegate.
  m_ui->tableView->setItemDelegateForColumn(
      m_lesionsModel->columnForIdentifier(QStringLiteral("Segment")),
      new kit::ColorDotChoiceDelegate(segmentChoices, m_ui->tableView));
  m_ui->tableView->setItemDelegateForColumn(
      m_lesionsModel->columnForIdentifier(QStringLiteral("Type")),
      new kit::ColorDotChoiceDelegate(typeChoices, m_ui->tableView));
  m_ui->tableView->setItemDelegateForColumn(
      m_lesionsModel->columnForIdentifier(QStringLiteral("Stenosis")),
      new kit::ColorDotChoiceDelegate(stenosisChoices, m_ui->tableView));
  m_ui->stentsTableView->setItemDelegateForColumn(
      m_stentsModel->columnForIdentifier(QStringLiteral("Segment")),
      new kit::ColorDotChoiceDelegate(segmentChoices, m_ui->stentsTableView));
  // Only the lesion length column stretches; the others size to their contents, as set in
  // setUpTable.
  m_ui->tableView->horizontalHeader()->setSectionResizeMode(
      m_lesionsModel->columnForIdentifier(QStringLiteral("Length")), QHeaderView::Stretch);

  // The list is the context object, so the connection ends when the list is destroyed.
  connect(m_ui->addLesionButton, &QAbstractButton::clicked, m_lesions,
          [this] { m_lesions->add(); });
  connect(m_ui->removeLesionButton, &QAbstractButton::clicked, m_lesions,
          [this] { m_lesions->remove(); });
  connect(m_ui->addStentButton, &QAbstractButton::clicked, m_stents, [this] { m_stents->add(); });
  connect(m_ui->removeStentButton, &QAbstractButton::clicked, m_stents,
          [this] { m_stents->remove(); });

  // The diagram's title is where the value reaches the report: the field takes no value the
  // title cannot show whole, and says why.
  m_ui->cadradsField->setValidator(
      new CADRADSValidator([this] { return m_CADRADS; }, m_ui->cadradsField));
  // The validator reads m_CADRADS, the last taken value; a refused keystroke shows the note until
  // the next taken edit hides it.
  connect(m_ui->cadradsField, &QLineEdit::inputRejected, this, [this] {
    if (m_ui) m_ui->cadradsNote->setVisible(true);
  });
  // Only user edits arrive here, because QLineEdit::setText emits no textEdited; the setText
  // inside setCADRADS therefore starts no loop.
  connect(m_ui->cadradsField, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_ui->cadradsNote->setVisible(false);
    setCADRADS(text);
  });
  connect(m_ui->radiologyAssistantButton, &QAbstractButton::clicked, this,
          &CASRWindowController::radiologyAssistantButton);
  connect(m_ui->officialReferenceButton, &QAbstractButton::clicked, this,
          &CASRWindowController::officialReferenceButton);
  connect(m_ui->userManualButton, &QAbstractButton::clicked, this,
          &CASRWindowController::openUserManual);

  // Texts are localized only after every widget exists; the placeholder is translated on its own.
  localizeInterfaceTexts(*this, window, false);
  m_ui->cadradsField->setPlaceholderText(localizedString(m_ui->cadradsField->placeholderText()));
}

void CASRWindowController::setUpTable(QTableView* table, CASRIndicatorsTableModel* model,
                                      CASRIndicatorsArrayController* list) {
  table->setModel(model);
  // Sorting stays off, because the row order must stay the list's arranged order, which
  // indicatorAtRow and rowOf assume.
  table->setSortingEnabled(false);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // A section keeps at least 48 pixels even when its contents are narrower.
  table->horizontalHeader()->setMinimumSectionSize(48);
  table->setIconSize(QSize(12, 12));
  // Table to list: the rows the user selected. List to table: the diagram selects indicators
  // there; a reload drops the view's selection.
  auto* selection = new FindingsTableSelection(table, list, this);
  showEditRefusals(*this, table);
  // Selections made elsewhere, such as on the diagram, are shown in the table, and shown again
  // after a model reset, since the reset cleared the view's selection.
  connect(list, &kit::ArrangedList::selectionChanged, selection,
          &FindingsTableSelection::showListSelection);
  connect(model, &QAbstractItemModel::modelReset, selection,
          &FindingsTableSelection::showListSelection);
}

void CASRWindowController::awakeFromNib() {
  // The framework takes the study and loads the saved state first.
  CASRStructuredReportWindowController::awakeFromNib();
  // Hover labels need moves without a button.
  window()->setMouseTracking(true);
  m_report->setOutputType(0);
  // Selections are cleared after loading, so no restored indicator starts out selected.
  m_lesions->setSelectionIndexes({});
  m_stents->setSelectionIndexes({});
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Parts and values

CASRDiagramView* CASRWindowController::diagram() const {
  // Each part accessor gives null before setupInterface has run.
  return m_ui ? m_ui->diagramView : nullptr;
}

QTableView* CASRWindowController::tableView() const {
  return m_ui ? m_ui->tableView : nullptr;
}

QTableView* CASRWindowController::stentsTableView() const {
  return m_ui ? m_ui->stentsTableView : nullptr;
}

QLineEdit* CASRWindowController::CADRADSField() const {
  return m_ui ? m_ui->cadradsField : nullptr;
}

QLabel* CASRWindowController::CADRADSNote() const {
  return m_ui ? m_ui->cadradsNote : nullptr;
}

void CASRWindowController::setCADRADS(const QString& value) {
  // The value is stored first, so the validator's limit already uses it. The field is set only
  // when its text differs, so typing does not reset the cursor, and the diagram title then
  // follows.
  m_CADRADS = value;
  if (QLineEdit* field = CADRADSField(); field && field->text() != value) field->setText(value);
  if (CASRDiagramView* view = diagram()) view->setCADRADS(value);
}

QStringList CASRWindowController::lesionsTypeArray() const {
  return CASRLesion::stringsForAllTypes();
}

QVariantList CASRWindowController::lesionStenosisArray() const {
  QVariantList entries;
  for (qint64 g = 0; g < CASRLesion::kStenosisCount; ++g)
    entries.append(QVariantMap{{QStringLiteral("label"), CASRLesion::stringForStenosis(g)},
                               {QStringLiteral("image"), CASRIndicatorColumns::stenosisDot(g)}});
  return entries;
}

QList<CASRSegment*> CASRWindowController::segmentsArray() const {
  // Segments are ordered by their description read as an integer; a description that is not a
  // number counts as 0, and stable_sort keeps the diagram's order among equal values. For example,
  // "12", "5" and "x" come out as "x", "5", "12".
  QList<CASRSegment*> sorted = diagram() ? diagram()->segments() : QList<CASRSegment*>{};
  std::stable_sort(sorted.begin(), sorted.end(), [](const CASRSegment* a, const CASRSegment* b) {
    return a->description().toInt() < b->description().toInt();
  });
  return sorted;
}

QList<CASRIndicator*> CASRWindowController::indicatorsArray() const {
  // Stents come first, then lesions.
  return m_stents->arrangedObjects() + m_lesions->arrangedObjects();
}

QString CASRWindowController::patientName() const {
  return study() ? study()->name() : QString();
}

QString CASRWindowController::studyName() const {
  // The study name is the patient's name here.
  return patientName();
}

void CASRWindowController::refresh() {
  if (CASRDiagramView* view = diagram()) view->refresh();
}

// ---------------------------------------------------------------------------------------------
// Saved state

std::optional<QVariantMap> CASRWindowController::dictionaryRepresentation() {
  // Without a text view the conclusion is null, which is stored as an empty text.
  const QString conclusion = conclusionTextView() ? conclusionTextView()->toPlainText() : QString();
  // m_carried is what the last restore could not understand; it is written back with the current
  // state.
  return CASRSavedState::dictionaryRepresentation(
      m_lesions->arrangedObjects(), m_stents->arrangedObjects(), conclusion, m_CADRADS, m_carried);
}

bool CASRWindowController::isValidRepresentation(const QVariantMap& dictionary,
                                                 QString* why) const {
  // Values that cannot be true refuse the whole state; values missing or of the wrong type are
  // read as not set one by one as they are loaded (CASRSavedState), so that one damaged entry
  // does not cost the others.
  const std::optional<QString> invalid = CASRSavedState::invalidValue(dictionary);
  // why is optional; the result depends only on invalidValue.
  if (invalid && why) *why = *invalid;
  return !invalid;
}

namespace {

// A saved state read against the diagram's segments, not shown yet.
struct CASRRestoredState : CASRWindowController::RestoredRepresentation {
  CASRSavedState::Restored state;
};

}  // namespace

std::unique_ptr<CASRWindowController::RestoredRepresentation>
CASRWindowController::restoreRepresentation(const QVariantMap& dictionary) {
  // Read against the diagram's own order, not the numeric order segmentsArray gives.
  const QList<CASRSegment*> segments = diagram() ? diagram()->segments() : QList<CASRSegment*>{};
  auto read = std::make_unique<CASRRestoredState>();
  read->state = CASRSavedState::restore(dictionary, segments, savedStateReading());
  // The not-read notes are copied to the part of the result the framework sees.
  read->notRead = read->state.notRead;
  return read;
}

void CASRWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  // Reads and then shows the state, in one call.
  loadRestoredRepresentation(restoreRepresentation(dictionary));
}

void CASRWindowController::loadRestoredRepresentation(
    std::unique_ptr<RestoredRepresentation> read) {
  // The static_cast requires the result to come from restoreRepresentation.
  CASRSavedState::Restored& restored = static_cast<CASRRestoredState&>(*read).state;
  const QStringList notRead = CASRSavedState::load(
      restored, *m_lesions, *m_stents, m_carried, [this](const CASRSavedState::Restored& shown) {
        // An absent conclusion leaves the text view as it is.
        if (shown.conclusion && conclusionTextView())
          conclusionTextView()->setPlainText(*shown.conclusion);
        if (shown.score) {
          // A value too long for the title is logged but still shown; the validator then lets it
          // only get shorter.
          if (!CASRArtwork::titleFits(*shown.score))
            N2LogError(QStringLiteral("CASRWindowController: the saved CAD-RADS value is too "
                                      "long for the diagram's title to show whole: %1")
                           .arg(*shown.score));
          setCADRADS(*shown.score);
        }
        return CASRSavedState::Shown{
            conclusionTextView() ? conclusionTextView()->toPlainText() : QString(), m_CADRADS};
      });
  // Partial reading is reported only when something was not read.
  if (!notRead.isEmpty()) savedStateRestoredPartly(notRead);
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Exports

QWidget* CASRWindowController::diagramView() {
  return diagram();
}

QString CASRWindowController::diagramExportName() const {
  const QString name = kit::localizedString(n2::Bundle::main(),
                                            QStringLiteral("Coronary Angiography Report Diagram"));
  // The study name comes first, then the translated name from the main bundle, joined by one
  // space.
  return QStringLiteral("%1 %2").arg(studyName(), name);
}

QString CASRWindowController::CSVStringIncludingHeaders(bool includeHeaders) {
  const kit::ColumnTable<CASRIndicator>& columns = CASRIndicatorColumns::lesions();
  // The CSV holds lesions only, in list order; without headers the header list passed is empty.
  return CSVStringWithHeaders(includeHeaders ? columns.csvHeaders() : QStringList{},
                              columns.csvRows(m_lesions->arrangedObjects()));
}

void CASRWindowController::hideRowsOffWindow() {
  if (CASRDiagramView* view = diagram()) {
    // Hides the diagram's indicator and stenosis buttons, so nothing of the window's controls
    // appears in a picture.
    view->hideAllIndicatorButtons();
    view->hideAllStenosisButtons();
  }
}

void CASRWindowController::showRowsOffWindow() {
  if (CASRDiagramView* view = diagram()) {
    // Only the indicator buttons are shown again directly; the diagram is then redrawn.
    view->showAllIndicatorButtons();
    view->refresh();
  }
}

void CASRWindowController::prepareDiagramForPicture(DiagramPicture) {
  // The stenosis row too, for the database image as well: nothing of the window's controls
  // goes into a picture.
  hideRowsOffWindow();
}

void CASRWindowController::diagramPictureTaken() {
  showRowsOffWindow();
}

void CASRWindowController::deleteKeyPressed() {
  // Before the window is loaded there is no focus widget to test.
  if (!isWindowLoaded()) return;
  QWidget* focus = window()->focusWidget();
  // A view counts when the focus is the view itself or a widget inside it.
  auto within = [focus](QWidget* w) {
    return w && focus && (focus == w || w->isAncestorOf(focus));
  };
  // Each view deletes what it shows as selected: a table its selected rows, the diagram its
  // ringed markers. A stent still selected in its table after a lesion was picked on the
  // diagram is not ringed there, and a Delete on the diagram leaves it.
  auto ringed = [](CASRIndicatorsArrayController* list) {
    QList<CASRIndicator*> shown;
    for (CASRIndicator* indicator : list->selectedObjects())
      if (indicator->representation() && indicator->representation()->selected())
        shown.append(indicator);
    return shown;
  };
  // Both ringed lists are collected before any removal.
  if (within(diagram())) {
    const QList<CASRIndicator*> lesions = ringed(m_lesions);
    const QList<CASRIndicator*> stents = ringed(m_stents);
    m_lesions->removeObjects(lesions);
    m_stents->removeObjects(stents);
  } else if (within(tableView())) {
    // A table deletes every selected object of its own list.
    m_lesions->removeObjects(m_lesions->selectedObjects());
  } else if (within(stentsTableView())) {
    m_stents->removeObjects(m_stents->selectedObjects());
  }
}

// ---------------------------------------------------------------------------------------------
// Report

CASRStructuredReport* CASRWindowController::report() {
  return m_report;
}

QMap<QString, QString> CASRWindowController::reportInfo() const {
  QMap<QString, QString> info;
  auto put = [&info](const char* key, const QString& value) {
    if (!value.isNull()) info.insert(QString::fromLatin1(key), value);
  };
  putStudyInformation(study(), *m_report, put);
  if (conclusionTextView()) put("CONCLUSION", conclusionTextView()->toPlainText());
  return info;
}

void CASRWindowController::setReportInfo() {
  m_report->setInfoDictionary(reportInfo());
}

void CASRWindowController::createReport() {
  CASRDiagramView* view = diagram();
  // The frame is saved before drawing and restored, along with the transform, after the report is
  // made.
  const QRect frame = view ? view->geometry() : QRect();

  m_report->setWindowController(this);
  m_report->setSheetWindow(isWindowLoaded() ? window() : nullptr);
  m_report->setDicomStudy(study());
  QList<CASRLesion*> lesions;
  // Only indicators that are lesions go to the report; qobject_cast leaves any other kind out.
  for (CASRIndicator* indicator : m_lesions->arrangedObjects())
    if (auto* lesion = qobject_cast<CASRLesion*>(indicator)) lesions.append(lesion);
  m_report->setLesions(lesions);

  // No marker shows as selected in the report's picture.
  m_lesions->setSelectionIndexes({});
  m_stents->setSelectionIndexes({});

  // Controls stay hidden while both the diagram and the stent icon are drawn, and are shown again
  // only after both.
  hideRowsOffWindow();
  m_report->setSvgData(view ? SVGDataFromPDFData(view->dataWithPDFInsideRect(view->bounds()))
                            : QByteArray());
  // Cleared first, so a report with no stents, or whose first stent gives no icon, has no stent
  // section.
  m_report->setStentIconSVGData({});
  if (m_stents->count() > 0) {
    // The icon is taken from the first arranged stent's marker; a stent without a marker gives
    // none.
    CASRIndicatorRepresentation* marker = m_stents->arrangedObjects().first()->representation();
    const QByteArray pdf = marker ? marker->PDFIconData() : QByteArray();
    if (!pdf.isEmpty()) m_report->setStentIconSVGData(SVGDataFromPDFData(pdf));
  }
  showRowsOffWindow();

  // The information fields are set last, just before the framework builds the report.
  setReportInfo();
  m_report->createReport();

  if (view) {
    view->setGeometry(frame);
    view->computeTransformForBounds(view->bounds());
  }
  refresh();
}

void CASRWindowController::reset() {
  // Carried entries are dropped too, so a later save holds only what the window shows.
  m_carried = {};
  m_lesions->removeAllObjects();
  m_stents->removeAllObjects();
  if (CASRDiagramView* view = diagram()) view->reset();
  if (conclusionTextView()) conclusionTextView()->setPlainText(QStringLiteral(""));
  // The CAD-RADS value stays.
}

void CASRWindowController::setReportLanguage(const QString& language) {
  // The callback reloads both models so type and grade texts follow the new language; the refresh
  // after it redraws the diagram.
  changeReportLanguage(*this, *m_report, language, [this] {
    // The tables' type and grade texts follow the report language.
    if (m_lesionsModel) m_lesionsModel->reload();
    if (m_stentsModel) m_stentsModel->reload();
  });
  refresh();
}

// ---------------------------------------------------------------------------------------------
// Links

QString CASRWindowController::userManualURL() {
  // The manual path is resolved against the maker's web page.
  return CASRStructuredReport::makerWebPage(QString::fromLatin1(kUserManualPath));
}

QString CASRWindowController::radiologyAssistantURL() {
  return QString::fromLatin1(kRadiologyAssistantURL);
}

QString CASRWindowController::officialReferenceURL() {
  return QString::fromLatin1(kOfficialReferenceURL);
}

void CASRWindowController::openUserManual() {
  // Each link button opens its address through the host's user interaction.
  n2::userInteraction().openUrl(userManualURL());
}

void CASRWindowController::radiologyAssistantButton() {
  n2::userInteraction().openUrl(radiologyAssistantURL());
}

void CASRWindowController::officialReferenceButton() {
  n2::userInteraction().openUrl(officialReferenceURL());
}

}  // namespace casr

#include "moc_CASRWindowController.cpp"
