#include "TAVISRWindowController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cmath>

#include "DiagramWindowWiring.h"
#include "TAVICapture.h"
#include "TAVISRFindingImageView.h"
#include "TAVISRReport.h"
#include "TAVISavedState.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/StringExtensions.h"
#include "foundation/UserDefaults.h"
#include "host/DCMView.h"
#include "host/DicomStudy.h"
#include "host/ROI.h"
#include "host/VRController.h"
#include "kit/SavedState.h"
#include "kit/WindowFrames.h"
#include "ui_TAVISRWindowController.h"

namespace tavi {

namespace {

const char kUserManualPath[] = "manuals/tavi/index.html";
// The page area's least height and width when the screen leaves no room for it.
constexpr int kLeastPageHeight = 200;
constexpr int kLeastPageWidth = 200;

// The key of a calcification grade's text. The grades qualify two nouns, the calcifications and
// the tortuosity, which a language may word differently ("Modérées", "Modérée"): the tortuosity
// grades are looked up by their English titles, the calcification grades by these keys.
QString calcificationsGradeKey(const QString& title) {
  return QStringLiteral("Calcifications: ") + title;
}

QString titleOf(const QComboBox* popUp) {
  return popUp->currentIndex() < 0 ? QString() : popUp->currentData().toString();
}

}  // namespace

TAVISRWindowController::TAVISRWindowController()
    : TAVIStructuredReportWindowController(QStringLiteral("TAVISRWindowController")),
      m_report(new TAVISRReport(this)) {}

TAVISRWindowController::~TAVISRWindowController() {
  // The page shown belongs to the scroll area; the others to the controller.
  QWidget* shown = shownFindingView();
  for (QPointer<QWidget>& page : m_pages)
    if (page && page != shown) delete page.data();
}

// ---------------------------------------------------------------------------------------------
// Framework hooks

int TAVISRWindowController::DICOMSRSeriesID() const {
  return TAVISavedState::kDICOMSRSeriesID;
}
QString TAVISRWindowController::DICOMSRSeriesDescription() const {
  return TAVISavedState::DICOMSRSeriesDescription();
}
int TAVISRWindowController::diagramSeriesID() const {
  return TAVISavedState::kDiagramSeriesID;
}
QString TAVISRWindowController::diagramSeriesDescription() const {
  return TAVISavedState::diagramSeriesDescription();
}

TAVIStructuredReport* TAVISRWindowController::report() {
  return m_report;
}

// ---------------------------------------------------------------------------------------------
// Window set-up

void TAVISRWindowController::setupInterface(QMainWindow* window) {
  m_ui = std::make_unique<Ui::TAVISRWindowController>();
  m_ui->setupUi(window);

  // Interface texts come from the plug-in's own string tables.
  for (QLabel* label : window->findChildren<QLabel*>())
    if (!label->text().isEmpty()) label->setText(localizedString(label->text()));
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (!b->text().isEmpty()) b->setText(localizedString(b->text()));
  window->setWindowTitle(localizedString(window->windowTitle()));
  // Choice items hold their English titles and show the plug-in's text for them.
  const QString calcificationsName =
      TAVIFindingTable::objectName(TAVIControl::AorticValveCalcificationsPopUpButton);
  for (QComboBox* popUp : window->findChildren<QComboBox*>()) {
    const bool calcifications = popUp->objectName() == calcificationsName;
    for (int i = 0; i < popUp->count(); ++i) {
      const QString title = popUp->itemText(i);
      popUp->setItemData(i, title);
      popUp->setItemText(i,
                         localizedString(calcifications ? calcificationsGradeKey(title) : title));
    }
  }
  // The page pop-up's items carry their page actions; the access route's pages after a
  // separator.
  QComboBox* pages = m_ui->findingViewsPopUpButton;
  const QList<TAVIFinding> pageList = TAVIFindingTable::pages();
  for (int i = 0; i < pageList.size(); ++i)
    pages->setItemData(i, TAVIFindingTable::pageAction(pageList[i]));
  pages->insertSeparator(int(pageList.indexOf(TAVIFinding::IliacArteries)));

  findOutlets(window);
}

void TAVISRWindowController::findOutlets(QMainWindow* window) {
  // The pages leave the window; the controller keeps them.
  for (TAVIFinding first : TAVIFindingTable::pages()) {
    const QString name = TAVIFindingTable::pageName(first);
    QWidget* page = window->findChild<QWidget*>(name);
    if (!page) {
      N2LogError(QStringLiteral("TAVISRWindowController: the page \"%1\" is missing").arg(name));
      continue;
    }
    page->setParent(nullptr);
    // As wide as drawn in the interface file (at least), as high as its contents need.
    page->resize(std::max(page->width(), page->sizeHint().width()), page->sizeHint().height());
    m_pages[size_t(first)] = page;
  }
  auto find = [this]<typename T>(T*, const QString& name) -> T* {
    for (const QPointer<QWidget>& page : m_pages)
      if (page)
        if (T* w = page->findChild<T*>(name)) return w;
    N2LogError(QStringLiteral("TAVISRWindowController: the control \"%1\" is missing").arg(name));
    return nullptr;
  };
  for (int i = 0; i < kTAVIImageViewCount; ++i)
    m_imageViews[size_t(i)] = find(static_cast<TAVISRFindingImageView*>(nullptr),
                                   TAVIFindingTable::objectName(TAVIImageView(i)));
  for (int i = 0; i < kTAVIButtonCount; ++i) {
    QPushButton* b =
        find(static_cast<QPushButton*>(nullptr), TAVIFindingTable::objectName(TAVIButton(i)));
    m_buttons[size_t(i)] = b;
    if (b)
      connect(b, &QAbstractButton::clicked, this,
              [this, i](bool on) { toggleClicked(TAVIButton(i), on); });
  }
  for (int i = 0; i < kTAVIControlCount; ++i)
    m_controls[size_t(i)] =
        find(static_cast<QWidget*>(nullptr), TAVIFindingTable::objectName(TAVIControl(i)));
  // The measurement fields show what was captured, which is what the report prints and the state
  // keeps: they can be selected and copied, not typed into. The user's own entries (comments,
  // maximum angles, choices) go into their findings as they are made; texts the window sets
  // itself do not count as entries.
  for (const TAVISection& section : TAVIFindingTable::sections()) {
    for (const TAVIValueField& field : section.measurements)
      if (auto* measured = qobject_cast<QLineEdit*>(control(field.control)))
        measured->setReadOnly(true);
    for (const TAVIEntry& entry : section.entries) {
      const TAVIControl c = entry.control;
      QWidget* w = control(c);
      if (auto* popUp = qobject_cast<QComboBox*>(w))
        connect(popUp, &QComboBox::activated, this, [this, c] { entryChanged(c); });
      else if (auto* field = qobject_cast<QLineEdit*>(w))
        connect(field, &QLineEdit::textEdited, this, [this, c] { entryChanged(c); });
      else if (auto* text = qobject_cast<QTextEdit*>(w)) {
        connect(text, &QTextEdit::textChanged, this, [this, c] {
          if (m_settingTexts == 0) entryChanged(c);
        });
        // No longer than a saved state reads back whole.
        boundFreeText(*this, text);
      }
    }
  }

  // Navigation.
  connect(m_ui->findingViewsPopUpButton, &QComboBox::activated, this,
          &TAVISRWindowController::selectFindingViewItem);
  connect(m_ui->nextFindingViewButton, &QAbstractButton::clicked, this,
          &TAVISRWindowController::nextFindingView);
  connect(m_ui->previousFindingViewButton, &QAbstractButton::clicked, this,
          &TAVISRWindowController::previousFindingView);
  connect(m_ui->actionOpenUserManual, &QAction::triggered, this,
          &TAVISRWindowController::openUserManual);
}

void TAVISRWindowController::awakeFromNib() {
  // The framework takes the study and loads the saved state first.
  TAVIStructuredReportWindowController::awakeFromNib();
  m_report->setOutputType(0);
  selectFindingViewItem(0);
}

void TAVISRWindowController::adjustRestoredWindowFrame() {
  // The kept frame gives the place. The size follows the page shown (its box is fixed to it): a
  // kept size may be that of another page or of a taller screen, and would hide its fields.
  QMainWindow* w = window();
  w->resize(w->sizeHint());
}

// ---------------------------------------------------------------------------------------------
// Pages

QWidget* TAVISRWindowController::findingView(TAVIFinding page) const {
  return m_pages[size_t(page)];
}

QComboBox* TAVISRWindowController::findingViewsPopUpButton() const {
  return m_ui ? m_ui->findingViewsPopUpButton : nullptr;
}

QScrollArea* TAVISRWindowController::findingScrollView() const {
  return m_ui ? m_ui->findingScrollView : nullptr;
}

QWidget* TAVISRWindowController::findingBox() const {
  return m_ui ? m_ui->findingBox : nullptr;
}

QWidget* TAVISRWindowController::shownFindingView() const {
  return m_ui ? m_ui->findingScrollView->widget() : nullptr;
}

void TAVISRWindowController::selectFindingViewItem(int index) {
  QComboBox* pages = findingViewsPopUpButton();
  if (!pages || index < 0 || index >= pages->count()) return;
  const QString action = pages->itemData(index).toString();
  for (TAVIFinding page : TAVIFindingTable::pages())
    if (TAVIFindingTable::pageAction(page) == action) return showPage(page);
}

void TAVISRWindowController::selectFindingViewsPopUpButtonItemOfPage(const QWidget* page) {
  QComboBox* pages = findingViewsPopUpButton();
  if (!pages) return;
  for (TAVIFinding first : TAVIFindingTable::pages()) {
    if (m_pages[size_t(first)].data() != page) continue;
    const int index = pages->findData(TAVIFindingTable::pageAction(first));
    if (index >= 0) pages->setCurrentIndex(index);
    return;
  }
}

void TAVISRWindowController::showFindingView(QWidget* page) {
  QScrollArea* scroll = findingScrollView();
  if (!page || !scroll) return;
  // The pop-up shows the page shown, however it came to be shown.
  selectFindingViewsPopUpButtonItemOfPage(page);
  if (scroll->widget() == page) return;
  // Take the old page back out: a replaced widget would be deleted.
  if (scroll->widget()) scroll->takeWidget()->setParent(nullptr);
  scroll->setWidget(page);
  page->show();
  fitWindowToShownPage();
  scroll->verticalScrollBar()->setValue(0);
  scroll->horizontalScrollBar()->setValue(0);
}

TAVISRWindowController::PageFit TAVISRWindowController::fitPage(const QRect& geometry,
                                                                const QMargins& frameMargins,
                                                                const QSize& box, const QSize& page,
                                                                const QRect& available,
                                                                int scroller, int bezel) {
  PageFit fit;
  const QRect frame = geometry.marginsAdded(frameMargins);
  const bool bounded = !available.isEmpty();
  // The page area's size at which the frame would be exactly as large as the free area.
  int roomWidth = bounded ? available.width() - (frame.width() - box.width()) : INT_MAX;
  int roomHeight = bounded ? available.height() - (frame.height() - box.height()) : INT_MAX;
  if (roomWidth <= 0) roomWidth = kLeastPageWidth;
  if (roomHeight <= 0) roomHeight = kLeastPageHeight;
  // A scroller across one way takes room the other way.
  const int across = scroller + bezel;
  fit.scrollsVertically = page.height() > roomHeight;
  fit.scrollsHorizontally = page.width() + (fit.scrollsVertically ? across : 0) > roomWidth;
  if (fit.scrollsHorizontally && !fit.scrollsVertically)
    fit.scrollsVertically = page.height() + across > roomHeight;
  fit.box = QSize(
      fit.scrollsHorizontally ? roomWidth : page.width() + (fit.scrollsVertically ? across : 0),
      fit.scrollsVertically ? roomHeight : page.height() + (fit.scrollsHorizontally ? across : 0));
  const QSize inside(std::max(1, geometry.width() + fit.box.width() - box.width()),
                     std::max(1, geometry.height() + fit.box.height() - box.height()));
  const QRect grown = QRect(geometry.topLeft(), inside).marginsAdded(frameMargins);
  // Moved, never shrunk: the page area already takes what room there is.
  fit.geometry = kit::frameInside(grown, available, grown.size()).marginsRemoved(frameMargins);
  return fit;
}

void TAVISRWindowController::fitWindowToShownPage() {
  QScrollArea* scroll = findingScrollView();
  QWidget* page = shownFindingView();
  if (!page || !scroll) return;
  QMainWindow* w = window();
  const QSize boxSize = m_ui->findingBox->size();
  const QMargins margins = windowFrameMargins();
  // Before the window is shown its parts have no laid-out sizes yet, so what the screen leaves
  // for the page is not known: the page is taken whole, and fitted once the window is shown.
  const PageFit fit = fitPage(w->geometry(), margins, boxSize, page->size(),
                              w->isVisible() ? availableScreenArea() : QRect(),
                              scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                              2 * scroll->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
  m_fittedFrameMargins = margins;

  const bool scrolls = fit.scrollsVertically || fit.scrollsHorizontally;
  scroll->setFrameShape(scrolls ? QFrame::StyledPanel : QFrame::NoFrame);
  scroll->setFrameShadow(QFrame::Sunken);
  scroll->setVerticalScrollBarPolicy(fit.scrollsVertically ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(fit.scrollsHorizontally ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
  m_ui->findingBox->setFixedSize(fit.box);

  // The window keeps its left and top edges unless its frame would leave the free area. Before
  // it is first shown its parts have no laid-out sizes yet: it takes the size its contents ask
  // for (the framework puts it inside the screen once shown).
  w->setMinimumSize(0, 0);
  // The layout passes still queued (the new page's least size on its way up to the window) are
  // made now: made after the resize, one of them could still give the window the least size of
  // the page shown before, and grow it back.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (!w->isVisible()) {
    const QPoint topLeft = w->pos();
    w->adjustSize();
    w->move(topLeft);
    return;
  }
  if (fit.geometry.topLeft() != w->geometry().topLeft())
    w->setGeometry(fit.geometry);
  else
    w->resize(fit.geometry.size());
}

QRect TAVISRWindowController::availableScreenArea() const {
  const QWidget* w = m_ui ? m_ui->findingBox->window() : nullptr;
  if (!w) return QRect();
  const QScreen* screen =
      w->isVisible() ? QGuiApplication::screenAt(w->frameGeometry().center()) : nullptr;
  if (!screen) screen = w->screen();
  return screen ? screen->availableGeometry() : QRect();
}

QMargins TAVISRWindowController::windowFrameMargins() const {
  const QWidget* w = m_ui ? m_ui->findingBox->window() : nullptr;
  if (!w || !w->isVisible()) return QMargins();
  const QRect frame = w->frameGeometry();
  const QRect inside = w->geometry();
  return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                  frame.right() - inside.right(), frame.bottom() - inside.bottom());
}

bool TAVISRWindowController::eventFilter(QObject* watched, QEvent* event) {
  QMainWindow* w = isWindowLoaded() ? window() : nullptr;
  if (w && (watched == w || watched == w->windowHandle())) {
    // Fitted again once the framework has placed the shown window (queued): the window's
    // frame and place on the screen are known only then. The window manager frames a window
    // some time after it is shown, and may frame it anew: with other frame margins the fit is
    // made again, never in the middle of a move.
    auto fitAgain = [this] {
      if (m_frameFitPending) return;
      m_frameFitPending = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            m_frameFitPending = false;
            if (isWindowLoaded() && window()->isVisible()) fitWindowToShownPage();
          },
          Qt::QueuedConnection);
    };
    switch (event->type()) {
      case QEvent::Show:
        // The native window exists now; its exposure tells when the window manager mapped it.
        if (QWindow* handle = w->windowHandle()) handle->installEventFilter(this);
        fitAgain();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Expose:
        if (w->isVisible() && windowFrameMargins() != m_fittedFrameMargins) fitAgain();
        break;
      default:
        break;
    }
  }
  return TAVIStructuredReportWindowController::eventFilter(watched, event);
}

