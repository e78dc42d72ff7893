#include "TAVISRWindowController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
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

#include "TAVICapture.h"
#include "TAVIFormat.h"
#include "TAVISRFindingImageView.h"
#include "TAVISRReport.h"
#include "TAVISavedState.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/DCMView.h"
#include "host/ROI.h"
#include "host/VRController.h"
#include "kit/WindowFrames.h"
#include "ui_TAVISRWindowController.h"

namespace tavi {

namespace {

const char kUserManualPath[] = "/manuals/tavi/index.html";
// The page area's least height and width when the screen leaves no room for it.
constexpr int kLeastPageHeight = 200;
constexpr int kLeastPageWidth = 200;

const std::array<const char*, kTAVIPageCount> kPageStems{
    "ascendingAorta", "sinoTubularJunction", "sinusOfValsalva",       "aorticValveAnnulus",
    "aorticValve",    "leftMainOstium",      "rightCoronaryOstium",   "thoracicAorta",
    "abdominalAorta", "iliacArteries",       "optimalProjectionAngle"};

// The page of each single-page finding (the iliac page holds the iliac and tortuosity findings).
TAVIPage pageOfFinding(TAVIFinding f) {
  switch (f) {
    case TAVIFinding::Tortuosity:
    case TAVIFinding::IliacArteries:
      return TAVIPage::IliacArteries;
    case TAVIFinding::OptimalProjectionAngle:
      return TAVIPage::OptimalProjectionAngle;
    default:
      return TAVIPage(int(f));
  }
}

// The finding a toggle captures.
TAVIFinding findingOfButton(TAVIButton b) {
  switch (b) {
    case TAVIButton::LeftIliacArtery:
    case TAVIButton::RightIliacArtery:
      return TAVIFinding::IliacArteries;
    case TAVIButton::Tortuosity:
      return TAVIFinding::Tortuosity;
    case TAVIButton::OptimalProjectionAngle:
      return TAVIFinding::OptimalProjectionAngle;
    default:
      return TAVIFinding(int(b));
  }
}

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

QString TAVISRWindowController::pageName(TAVIPage page) {
  return QString::fromLatin1(kPageStems[size_t(page)]) + QStringLiteral("FindingView");
}

QString TAVISRWindowController::pageAction(TAVIPage page) {
  QString stem = QString::fromLatin1(kPageStems[size_t(page)]);
  stem[0] = stem[0].toUpper();
  return QStringLiteral("show%1FindingView").arg(stem);
}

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
  // The page pop-up's items carry their page actions.
  QComboBox* pages = m_ui->findingViewsPopUpButton;
  for (int i = 0; i < kTAVIPageCount; ++i) pages->setItemData(i, pageAction(TAVIPage(i)));
  pages->insertSeparator(int(TAVIPage::IliacArteries));