void TAVISRWindowController::changeFindingViewInDirection(int step) {
  QComboBox* pages = findingViewsPopUpButton();
  if (!pages || pages->count() == 0 || step == 0) return;
  const int n = pages->count();
  auto* model = qobject_cast<QStandardItemModel*>(pages->model());
  int index = pages->currentIndex();
  // At most n steps: a pop-up with nothing to choose ends where it started.
  for (int tries = 0; tries < n; ++tries) {
    index += step;
    if (index < 0) index += n;
    if (index >= n) index -= n;
    const bool separator = pages->itemData(index, Qt::AccessibleDescriptionRole).toString() ==
                           QLatin1String("separator");
    const bool enabled = !model || (model->item(index) && model->item(index)->isEnabled());
    if (!separator && enabled) return selectFindingViewItem(index);
  }
}

void TAVISRWindowController::markFindingViewsPopUpButtonItemWithSelector(const QString& action,
                                                                         bool mark) {
  QComboBox* pages = findingViewsPopUpButton();
  if (!pages) return;
  for (int i = 0; i < pages->count(); ++i) {
    if (pages->itemData(i).toString() != action) continue;
    QString title = pages->itemText(i);
    const bool marked = title.contains(pageMark());
    if (mark && !marked)
      pages->setItemText(i, title + pageMark());
    else if (!mark && marked)
      pages->setItemText(i, title.remove(pageMark()));
  }
}

bool TAVISRWindowController::isPageFilled(TAVIFinding page) const {
  // The iliac page: both sides' pictures and the tortuosity finding.
  if (page == TAVIFinding::IliacArteries) {
    const auto& iliac = finding(TAVIFinding::IliacArteries);
    return iliac && iliac->hasImage(QStringLiteral("image-left")) &&
           iliac->hasImage(QStringLiteral("image-right")) &&
           finding(TAVIFinding::Tortuosity).has_value();
  }
  return finding(page).has_value();
}

void TAVISRWindowController::updateFindingViewsPopUpButton() {
  for (TAVIFinding page : TAVIFindingTable::pages())
    markFindingViewsPopUpButtonItemWithSelector(TAVIFindingTable::pageAction(page),
                                                isPageFilled(page));
}

// ---------------------------------------------------------------------------------------------
// Choice lists

QString TAVISRWindowController::localizedString(const QString& title,
                                                const QMap<QString, QString>& texts) {
  return texts.value(title, QString());
}

QString TAVISRWindowController::localizedNumberOfCusps(const QString& title) const {
  QMap<QString, QString> texts;
  for (const QString& word : TAVIFindingTable::choiceTitles(TAVIEntryWords::NumberOfCusps))
    texts.insert(word, TAVIStructuredReport::reportLanguageString(bundle(), word));
  return localizedString(title, texts);
}