  findOutlets(window);
}

void TAVISRWindowController::findOutlets(QMainWindow* window) {
  // The pages leave the window; the controller keeps them.
  for (int i = 0; i < kTAVIPageCount; ++i) {
    QWidget* page = window->findChild<QWidget*>(pageName(TAVIPage(i)));
    if (!page) {
      N2LogError(QStringLiteral("TAVISRWindowController: the page \"%1\" is missing")
                     .arg(pageName(TAVIPage(i))));
      continue;
    }
    page->setParent(nullptr);
    // As wide as drawn in the interface file (at least), as high as its contents need.
    page->resize(std::max(page->width(), page->sizeHint().width()), page->sizeHint().height());
    m_pages[size_t(i)] = page;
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
  // keeps: they can be selected and copied, not typed into. The comments and the maximum angles
  // are the user's own entries.
  for (int f = 0; f < kTAVIFindingCount; ++f)
    for (const TAVIValueField& field : TAVIFindingTable::valueFields(TAVIFinding(f)))
      if (field.kind != TAVIValueKind::Text)
        if (auto* measured = qobject_cast<QLineEdit*>(control(field.control)))
          measured->setReadOnly(true);

  // The user's own entries.
  for (TAVIControl c : {TAVIControl::LeftIliacArteryTortuosityScorePopUpButton,
                        TAVIControl::RightIliacArteryTortuosityScorePopUpButton})
    if (auto* popUp = qobject_cast<QComboBox*>(control(c)))
      connect(popUp, &QComboBox::activated, this,
              [this, popUp] { setIliacArteryTortuosityScore(popUp); });
  for (TAVIControl c : {TAVIControl::LeftIliacArteryMaxAngleTextField,
                        TAVIControl::RightIliacArteryMaxAngleTextField})
    if (auto* field = qobject_cast<QLineEdit*>(control(c)))
      connect(field, &QLineEdit::textEdited, this,
              [this, field] { setIliacArteryMaxAngle(field); });
  if (auto* comment = qobject_cast<QTextEdit*>(control(TAVIControl::TortuosityCommentTextView)))
    connect(comment, &QTextEdit::textChanged, this, [this, comment] {
      if (m_settingTexts == 0) setTortuosityComment(comment);
    });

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

QWidget* TAVISRWindowController::findingView(TAVIPage page) const {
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
  for (int i = 0; i < kTAVIPageCount; ++i)
    if (pageAction(TAVIPage(i)) == action) return showPage(TAVIPage(i));
}

void TAVISRWindowController::selectFindingViewsPopUpButtonItemOfPage(const QWidget* page) {
  QComboBox* pages = findingViewsPopUpButton();
  if (!pages) return;
  for (int i = 0; i < kTAVIPageCount; ++i) {
    if (m_pages[size_t(i)].data() != page) continue;
    const int index = pages->findData(pageAction(TAVIPage(i)));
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

bool TAVISRWindowController::isPageFilled(TAVIPage page) const {
  if (page == TAVIPage::IliacArteries) {
    const auto& iliac = finding(TAVIFinding::IliacArteries);
    return iliac && iliac->hasImage(QStringLiteral("image-left")) &&
           iliac->hasImage(QStringLiteral("image-right")) &&
           finding(TAVIFinding::Tortuosity).has_value();
  }
  for (int f = 0; f < kTAVIFindingCount; ++f)
    if (pageOfFinding(TAVIFinding(f)) == page) return finding(TAVIFinding(f)).has_value();
  return false;
}

void TAVISRWindowController::updateFindingViewsPopUpButton() {
  for (int i = 0; i < kTAVIPageCount; ++i)
    markFindingViewsPopUpButtonItemWithSelector(pageAction(TAVIPage(i)), isPageFilled(TAVIPage(i)));
}

// ---------------------------------------------------------------------------------------------
// Choice lists

QString TAVISRWindowController::localizedString(const QString& title,
                                                const QMap<QString, QString>& texts) {
  return texts.value(title, QString());
}

QString TAVISRWindowController::localizedNumberOfCusps(const QString& title) const {
  QMap<QString, QString> texts;
  for (const char* word : {"Tricuspid", "Bicuspid"})
    texts.insert(QString::fromLatin1(word),
                 TAVIStructuredReport::reportLanguageString(bundle(), QString::fromLatin1(word)));
  return localizedString(title, texts);
}

QString TAVISRWindowController::localizedCalcificationsScore(const QString& title) const {
  QMap<QString, QString> texts;
  for (const char* word : {"None", "Mild", "Moderate", "Severe"})
    texts.insert(QString::fromLatin1(word),
                 TAVIStructuredReport::reportLanguageString(
                     bundle(), calcificationsGradeKey(QString::fromLatin1(word))));
  return localizedString(title, texts);
}

QString TAVISRWindowController::localizedTortuosityScore(const QString& title) const {
  QMap<QString, QString> texts;
  for (const char* word : {"None", "Low", "Moderate", "Severe"})
    texts.insert(QString::fromLatin1(word),
                 TAVIStructuredReport::reportLanguageString(bundle(), QString::fromLatin1(word)));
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

bool TAVISRWindowController::capture(TAVIButton b) {
  using Rule = TAVICapture::Rule;
  const TAVICapture::Row row = TAVICapture::rule(b);
  const TAVIFinding kind = findingOfButton(b);
  std::optional<TAVISRFinding>& f = finding(kind);
  const QString roiName = localizedString(row.name);

  if (row.rule == Rule::Tortuosity) {
    // Taken bare, as every other picture: no other finding's label, no viewer lines or frame.
    QImage picture;
    if (DCMView* view = TAVICapture::currentDCMView())
      picture = TAVICapture::imageFromDCMView(view);
    else if (VRView* vr = TAVICapture::currentVRView())
      picture = vr->nsimage(true);
    if (picture.isNull()) {
      alertMismatch(row);
      return false;
    }
    if (!f) f.emplace();
    f->setImage(picture);
    imageView(TAVIImageView::Tortuosity)->setImage(picture);
    return true;
  }
  if (row.rule == Rule::Angles) {
    VRView* vr = TAVICapture::currentVRView();
    if (!vr) {
      alertMismatch(row);
      return false;
    }
    if (!f) f.emplace();
    const std::array<std::pair<const char*, float>, 3> angles{
        {{"angle-si", vr->SIOrientationInDegrees()},
         {"angle-lr", vr->LROrientationInDegrees()},
         {"angle-roll", vr->RollOrientationInDegrees()}}};
    for (const auto& [name, degrees] : angles)
      f->setParameterNumber(degrees, QString::fromLatin1(name));
    for (const auto& [c, t] : TAVISavedState::fieldTexts(kind, *f)) setControlText(c, t);
    return true;
  }

  DCMView* view = TAVICapture::currentDCMView();
  if (!view && TAVICapture::currentVRView()) {
    // The 3D view in front gives no 2D picture and no ROIs: the user is told which viewer the
    // finding needs, and the capture fails as any other (a side keeps the shared iliac finding).
    alertMismatch(row, TAVICapture::twoDViewerNeeded());
    if (kind != TAVIFinding::IliacArteries) f.reset();
    return false;
  }
  QImage picture = TAVICapture::imageFromDCMView(view);
  if (row.turned) picture = TAVICapture::horizontalImageWithImage(picture);
  const QList<ROI*> rois = view ? view->curRoiList() : QList<ROI*>();
  const QList<ROI*> lengths = TAVICapture::lengthROIsFromList(rois);
  const QList<TAVIFindingPicture> pictures = TAVIFindingTable::pictures(kind);
  auto show = [&](TAVIImageView v) {
    imageView(v)->setImage(picture);
    // The letters of the view the picture came from, only with a picture stored.
    imageView(v)->setOrientationStrings(
        view ? std::optional<QStringList>(view->getOrientationStrings()) : std::nullopt);
    imageView(v)->update();
  };
  auto length = [this](TAVIControl c, float value) {
    setControlText(c, TAVIFormat::formattedStringWithUnitsForValueInCentimeters(value));
  };

  switch (row.rule) {
    case Rule::OneLength:
    case Rule::ThreeLengths: {
      // Only length lines measure a diameter or a distance: a point or an area among the ROIs
      // does not match.
      const int wanted = row.rule == Rule::OneLength ? 1 : 3;
      if (picture.isNull() || rois.size() != wanted || lengths.size() != wanted) {
        alertMismatch(row);
        f.reset();
        return false;
      }
      if (!f) f.emplace();
      f->setImage(picture);
      show(pictures.first().view);
      const QList<TAVIValueField> fields = TAVIFindingTable::valueFields(kind);
      for (int i = 0; i < wanted; ++i) {
        const float value = lengths[i]->MesureLength();
        f->setParameterNumber(value, fields[i].parameter);
        length(fields[i].control, value);
        TAVICapture::setNameForROI(roiName, lengths[i]);
      }
      return true;
    }
    case Rule::Annulus: {
      const QList<ROI*> areas = TAVICapture::areaROIsFromList(rois);
      if (picture.isNull() || lengths.size() != 2 || areas.size() != 1) {
        alertMismatch(row);
        f.reset();
        return false;
      }
      const QString widthName = localizedString(QStringLiteral("width"));
      const QString heightName = localizedString(QStringLiteral("height"));
      auto named = [](const ROI* roi, const QString& name) {
        return roi->name().compare(name, Qt::CaseInsensitive) == 0;
      };
      const float l1 = lengths[0]->MesureLength();
      const float l2 = lengths[1]->MesureLength();
      const bool swapped = !(named(lengths[0], widthName) || named(lengths[1], heightName)) &&
                           (named(lengths[0], heightName) || named(lengths[1], widthName));
      const float width = swapped ? l2 : l1;
      const float height = swapped ? l1 : l2;
      const float area = areas[0]->roiArea();
      if (!f) f.emplace();
      f->setImage(picture);
      show(TAVIImageView::AorticValveAnnulus);
      f->setParameterNumber(width, QStringLiteral("width"));
      f->setParameterNumber(height, QStringLiteral("height"));
      f->setParameterNumber(area, QStringLiteral("area"));
      for (const auto& [c, t] : TAVISavedState::fieldTexts(kind, *f)) setControlText(c, t);
      for (ROI* roi : {lengths[0], lengths[1], areas[0]}) TAVICapture::setNameForROI(roiName, roi);
      return true;
    }
    case Rule::PictureOnly:
      if (picture.isNull()) {
        f.reset();
        return false;
      }
      if (!f) f.emplace();
      f->setImage(picture);
      show(TAVIImageView::AorticValve);
      return true;
    case Rule::MinDiameter: {
      const bool iliac = kind == TAVIFinding::IliacArteries;
      if (picture.isNull()) {
        // A side never removes the shared iliac finding.
        if (!iliac) f.reset();
        return false;
      }
      const bool left = b == TAVIButton::LeftIliacArtery;
      const QString suffix =
          iliac ? (left ? QStringLiteral("-left") : QStringLiteral("-right")) : QString();
      if (!f) f.emplace();
      f->setImage(picture, QStringLiteral("image") + suffix);
      const TAVIImageView v =
          iliac ? (left ? TAVIImageView::LeftIliacArtery : TAVIImageView::RightIliacArtery)
                : pictures.first().view;
      show(v);
      if (rois.isEmpty()) return true;
      if (rois.size() == 1) TAVICapture::setNameForROI(roiName, rois.first());
      // The smallest length line; every ROI is numbered in list order.
      std::optional<float> smallest;
      int k = 1;
      for (ROI* roi : rois) {
        if (roi->type() == tLength) {
          const float value = roi->MesureLength();
          if (!smallest || value < *smallest) smallest = value;
        }
        TAVICapture::setNameForROI(QStringLiteral("%1 %2").arg(roiName, QString::number(k)), roi);
        ++k;
      }
      if (smallest) {
        f->setParameterNumber(*smallest, QStringLiteral("min-diameter") + suffix);
        const TAVIControl field = iliac ? (left ? TAVIControl::LeftIliacArteryMinDiameterTextField
                                                : TAVIControl::RightIliacArteryMinDiameterTextField)
                                        : TAVIFindingTable::valueFields(kind).first().control;
        length(field, *smallest);
      }
      return true;
    }
    default:
      return false;
  }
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
  const TAVIFinding kind = findingOfButton(b);
  auto clearView = [this](TAVIImageView v) {
    if (TAVISRFindingImageView* view = imageView(v)) {
      view->setImage(QImage());
      view->setOrientationStrings(std::nullopt);
    }
  };
  auto firstItem = [this](TAVIControl c) {
    if (auto* popUp = qobject_cast<QComboBox*>(control(c))) popUp->setCurrentIndex(0);
  };
  if (b == TAVIButton::LeftIliacArtery || b == TAVIButton::RightIliacArtery) {
    // One side goes; the finding stays with the other side and the side's entries.
    const bool left = b == TAVIButton::LeftIliacArtery;
    const QString side = left ? QStringLiteral("left") : QStringLiteral("right");
    if (auto& iliac = finding(TAVIFinding::IliacArteries)) {
      iliac->resetImageWithName(QStringLiteral("image-") + side);
      iliac->resetParameterWithName(QStringLiteral("min-diameter-") + side);
    }
    clearView(left ? TAVIImageView::LeftIliacArtery : TAVIImageView::RightIliacArtery);
    setControlText(left ? TAVIControl::LeftIliacArteryMaxAngleTextField
                        : TAVIControl::RightIliacArteryMaxAngleTextField,
                   QString());
    setControlText(left ? TAVIControl::LeftIliacArteryMinDiameterTextField
                        : TAVIControl::RightIliacArteryMinDiameterTextField,
                   QString());
    firstItem(left ? TAVIControl::LeftIliacArteryTortuosityScorePopUpButton
                   : TAVIControl::RightIliacArteryTortuosityScorePopUpButton);
    return;
  }
  if (kind == TAVIFinding::Tortuosity) {
    // The picture goes; the comment, which the page still shows, stays in the finding, so the
    // report and the saved state keep reading the same comment. The view has no letters.
    auto& tortuosity = finding(kind);
    if (tortuosity) {
      tortuosity->resetImageWithName(TAVISRFinding::defaultImageName());
      if (tortuosity->textWithName(QStringLiteral("comment")).value_or(QString()).isEmpty())
        tortuosity.reset();
    }
    clearView(TAVIImageView::Tortuosity);
    return;
  }
  finding(kind).reset();
  for (const TAVIFindingPicture& p : TAVIFindingTable::pictures(kind)) clearView(p.view);
  for (const TAVIValueField& field : TAVIFindingTable::valueFields(kind))
    setControlText(field.control, QString());
  if (kind == TAVIFinding::AorticValve) {
    firstItem(TAVIControl::AorticValveCalcificationsPopUpButton);
    firstItem(TAVIControl::AorticValveNumberOfCuspsPopUpButton);
  }
}

void TAVISRWindowController::setIliacArteryTortuosityScore(QObject* sender) {
  auto& iliac = finding(TAVIFinding::IliacArteries);
  if (!iliac) iliac.emplace();
  if (sender == control(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton))
    iliac->setParameterObject(controlText(TAVIControl::LeftIliacArteryTortuosityScorePopUpButton),
                              QStringLiteral("score-left"));
  else if (sender == control(TAVIControl::RightIliacArteryTortuosityScorePopUpButton))
    iliac->setParameterObject(controlText(TAVIControl::RightIliacArteryTortuosityScorePopUpButton),
                              QStringLiteral("score-right"));
}

void TAVISRWindowController::setIliacArteryMaxAngle(QObject* sender) {
  auto& iliac = finding(TAVIFinding::IliacArteries);
  if (!iliac) iliac.emplace();
  if (sender == control(TAVIControl::LeftIliacArteryMaxAngleTextField))
    iliac->setParameterObject(controlText(TAVIControl::LeftIliacArteryMaxAngleTextField),
                              QStringLiteral("angle-left"));
  else if (sender == control(TAVIControl::RightIliacArteryMaxAngleTextField))
    iliac->setParameterObject(controlText(TAVIControl::RightIliacArteryMaxAngleTextField),
                              QStringLiteral("angle-right"));
}

void TAVISRWindowController::setTortuosityComment(QObject* sender) {
  if (!sender || sender != control(TAVIControl::TortuosityCommentTextView)) return;
  auto& tortuosity = finding(TAVIFinding::Tortuosity);
  if (!tortuosity) tortuosity.emplace();
  tortuosity->setParameterObject(controlText(TAVIControl::TortuosityCommentTextView),
                                 QStringLiteral("comment"));
  updateFindingViewsPopUpButton();
}

void TAVISRWindowController::openUserManual() {
  n2::userInteraction().openUrl(TAVIStructuredReport::makerWebSite() +
                                QString::fromLatin1(kUserManualPath));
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
  read->state = TAVISavedState::restore(dictionary, metaObject()->className());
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
  auto has = [this](TAVIFinding f) { return finding(f).has_value(); };
  auto number = [this](TAVIFinding f, const char* name) -> std::optional<float> {
    const auto& found = finding(f);
    return found ? found->numberWithName(QString::fromLatin1(name)) : std::nullopt;
  };
  auto cropped = [this](TAVIImageView v) {
    const TAVISRFindingImageView* view = imageView(v);
    return view ? view->croppedImage() : QImage();
  };
  auto letters = [this](TAVIImageView v) {
    const TAVISRFindingImageView* view = imageView(v);
    return view && view->orientationStrings() ? *view->orientationStrings() : QStringList();
  };
  auto text = [this](TAVIControl c) { return std::optional<QString>(controlText(c)); };
  using F = TAVIFinding;
  using V = TAVIImageView;
  using C = TAVIControl;

  r.setDisplayAscendingAorta(has(F::AscendingAorta));
  r.setAscendingAortaImage(cropped(V::AscendingAorta));
  r.setAscendingAortaImageOrientation(letters(V::AscendingAorta));
  r.setAscendingAortaDiameter(number(F::AscendingAorta, "parameter"));

  r.setDisplaySinoTubularJunction(has(F::SinoTubularJunction));
  r.setSinoTubularJunctionImage(cropped(V::SinoTubularJunction));
  r.setSinoTubularJunctionImageOrientation(letters(V::SinoTubularJunction));
  r.setSinoTubularJunctionDiameter(number(F::SinoTubularJunction, "parameter"));

  r.setDisplaySinusOfValsalva(has(F::SinusOfValsalva));
  r.setSinusOfValsalvaImage(cropped(V::SinusOfValsalva));
  r.setSinusOfValsalvaImageOrientation(letters(V::SinusOfValsalva));
  r.setSinusOfValsalvaDiameter1(number(F::SinusOfValsalva, "diameter1"));
  r.setSinusOfValsalvaDiameter2(number(F::SinusOfValsalva, "diameter2"));
  r.setSinusOfValsalvaDiameter3(number(F::SinusOfValsalva, "diameter3"));

  r.setDisplayAorticValveAnnulus(has(F::AorticValveAnnulus));
  r.setAorticValveAnnulusImage(cropped(V::AorticValveAnnulus));
  r.setAorticValveAnnulusImageOrientation(letters(V::AorticValveAnnulus));
  r.setAorticValveAnnulusWidth(number(F::AorticValveAnnulus, "width"));
  r.setAorticValveAnnulusHeight(number(F::AorticValveAnnulus, "height"));
  r.setAorticValveAnnulusArea(number(F::AorticValveAnnulus, "area"));

  r.setDisplayAorticValve(has(F::AorticValve));
  r.setAorticValveImage(cropped(V::AorticValve));
  r.setAorticValveImageOrientation(letters(V::AorticValve));
  // The calcification score and the cusps in the report language, whatever the window's.
  if (auto* calcifications =
          qobject_cast<QComboBox*>(control(C::AorticValveCalcificationsPopUpButton));
      calcifications && calcifications->currentIndex() >= 0)
    r.setAorticValveCalcificationsScore(
        localizedCalcificationsScore(controlText(C::AorticValveCalcificationsPopUpButton)));
  else
    r.setAorticValveCalcificationsScore(std::nullopt);
  r.setAorticValveNumberOfCusps(
      localizedNumberOfCusps(controlText(C::AorticValveNumberOfCuspsPopUpButton)));

  r.setDisplayLeftMainOstium(has(F::LeftMainOstium));
  r.setLeftMainOstiumImage(cropped(V::LeftMainOstium));
  r.setLeftMainOstiumImageOrientation(letters(V::LeftMainOstium));
  r.setLeftMainOstiumDistance(number(F::LeftMainOstium, "parameter"));

  r.setDisplayRightCoronaryOstium(has(F::RightCoronaryOstium));
  r.setRightCoronaryOstiumImage(cropped(V::RightCoronaryOstium));
  r.setRightCoronaryOstiumImageOrientation(letters(V::RightCoronaryOstium));
  r.setRightCoronaryOstiumDistance(number(F::RightCoronaryOstium, "parameter"));

  r.setDisplayThoracicAorta(has(F::ThoracicAorta));
  r.setThoracicAortaImage(cropped(V::ThoracicAorta));
  r.setThoracicAortaImageOrientation(letters(V::ThoracicAorta));
  r.setThoracicAortaMinDiameter(number(F::ThoracicAorta, "min-diameter"));
  r.setThoracicAortaComment(text(C::ThoracicAortaTextView));

  r.setDisplayAbdominalAorta(has(F::AbdominalAorta));
  r.setAbdominalAortaImage(cropped(V::AbdominalAorta));
  r.setAbdominalAortaImageOrientation(letters(V::AbdominalAorta));
  r.setAbdominalAortaMinDiameter(number(F::AbdominalAorta, "min-diameter"));
  r.setAbdominalAortaComment(text(C::AbdominalAortaTextView));

  const auto& iliac = finding(F::IliacArteries);
  r.setDisplayLeftIliacArtery(iliac && iliac->hasImage(QStringLiteral("image-left")));
  r.setDisplayRightIliacArtery(iliac && iliac->hasImage(QStringLiteral("image-right")));
  r.setLeftIliacArteryImage(cropped(V::LeftIliacArtery));
  r.setRightIliacArteryImage(cropped(V::RightIliacArtery));
  r.setLeftIliacArteryImageOrientation(letters(V::LeftIliacArtery));
  r.setRightIliacArteryImageOrientation(letters(V::RightIliacArtery));
  r.setLeftIliacArteryMinDiameter(number(F::IliacArteries, "min-diameter-left"));
  r.setRightIliacArteryMinDiameter(number(F::IliacArteries, "min-diameter-right"));
  r.setLeftIliacArteryTortuosityScore(
      localizedTortuosityScore(controlText(C::LeftIliacArteryTortuosityScorePopUpButton)));
  r.setRightIliacArteryTortuosityScore(
      localizedTortuosityScore(controlText(C::RightIliacArteryTortuosityScorePopUpButton)));
  r.setLeftIliacArteryMaxAngle(text(C::LeftIliacArteryMaxAngleTextField));
  r.setRightIliacArteryMaxAngle(text(C::RightIliacArteryMaxAngleTextField));

  // The tortuosity section has no display flag: the report leaves it out when it has neither
  // picture nor comment, so it gets the view's picture only when one was captured (never the
  // view's white stand-in).
  const auto& tortuosity = finding(F::Tortuosity);
  r.setTortuosityImage(tortuosity && tortuosity->hasImage(TAVISRFinding::defaultImageName())
                           ? cropped(V::Tortuosity)
                           : QImage());
  r.setTortuosityComment(text(C::TortuosityCommentTextView));

  r.setDisplayOptimalProjectionAngle(has(F::OptimalProjectionAngle));
  r.setOptimalProjectionAngleSI(number(F::OptimalProjectionAngle, "angle-si"));
  r.setOptimalProjectionAngleLR(number(F::OptimalProjectionAngle, "angle-lr"));
  r.setOptimalProjectionAngleRoll(number(F::OptimalProjectionAngle, "angle-roll"));

  QTextEdit* conclusion = conclusionTextView();
  r.setConclusion(conclusion ? std::optional<QString>(conclusion->toPlainText()) : std::nullopt);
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