QString TAVISRWindowController::localizedCalcificationsScore(const QString& title) const {
  QMap<QString, QString> texts;
  for (const QString& word : TAVIFindingTable::choiceTitles(TAVIEntryWords::CalcificationsGrade))
    texts.insert(
        word, TAVIStructuredReport::reportLanguageString(bundle(), calcificationsGradeKey(word)));
  return localizedString(title, texts);
}

QString TAVISRWindowController::localizedTortuosityScore(const QString& title) const {
  QMap<QString, QString> texts;
  for (const QString& word : TAVIFindingTable::choiceTitles(TAVIEntryWords::TortuosityGrade))
    texts.insert(word, TAVIStructuredReport::reportLanguageString(bundle(), word));
  return localizedString(title, texts);
}

// ---------------------------------------------------------------------------------------------
// Controls

TAVISRFindingImageView* TAVISRWindowController::imageView(TAVIImageView v) const {
  return m_imageViews[size_t(v)];
}

QPushButton* TAVISRWindowController::button(TAVIButton b) const {
  return m_buttons[size_t(b)];
}

QWidget* TAVISRWindowController::control(TAVIControl c) const {
  return m_controls[size_t(c)];
}

QString TAVISRWindowController::controlText(TAVIControl c) const {
  QWidget* w = control(c);
  if (auto* field = qobject_cast<QLineEdit*>(w)) return field->text();
  if (auto* text = qobject_cast<QTextEdit*>(w)) return text->toPlainText();
  if (auto* popUp = qobject_cast<QComboBox*>(w)) return titleOf(popUp);
  return QString();
}

void TAVISRWindowController::setControlText(TAVIControl c, const QString& text) {
  QWidget* w = control(c);
  ++m_settingTexts;
  if (auto* field = qobject_cast<QLineEdit*>(w)) {
    field->setText(text);
  } else if (auto* view = qobject_cast<QTextEdit*>(w)) {
    view->setPlainText(text);
  } else if (auto* popUp = qobject_cast<QComboBox*>(w)) {
    const int index = popUp->findData(text);
    popUp->setCurrentIndex(index);
    if (index < 0 && !text.isEmpty())
      N2LogError(QStringLiteral("TAVISRWindowController: \"%1\" has no item \"%2\"")
                     .arg(TAVIFindingTable::objectName(c), text));
  }
  --m_settingTexts;
}

// ---------------------------------------------------------------------------------------------
// Toggles and entries

void TAVISRWindowController::alertMismatch(const TAVICapture::Row& row, const QString& text) {
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText = localizedString(row.name);
  alert.informativeText = localizedString(text.isNull() ? row.mismatch : text);
  alert.buttons = QStringList{localizedString(QStringLiteral("OK"))};
  n2::userInteraction().runAlert(alert);
}

QString TAVISRWindowController::describedStudy(const DicomStudy* study) const {
  if (!study) return localizedString(QStringLiteral("images of no study of the database"));
  QStringList parts;
  parts << (study->name().isEmpty() ? localizedString(QStringLiteral("a patient without name"))
                                    : n2::string::isolatedForDisplay(study->name()));
  if (!study->patientID().isEmpty())
    parts << localizedString(QStringLiteral("ID %@"))
                 .replace(QStringLiteral("%@"), n2::string::isolatedForDisplay(study->patientID()));
  if (study->dateOfBirth().isValid())
    parts << localizedString(QStringLiteral("born %@"))
                 .replace(QStringLiteral("%@"),
                          QLocale().toString(study->dateOfBirth(), QLocale::ShortFormat));
  // The date with its time: two studies of a day differ by it.
  QString studyText = study->date().isValid()
                          ? localizedString(QStringLiteral("study of %@"))
                                .replace(QStringLiteral("%@"),
                                         QLocale().toString(study->date(), QLocale::ShortFormat))
                          : localizedString(QStringLiteral("undated study"));
  if (!study->studyName().isEmpty())
    studyText +=
        QStringLiteral(" \u201C%1\u201D").arg(n2::string::isolatedForDisplay(study->studyName()));
  parts << studyText;
  if (!study->accessionNumber().isEmpty())
    parts << localizedString(QStringLiteral("accession %@"))
                 .replace(QStringLiteral("%@"),
                          n2::string::isolatedForDisplay(study->accessionNumber()));
  return parts.join(QStringLiteral(", "));
}

bool TAVISRWindowController::mayCaptureFromViewerInFront(const TAVICapture::Row& row) {
  QObject* viewer = TAVICapture::currentWindowController();
  // Without a viewer there is nothing to take: the finding's own rule tells the user.
  if (!viewer) return true;
  const DicomStudy* shown = TAVICapture::studyOfViewer(viewer);
  const TAVICapture::Source source = TAVICapture::sourceOf(study(), shown);
  if (source == TAVICapture::Source::ReportedStudy) return true;
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  const QString both = localizedString(QStringLiteral("This report: %@."))
                           .replace(QStringLiteral("%@"), describedStudy(study())) +
                       QLatin1Char('\n') +
                       localizedString(QStringLiteral("Viewer in front: %@."))
                           .replace(QStringLiteral("%@"), describedStudy(shown));
  if (source == TAVICapture::Source::OtherPatient) {
    // Another patient's picture or measurement is never taken, and nothing of the viewer (its
    // ROIs' names included) is touched.
    alert.messageText =
        localizedString(QStringLiteral("The viewer in front shows another patient."));
    alert.informativeText =
        both + QStringLiteral("\n\n") +
        localizedString(QStringLiteral("Nothing was captured for \u201C%@\u201D. Bring a viewer "
                                       "of this report's patient to the front, then capture "
                                       "again."))
            .replace(QStringLiteral("%@"), localizedString(row.name));
    alert.buttons = QStringList{localizedString(QStringLiteral("OK"))};
    n2::userInteraction().runAlert(alert);
    return false;
  }
  // The same patient's other study (an earlier scan, say): its measurement would go into this
  // study's report, so the user is asked, and not capturing is the default.
  alert.messageText =
      localizedString(QStringLiteral("The viewer in front shows another study of this patient."));
  alert.informativeText =
      both + QStringLiteral("\n\n") +
      localizedString(QStringLiteral("Capture \u201C%@\u201D from that study into this report?"))
          .replace(QStringLiteral("%@"), localizedString(row.name));
  alert.buttons = QStringList{localizedString(QStringLiteral("Cancel")),
                              localizedString(QStringLiteral("Capture"))};
  if (n2::userInteraction().runAlert(alert) != 1) return false;
  // The answer holds for the viewer it was asked about: another one brought forward meanwhile
  // (perhaps another patient's) is not taken on it.
  if (TAVICapture::currentWindowController() == viewer) return true;
  n2::Alert moved;
  moved.style = n2::AlertStyle::Warning;
  moved.messageText =
      localizedString(QStringLiteral("Another viewer came to the front before you answered."));
  moved.informativeText =
      localizedString(QStringLiteral("Nothing was captured for \u201C%@\u201D. Bring the viewer "
                                     "you mean to the front, then capture again."))
          .replace(QStringLiteral("%@"), localizedString(row.name));
  moved.buttons = QStringList{localizedString(QStringLiteral("OK"))};
  n2::userInteraction().runAlert(moved);
  return false;
}

bool TAVISRWindowController::capture(TAVIButton b) {
  const TAVICapture::Row row = TAVICapture::rule(b);
  if (!mayCaptureFromViewerInFront(row)) return false;
  const std::optional<Captured> captured = take(row);
  if (!captured) return false;
  store(TAVIFindingTable::section(b), *captured);
  return true;
}

std::optional<TAVISRWindowController::Captured> TAVISRWindowController::take(
    const TAVICapture::Row& row) {
  using Rule = TAVICapture::Rule;
  const TAVISection& section = TAVIFindingTable::section(row.button);
  Captured captured;
  if (row.rule == Rule::Tortuosity) {
    // Taken bare, as every other picture: no other finding's label, no viewer lines or frame.
    if (DCMView* view = TAVICapture::currentDCMView())
      captured.picture = TAVICapture::imageFromDCMView(view);
    else if (VRView* vr = TAVICapture::currentVRView())
      captured.picture = vr->nsimage(true);
    if (captured.picture.isNull()) {
      alertMismatch(row);
      return std::nullopt;
    }
    return captured;
  }
  if (row.rule == Rule::Angles) {
    VRView* vr = TAVICapture::currentVRView();
    if (!vr) {
      alertMismatch(row);
      return std::nullopt;
    }
    const float angles[] = {vr->SIOrientationInDegrees(), vr->LROrientationInDegrees(),
                            vr->RollOrientationInDegrees()};
    for (int i = 0; i < section.measurements.size() && i < 3; ++i)
      captured.values.append({section.measurements[i].parameter, angles[i]});
    return captured;
  }

  DCMView* view = TAVICapture::currentDCMView();
  if (!view && TAVICapture::currentVRView()) {
    // The 3D view in front gives no 2D picture and no ROIs: the user is told which viewer the
    // finding needs.
    alertMismatch(row, TAVICapture::twoDViewerNeeded());
    return std::nullopt;
  }
  captured.picture = TAVICapture::imageFromDCMView(view);
  if (row.turned) captured.picture = TAVICapture::horizontalImageWithImage(captured.picture);
  // The letters of the view the picture came from.
  if (view) captured.letters = view->getOrientationStrings();
  const QList<ROI*> rois = view ? view->curRoiList() : QList<ROI*>();
  if (!measure(row, rois, &captured)) {
    // The rules with an exact count say what they need; the others go off without a word.
    if (!row.mismatch.isEmpty()) alertMismatch(row);
    return std::nullopt;
  }
  return captured;
}

bool TAVISRWindowController::measure(const TAVICapture::Row& row, const QList<ROI*>& rois,
                                     Captured* captured) const {
  using Rule = TAVICapture::Rule;
  const QList<TAVIValueField>& fields = TAVIFindingTable::section(row.button).measurements;
  const QString roiName = localizedString(row.name);
  const QList<ROI*> lengths = TAVICapture::lengthROIsFromList(rois);
  const bool picture = !captured->picture.isNull();
  switch (row.rule) {
    case Rule::OneLength:
    case Rule::ThreeLengths: {
      // Only length lines measure a diameter or a distance: a point or an area among the ROIs
      // does not match.
      const int wanted = row.rule == Rule::OneLength ? 1 : 3;
      if (!picture || rois.size() != wanted || lengths.size() != wanted) return false;
      for (int i = 0; i < wanted; ++i) {
        captured->values.append({fields[i].parameter, lengths[i]->MesureLength()});
        captured->names.append({lengths[i], roiName});
      }
      return true;
    }
    case Rule::Annulus: {
      const QList<ROI*> areas = TAVICapture::areaROIsFromList(rois);
      if (!picture || lengths.size() != 2 || areas.size() != 1) return false;
      const QString widthName = QStringLiteral("width");
      const QString heightName = QStringLiteral("height");
      // Named in the user's language or in English.
      auto named = [this](const ROI* roi, const QString& name) {
        return roi->name().compare(name, Qt::CaseInsensitive) == 0 ||
               roi->name().compare(localizedString(name), Qt::CaseInsensitive) == 0;
      };
      const bool swapped = !(named(lengths[0], widthName) || named(lengths[1], heightName)) &&
                           (named(lengths[0], heightName) || named(lengths[1], widthName));
      // Width, height, area: the section's measurements in that order.
      captured->values = {{fields[0].parameter, lengths[swapped ? 1 : 0]->MesureLength()},
                          {fields[1].parameter, lengths[swapped ? 0 : 1]->MesureLength()},
                          {fields[2].parameter, areas[0]->roiArea()}};
      for (ROI* roi : {lengths[0], lengths[1], areas[0]}) captured->names.append({roi, roiName});
      return true;
    }
    case Rule::PictureOnly:
      return picture;
    case Rule::MinDiameter: {
      if (!picture) return false;
      if (rois.size() == 1) captured->names.append({rois.first(), roiName});
      // The smallest length line; every ROI is numbered in list order (a single one, named
      // above, keeps its name).
      std::optional<float> smallest;
      int k = 1;
      for (ROI* roi : rois) {
        if (roi->type() == tLength) {
          const float value = roi->MesureLength();
          if (!smallest || value < *smallest) smallest = value;
        }
        captured->names.append({roi, QStringLiteral("%1 %2").arg(roiName, QString::number(k))});
        ++k;
      }
      if (smallest) captured->values.append({fields.first().parameter, *smallest});
      return true;
    }
    case Rule::Tortuosity:
    case Rule::Angles:
      break;
  }
  return false;
}

void TAVISRWindowController::store(const TAVISection& section, const Captured& captured) {
  std::optional<TAVISRFinding>& f = finding(section.finding);
  if (!f) f.emplace();
  if (section.picture && !captured.picture.isNull()) {
    f->setImage(captured.picture, section.picture->imageName);
    if (TAVISRFindingImageView* view = imageView(section.picture->view)) {
      view->setImage(captured.picture);
      view->setOrientationStrings(captured.letters);
      view->update();
    }
  }
  for (const auto& [name, value] : captured.values) {
    f->setParameterNumber(value, name);
    for (const TAVIValueField& field : section.measurements)
      if (field.parameter == name)
        setControlText(field.control, TAVISavedState::fieldText(field, *f));
  }
  for (const auto& [roi, name] : captured.names) TAVICapture::setNameForROI(name, roi);
}

void TAVISRWindowController::toggleClicked(TAVIButton b, bool on) {
  if (on) {
    if (!capture(b) && button(b)) button(b)->setChecked(false);
  } else {
    clearCapture(b);
  }
  updateFindingViewsPopUpButton();
}

void TAVISRWindowController::clearCapture(TAVIButton b) {
  // The capture goes: the picture, its letters and the measurements. What the user entered stays
  // in the page and the finding.
  const TAVISection& section = TAVIFindingTable::section(b);
  if (auto& f = finding(section.finding)) {
    if (section.picture) f->resetImageWithName(section.picture->imageName);
    for (const TAVIValueField& field : section.measurements)
      f->resetParameterWithName(field.parameter);
  }
  if (section.picture)
    if (TAVISRFindingImageView* view = imageView(section.picture->view)) {
      view->setImage(QImage());
      view->setOrientationStrings(std::nullopt);
    }
  for (const TAVIValueField& field : section.measurements) setControlText(field.control, QString());
  dropFindingIfEmpty(section.finding);
}

bool TAVISRWindowController::isEntryGiven(const TAVIEntry& entry) const {
  const TAVISection* section = TAVIFindingTable::sectionOf(entry.control);
  if (!section || !finding(section->finding)) return false;
  const TAVISRFinding& f = *finding(section->finding);
  // A choice always shows a title: it counts once the user made it (the finding holds what the
  // pop-up shows). A typed text counts when there is one.
  if (TAVIFindingTable::isPopUp(entry.control))
    return !entry.parameter.isEmpty() &&
           f.textWithName(entry.parameter) == std::optional<QString>(controlText(entry.control));
  return !controlText(entry.control).isEmpty();
}

bool TAVISRWindowController::isSectionFilled(const TAVISection& section) const {
  const auto& f = finding(section.finding);
  if (!f) return false;
  if (section.picture && f->hasImage(section.picture->imageName)) return true;
  for (const TAVIValueField& field : section.measurements)
    if (f->parameters().contains(field.parameter)) return true;
  for (const TAVIEntry& entry : section.entries)
    if (isEntryGiven(entry)) return true;
  return false;
}

void TAVISRWindowController::dropFindingIfEmpty(TAVIFinding kind) {
  auto& f = finding(kind);
  if (!f) return;
  for (const TAVISection& section : TAVIFindingTable::sections())
    if (section.finding == kind && isSectionFilled(section)) return;
  f.reset();
  // A choice shown but never made goes back to the first item, as a new page shows it.
  for (const TAVIEntry& entry : TAVIFindingTable::entries(kind))
    if (TAVIFindingTable::isPopUp(entry.control))
      if (auto* popUp = qobject_cast<QComboBox*>(control(entry.control))) popUp->setCurrentIndex(0);
}

void TAVISRWindowController::entryChanged(TAVIControl c) {
  const TAVISection* section = TAVIFindingTable::sectionOf(c);
  const std::optional<TAVIEntry> entry = TAVIFindingTable::entry(c);
  if (!section || !entry) return;
  // An entry belongs to its finding, which it creates: it is saved and printed with it, with or
  // without a picture.
  auto& f = finding(section->finding);
  if (!f) f.emplace();
  if (!entry->parameter.isEmpty()) f->setParameterObject(controlText(c), entry->parameter);
  dropFindingIfEmpty(section->finding);
  updateFindingViewsPopUpButton();
}

void TAVISRWindowController::openUserManual() {
  n2::userInteraction().openUrl(
      TAVIStructuredReport::makerWebPage(QString::fromLatin1(kUserManualPath)));
}

// ---------------------------------------------------------------------------------------------
// Saved state

std::optional<QVariantMap> TAVISRWindowController::dictionaryRepresentation() {
  TAVIWindowState state;
  state.findings = m_findings;
  for (int i = 0; i < kTAVIImageViewCount; ++i) {
    const TAVISRFindingImageView* view = imageView(TAVIImageView(i));
    if (!view) continue;
    TAVIViewState v;
    v.transform = view->transformParametersDictionary();
    v.orientation = view->orientationStrings();
    state.views[size_t(i)] = v;
  }
  for (int i = 0; i < kTAVIControlCount; ++i)
    if (control(TAVIControl(i))) state.texts[size_t(i)] = controlText(TAVIControl(i));
  if (QTextEdit* conclusion = conclusionTextView()) state.conclusion = conclusion->toPlainText();
  QVariantMap stored = TAVISavedState::dictionaryRepresentation(state);
  m_unread.mergeInto(stored);
  return stored;
}

bool TAVISRWindowController::isValidRepresentation(const QVariantMap& dictionary,
                                                   QString* why) const {
  const std::optional<QString> invalid = TAVISavedState::invalidValue(dictionary);
  if (invalid && why) *why = *invalid;
  return !invalid;
}

namespace {

// A saved state read, not shown yet.
struct TAVIRestoredState : TAVISRWindowController::RestoredRepresentation {
  TAVISavedState::Restored state;
};

}  // namespace

std::unique_ptr<TAVISRWindowController::RestoredRepresentation>
TAVISRWindowController::restoreRepresentation(const QVariantMap& dictionary) {
  auto read = std::make_unique<TAVIRestoredState>();
  kit::Result<TAVISavedState::Restored> loaded =
      TAVISavedState::load(dictionary, savedStateReading(), metaObject()->className());
  // A state that cannot be true shows nothing of itself (the framework refuses it before).
  if (loaded)
    read->state = std::move(loaded.value());
  else
    read->state.notRead = {loaded.why()};
  read->notRead = read->state.notRead;
  return read;
}

void TAVISRWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  loadRestoredRepresentation(restoreRepresentation(dictionary));
}

void TAVISRWindowController::loadRestoredRepresentation(
    std::unique_ptr<RestoredRepresentation> read) {
  const TAVISavedState::Restored& restored = static_cast<TAVIRestoredState&>(*read).state;
  m_unread = {};
  const TAVIWindowState& state = restored.state;
  for (int f = 0; f < kTAVIFindingCount; ++f)
    if (state.findings[size_t(f)]) m_findings[size_t(f)] = state.findings[size_t(f)];
  for (int i = 0; i < kTAVIImageViewCount; ++i) {
    const std::optional<TAVIViewState>& v = state.views[size_t(i)];
    TAVISRFindingImageView* view = imageView(TAVIImageView(i));
    if (!v || !view) continue;
    // The fit first, then the stored framing over it.
    view->setImage(v->image);
    if (v->transform) view->setTransformFromDictionary(*v->transform);
    view->setOrientationStrings(v->orientation);
    view->update();
  }
  for (int b = 0; b < kTAVIButtonCount; ++b)
    if (state.buttons[size_t(b)] && button(TAVIButton(b)))
      button(TAVIButton(b))->setChecked(*state.buttons[size_t(b)]);
  for (int c = 0; c < kTAVIControlCount; ++c)
    if (state.texts[size_t(c)]) setControlText(TAVIControl(c), *state.texts[size_t(c)]);
  if (state.conclusion)
    if (QTextEdit* conclusion = conclusionTextView()) conclusion->setPlainText(*state.conclusion);
  updateFindingViewsPopUpButton();
  // What was not read is settled against what the window shows now, and written back with the
  // next save unless the user changes it.
  if (std::optional<QVariantMap> shown = dictionaryRepresentation()) {
    m_unread = restored.unread;
    m_unread.settle(*shown);
  }
  if (!restored.notRead.isEmpty()) savedStateRestoredPartly(restored.notRead);
}

// ---------------------------------------------------------------------------------------------
// Report, reset, language

void TAVISRWindowController::createReport() {
  fillReport();
  m_report->createReport();
}

void TAVISRWindowController::fillReport() {
  TAVISRReport& r = *m_report;
  r.setWindowController(this);
  r.setDicomStudy(study());
  for (const TAVISection& section : TAVIFindingTable::sections()) {
    const auto& f = finding(section.finding);
    TAVIReportSection& values = r.section(section.button);
    values = TAVIReportSection();
    // A section shows whatever of it there is: its capture, or what the user entered alone.
    values.display = isSectionFilled(section);
    // The picture as framed in its view, only when captured: a section shown for its entries
    // alone prints no blank picture.
    QImage picture;
    if (section.picture && f && f->hasImage(section.picture->imageName))
      if (const TAVISRFindingImageView* view = imageView(section.picture->view)) {
        picture = view->croppedImage();
        if (view->orientationStrings()) values.orientation = *view->orientationStrings();
      }
    r.setSectionImage(section.button, picture);
    for (const TAVIValueField& field : section.measurements)
      if (const std::optional<float> number = f ? f->numberWithName(field.parameter) : std::nullopt)
        values.numbers.insert(field.reportKey, *number);
    for (const TAVIEntry& entry : section.entries)
      if (const std::optional<QString> text = reportText(entry))
        values.texts.insert(entry.reportKey, *text);
  }
  QTextEdit* conclusion = conclusionTextView();
  r.setConclusion(conclusion ? std::optional<QString>(conclusion->toPlainText()) : std::nullopt);
}

std::optional<QString> TAVISRWindowController::reportText(const TAVIEntry& entry) const {
  const QString shown = controlText(entry.control);
  switch (entry.words) {
    case TAVIEntryWords::AsTyped:
      return shown;
    case TAVIEntryWords::CalcificationsGrade: {
      // The calcification score and the cusps in the report language, whatever the window's.
      auto* popUp = qobject_cast<QComboBox*>(control(entry.control));
      if (!popUp || popUp->currentIndex() < 0) return std::nullopt;
      return localizedCalcificationsScore(shown);
    }
    case TAVIEntryWords::NumberOfCusps:
      return localizedNumberOfCusps(shown);
    case TAVIEntryWords::TortuosityGrade:
      return localizedTortuosityScore(shown);
  }
  return std::nullopt;
}

void TAVISRWindowController::reset() {
  m_unread = {};
  for (auto& f : m_findings) f.reset();
  for (const QPointer<QPushButton>& b : m_buttons)
    if (b) b->setChecked(false);
  // Pictures, framing and letters go: a letter left behind would label the next picture.
  for (const QPointer<TAVISRFindingImageView>& view : m_imageViews) {
    if (!view) continue;
    view->setImage(QImage());
    view->setOrientationStrings(std::nullopt);
  }
  for (int c = 0; c < kTAVIControlCount; ++c) {
    if (TAVIFindingTable::isPopUp(TAVIControl(c))) {
      if (auto* popUp = qobject_cast<QComboBox*>(control(TAVIControl(c))))
        popUp->setCurrentIndex(0);
    } else {
      setControlText(TAVIControl(c), QString());
    }
  }
  if (QTextEdit* conclusion = conclusionTextView()) conclusion->setPlainText(QString());
  updateFindingViewsPopUpButton();
}

void TAVISRWindowController::setReportLanguage(const QString& language) {
  const QString before = performingPhysicianHeading();
  TAVIStructuredReportWindowController::setReportLanguage(language);
  updateReportLanguagePopUpButton();
  m_report->setLanguage(language);
  translatePerformingPhysicianHeading(before);
}

}  // namespace tavi

#include "moc_TAVISRWindowController.cpp"
