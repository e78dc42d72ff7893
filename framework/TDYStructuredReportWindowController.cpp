#include "TDYStructuredReportWindowController.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <utility>

#include "DiagramWindowWiring.h"
#include "EditsInProgress.h"
#include "ReportExporter.h"
#include "ReportLanguageMenu.h"
#include "ReportStateStore.h"
#include "TDYStructuredReport.h"
#include "TDYStructuredReportDiagramView.h"
#include "WindowOutputs.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/StringEscaping.h"
#include "foundation/StringExtensions.h"
#include "foundation/UserDefaults.h"
#include "host/CorviaPlugin.h"
#include "host/DicomImage.h"
#include "host/DicomStudy.h"
#include "host/NotificationCenter.h"
#include "host/SavedStateOrder.h"
#include "host/ViewerController.h"
#include "kit/Format.h"
#include "kit/SavedStatesAlert.h"
#include "kit/Strings.h"
#include "kit/WindowFrames.h"
#include "ui_TDYStructuredReportWindowController.h"

#ifndef CORVIA_FW_PREFIX
#define CORVIA_FW_PREFIX "TDY"
#endif

namespace CORVIA_FW_NS {

namespace {

const QString& kLanguageDefault = kit::kReportLanguageKey;
const QString kROIPreferMM = QStringLiteral("ROIPreferMM");
// The window's dynamic property that leads back to its controller.
const char kControllerProperty[] = "corviaReportWindowController";

n2::UserDefaults& defaults() {
  return n2::UserDefaults::standard();
}

bool isDeleteCharacter(char16_t c) {
  return c == 0xF728 || c == 0x007F || c == 0x0008 || c == 0xF73E;
}

// The report window's contents. The window asks for their size and, as its least size, their
// own least size no larger than the room the screen leaves them (setRoom): on a smaller screen
// they scroll inside a window that fits, rather than the window running off the screen. With
// room enough the contents take the whole area, as they took the window, and no scroll bar shows.
// The area sizes the contents itself: a resizable QScrollArea would keep them at the height their
// wrapped texts prefer for that width and scroll, where the window squeezed those texts to the
// room it had.
//
// Before anything scrolls, the contents adapt: a widget the interface file gives a
// "compactMinimumSize" (a table, a diagram, a text field) gives up as much of its usual least size
// as the contents are larger than the room, in that dimension, down to that size. With room
// enough every widget keeps its usual least size, so the window looks as it always did.
class ContentScrollArea : public QScrollArea {
 public:
  explicit ContentScrollArea(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("reportContentScrollArea"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    // Tab goes from field to field (the area brings each into view), never to the area itself.
    setFocusPolicy(Qt::NoFocus);
  }
  void setContents(QWidget* contents) {
    setWidget(contents);
    for (QWidget* part : contents->findChildren<QWidget*>()) {
      const QVariant compact = part->property(kCompactMinimumSize);
      if (compact.canConvert<QSize>())
        m_squeezable.append({part, part->minimumSize(), compact.toSize()});
    }
    // Contents whose least size changes (other texts) change the window's, as they did as its
    // central widget.
    contents->installEventFilter(this);
    fitContents();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
      // Contents that grew or shrank (other texts) squeeze as the room asks again; not after the
      // squeeze's own changes, which leave the least size it found.
      if (m_room.isValid() && contentsLeast() != m_squeezedLeast) squeeze();
      updateGeometry();
      fitContents();
    }
    return QScrollArea::eventFilter(watched, event);
  }
  // The largest least size the contents may ask for; an invalid size: no bound.
  void setRoom(const QSize& room) {
    if (room == m_room) return;
    m_room = room;
    squeeze();
    updateGeometry();
  }
  QSize contentsLeast() const {
    const QWidget* contents = widget();
    return contents ? contents->minimumSizeHint().expandedTo(contents->minimumSize()) : QSize();
  }
  QSize sizeHint() const override {
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
  }
  QSize minimumSizeHint() const override {
    if (!widget()) return QScrollArea::minimumSizeHint();
    const QSize least = contentsLeast();
    return m_room.isValid() ? least.boundedTo(m_room.expandedTo(QSize(1, 1))) : least;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    fitContents();
  }

 private:
  // The contents take the area's whole inside, or their least size where that is larger; a
  // scroll bar shows only in that case, and takes its room from the other dimension.
  void fitContents() {
    QWidget* contents = widget();
    if (!contents) return;
    const QSize least = contentsLeast().boundedTo(contents->maximumSize());
    QSize room = maximumViewportSize();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    bool across = least.width() > room.width();
    bool down = least.height() > room.height();
    if (across && !down) down = least.height() > room.height() - barHeight;
    if (down && !across) across = least.width() > room.width() - barWidth;
    if (across) room.rheight() -= barHeight;
    if (down) room.rwidth() -= barWidth;
    const QSize size = room.expandedTo(least).boundedTo(contents->maximumSize());
    if (contents->size() != size) contents->resize(size);
  }

  // The squeezable widgets at their usual least sizes, then, where the contents are larger than
  // the room, each as much lower or narrower as they are larger, no less than its compact size.
  void squeeze() {
    QWidget* contents = widget();
    if (!contents || m_squeezable.isEmpty()) return;
    for (const Squeezable& part : m_squeezable)
      if (part.widget) part.widget->setMinimumSize(part.usual);
    if (m_room.isValid()) {
      invalidateLayouts(contents);
      const QSize over = contentsLeast() - m_room;
      for (const Squeezable& part : m_squeezable) {
        if (!part.widget) continue;
        QSize least = part.usual;
        if (over.width() > 0)
          least.setWidth(std::max(part.compact.width(), part.usual.width() - over.width()));
        if (over.height() > 0)
          least.setHeight(std::max(part.compact.height(), part.usual.height() - over.height()));
        part.widget->setMinimumSize(least);
      }
    }
    invalidateLayouts(contents);
    m_squeezedLeast = contentsLeast();
  }
  // The least sizes the layouts keep are measured again: a widget's new least size reaches only
  // the layout holding it until the next layout pass.
  static void invalidateLayouts(QWidget* contents) {
    for (QLayout* layout : contents->findChildren<QLayout*>()) layout->invalidate();
  }

  struct Squeezable {
    QPointer<QWidget> widget;
    QSize usual;
    QSize compact;
  };
  static constexpr char kCompactMinimumSize[] = "compactMinimumSize";
  QList<Squeezable> m_squeezable;
  QSize m_squeezedLeast;
  QSize m_room;
};

}  // namespace

TDYStructuredReportWindowController::TDYStructuredReportWindowController(
    const QString& windowNibName)
    : m_windowNibName(windowNibName), m_outputs(std::make_unique<WindowOutputs>(*this)) {
  NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(CorviaCloseViewerNotification), this,
      [this](const Notification&) { viewerWillClose(); });
  NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(CorviaWillTerminateNotification), this,
      [this](const Notification&) { storeStateBeforeTheEnd(); });
  connect(&defaults(), &n2::UserDefaults::valueChanged, this, [this](const QString& key) {
    if (key == kROIPreferMM) {
      close();
      return;
    }
    updateDefaultReportButtonName();
  });
}

TDYStructuredReportWindowController::~TDYStructuredReportWindowController() {
  // The bundle it was set for: a subclass's bundle() cannot be asked any more here.
  if (m_languageBundle) kit::clearOpenReportLanguage(*m_languageBundle, this);
  if (m_window) {
    m_window->removeEventFilter(this);
    m_window->setProperty(kControllerProperty, QVariant());
    m_window->deleteLater();
  }
}

// ---------------------------------------------------------------------------------------------
// Properties

ViewerController* TDYStructuredReportWindowController::viewerController() const {
  return m_viewerController;
}

void TDYStructuredReportWindowController::setViewerController(ViewerController* viewer) {
  m_viewerController = viewer;
}

QAction* TDYStructuredReportWindowController::defaultReportToolbarItem() const {
  return m_defaultReportToolbarItem;
}

void TDYStructuredReportWindowController::setDefaultReportToolbarItem(QAction* item) {
  m_defaultReportToolbarItem = item;
}

QTextEdit* TDYStructuredReportWindowController::conclusionTextView() const {
  return m_conclusionTextView;
}

void TDYStructuredReportWindowController::setConclusionTextView(QTextEdit* view) {
  m_conclusionTextView = view;
}

QMenu* TDYStructuredReportWindowController::reportLanguagePopUpButton() const {
  return m_reportLanguagePopUpButton;
}

void TDYStructuredReportWindowController::setReportLanguagePopUpButton(QMenu* menu) {
  m_reportLanguagePopUpButton = menu;
}

// ---------------------------------------------------------------------------------------------
// Window and lifecycle

QMainWindow* TDYStructuredReportWindowController::window() {
  if (!m_window) loadWindow();
  return m_window;
}

void TDYStructuredReportWindowController::loadWindow() {
  m_window = new QMainWindow();
  m_window->setAttribute(Qt::WA_DeleteOnClose, false);
  m_window->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
  // The report is written in the language chosen last, and keeps it (lists, inserted texts,
  // report) until the user switches it in this window: a switch in another plug-in's window
  // changes what the next report opens in, not this one.
  m_languageBundle = bundle();
  const QString language = kit::chosenReportLanguage(*m_languageBundle);
  kit::setOpenReportLanguage(*m_languageBundle, language, this);
  if (TDYStructuredReport* r = report()) r->setLanguage(language);
  setupInterface(m_window);
  wrapContentsToFitScreen();
  findOutlets();
  wireActions();
  for (QComboBox* popUp : m_window->findChildren<QComboBox*>()) fitPopUpListToItems(popUp);
  // Tab moves on to the next field: a tab typed into the conclusion would be saved and printed.
  if (m_conclusionTextView) m_conclusionTextView->setTabChangesFocus(true);
  // No longer than a saved state reads back whole.
  boundFreeText(*this, m_conclusionTextView);
  m_window->installEventFilter(this);
  // What is typed, taken before the window goes or writes, and the tables' Tab.
  m_edits = new EditsInProgress(m_window);
  connect(m_window, &QObject::destroyed, this, [this] {
    m_window = nullptr;
    if (!m_closing) {
      m_closing = true;
      deleteLater();
    }
  });
  for (auto* view : m_window->findChildren<TDYStructuredReportDiagramView*>())
    view->awakeFromNib(this);
  awakeFromNib();
  m_representationAfterLoading = dictionaryRepresentation();
  m_stateChosen = true;
}

void TDYStructuredReportWindowController::setupInterface(QMainWindow* window) {
  Ui::TDYStructuredReportWindowController ui;
  ui.setupUi(window);
}

void TDYStructuredReportWindowController::findOutlets() {
  if (!m_conclusionTextView)
    m_conclusionTextView = m_window->findChild<QTextEdit*>(QStringLiteral("conclusionTextView"));
  if (!m_defaultReportToolbarItem)
    m_defaultReportToolbarItem =
        m_window->findChild<QAction*>(QStringLiteral("defaultReportToolbarItem"));
  if (!m_reportLanguagePopUpButton)
    m_reportLanguagePopUpButton =
        m_window->findChild<QMenu*>(QStringLiteral("reportLanguagePopUpButton"));
  // Interface texts come from the plug-in's own string tables.
  for (QAction* action : m_window->findChildren<QAction*>()) {
    if (!action->text().isEmpty() && !action->isSeparator())
      action->setText(localizedString(action->text()));
  }
  for (QMenu* menu : m_window->findChildren<QMenu*>())
    menu->setTitle(localizedString(menu->title()));
}

void TDYStructuredReportWindowController::wireActions() {
  using Slot = void (TDYStructuredReportWindowController::*)();
  const std::pair<const char*, Slot> table[] = {
      {"defaultReportToolbarItem", &TDYStructuredReportWindowController::createDefaultTypeReport},
      {"actionCreatePDFReport", &TDYStructuredReportWindowController::createPDFReport},
      {"actionCreateDICOMPDFReport", &TDYStructuredReportWindowController::createDICOMPDFReport},
      {"actionShowReportTemplate", &TDYStructuredReportWindowController::showReportTemplate},
      {"actionSaveDefaultConclusion", &TDYStructuredReportWindowController::saveDefaultConclusion},
      {"actionStartDictation", &TDYStructuredReportWindowController::startDictationInConclusion},
      {"actionReset", &TDYStructuredReportWindowController::resetAction},
      {"actionExportAsPDF", &TDYStructuredReportWindowController::exportAsPDF},
      {"actionExportAsTIFF", &TDYStructuredReportWindowController::exportAsTIFF},
      {"actionExportAsJPEG", &TDYStructuredReportWindowController::exportAsJPEG},
      {"actionExportAsPNG", &TDYStructuredReportWindowController::exportAsPNG},
      {"actionExportAsDICOM", &TDYStructuredReportWindowController::exportAsDICOM},
      {"actionExportAsCSV", &TDYStructuredReportWindowController::exportAsCSV},
      {"actionAddDiagramToDatabase", &TDYStructuredReportWindowController::addDiagramToDatabase},
      {"actionCopyToClipboard", &TDYStructuredReportWindowController::copyToClipboard},
      {"actionSetDefaultReportLanguage",
       &TDYStructuredReportWindowController::setDefaultReportLanguage},
  };
  for (const auto& [name, slot] : table) {
    for (QAction* action : m_window->findChildren<QAction*>(QString::fromLatin1(name)))
      connect(action, &QAction::triggered, this, [this, slot = slot] {
        // A report, export or reset starts from what the user typed last, also when the
        // editor is still open (a tool button takes no focus); a refusal stops it, told.
        if (takeEditsInProgress()) (this->*slot)();
      });
  }
  if (QAction* dictation = m_window->findChild<QAction*>(QStringLiteral("actionStartDictation")))
    dictation->setVisible(useDictation());
  if (m_reportLanguagePopUpButton)
    connect(m_reportLanguagePopUpButton, &QMenu::aboutToShow, this,
            &TDYStructuredReportWindowController::updateReportLanguagePopUpButton);
}

void TDYStructuredReportWindowController::showWindow() {
  QMainWindow* w = window();
  // Closed while it was loading (a quit while an alert about its saved state was up): it goes.
  if (m_closing) return;
  const bool first = !m_placed;
  if (first) {
    // Never shown larger than the screen, not even for a moment; the frame's borders are
    // known only once it is shown.
    if (const QScreen* screen = screenForWindow()) {
      const QSize available = screen->availableGeometry().size();
      fitContentsToRoom(available);
      w->resize(w->size().boundedTo(available).expandedTo(w->minimumSizeHint()));
    }
  }
  w->show();
  if (first) {
    // A window manager frames the window some time after it is shown (and may frame it anew):
    // its native window tells when (moves, exposures), and the window is placed again with
    // the borders it has then.
    if (QWindow* handle = w->windowHandle()) handle->installEventFilter(this);
    placeWindowOnScreen();
  }
  w->raise();
  w->activateWindow();
}

QMargins TDYStructuredReportWindowController::windowFrameMargins() const {
  if (!m_window || !m_window->isVisible()) return {};
  const QRect frame = m_window->frameGeometry();
  const QRect inside = m_window->geometry();
  return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
          frame.bottom() - inside.bottom()};
}

void TDYStructuredReportWindowController::placeAgainWhenFramed(bool resizedByProgram) {
  if (resizedByProgram) m_resizedByProgram = true;
  if (!m_placed || m_placementPending || !m_window || !m_window->isVisible()) return;
  if (!m_resizedByProgram && windowFrameMargins() == m_placedFrameMargins) return;
  // Queued: never in the middle of the window system's own move or resize.
  m_placementPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_placementPending = false;
        const bool resized = std::exchange(m_resizedByProgram, false);
        if (!m_window || !m_window->isVisible() || m_closing) return;
        if (windowFrameMargins() != m_placedFrameMargins)
          placeWindowOnScreen();
        else if (resized)
          keepWindowInsideScreen(false);
      },
      Qt::QueuedConnection);
}

QScreen* TDYStructuredReportWindowController::screenForWindow() const {
  if (m_window && m_window->isVisible()) {
    if (QScreen* s = QGuiApplication::screenAt(m_window->frameGeometry().center())) return s;
    if (m_window->screen()) return m_window->screen();
  }
  // Before it is shown: the screen of the viewer it was launched from.
  if (m_viewerController && m_viewerController->isVisible()) {
    if (QScreen* s = QGuiApplication::screenAt(m_viewerController->frameGeometry().center()))
      return s;
  }
  return QGuiApplication::primaryScreen();
}

void TDYStructuredReportWindowController::placeWindowOnScreen() {
  QMainWindow* w = m_window;
  if (!w) return;
  m_placed = true;
  m_placedFrameMargins = windowFrameMargins();
  bool restored = false;
  const QString key = windowFrameAutosaveName();
  if (!key.isEmpty()) {
    const QString kept = defaults().stringForKey(key);
    if (!kept.isEmpty()) {
      // After the window is shown: restored before, a frame is taken for the window's inside
      // and the window moves down by its title bar at every opening. Restored again once the
      // window is framed, so that the kept frame is what the window takes.
      restored = w->restoreGeometry(QByteArray::fromBase64(kept.toLatin1()));
      if (restored)
        adjustRestoredWindowFrame();
      else if (!m_keptFrameRefused)
        N2LogError(QStringLiteral("%1: the kept frame \"%2\" is not usable; the window is "
                                  "placed anew")
                       .arg(methodName("showWindow"), key));
      m_keptFrameRefused = !restored;
    }
  }
  keepWindowInsideScreen(!restored && opensBesideViewer());
}

void TDYStructuredReportWindowController::keepWindowInsideScreen(bool besideViewer) {
  QMainWindow* w = m_window;
  const QScreen* screen = w ? screenForWindow() : nullptr;
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QRect frame = w->frameGeometry();
  const QSize borders = frame.size() - w->geometry().size();
  fitContentsToRoom(available.size() - borders);
  const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint()) + borders;
  QRect placed = kit::frameInside(frame, available, least);
  if (besideViewer && m_viewerController && m_viewerController->isVisible())
    placed = kit::frameInside(
        kit::frameBeside(placed.size(), m_viewerController->frameGeometry(), available), available,
        least);
  if (placed.size() != frame.size()) w->resize(placed.size() - borders);
  if (placed.topLeft() != frame.topLeft()) w->move(placed.topLeft());
}

void TDYStructuredReportWindowController::wrapContentsToFitScreen() {
  QWidget* contents = m_window->centralWidget();
  if (!contents) return;
  m_contentView = contents;
  auto* area = new ContentScrollArea(m_window);
  m_window->takeCentralWidget();
  area->setContents(contents);
  m_window->setCentralWidget(area);
  m_contentScrollArea = area;
}

void TDYStructuredReportWindowController::fitContentsToRoom(const QSize& windowRoom) {
  auto* area = static_cast<ContentScrollArea*>(m_contentScrollArea.data());
  QMainWindow* w = m_window;
  if (!area || !w) return;
  // What the window needs besides its contents (menu, tool and status bars), from the least
  // sizes the window and the area ask for with the contents unbounded.
  area->setRoom(QSize());
  if (w->layout()) w->layout()->invalidate();
  const QSize besides = (w->minimumSizeHint() - area->minimumSizeHint()).expandedTo(QSize(0, 0));
  area->setRoom(windowRoom - besides);
  // The window takes its new least size now, not at the next layout pass: it is placed at once.
  if (QLayout* layout = w->layout()) {
    layout->invalidate();
    layout->activate();
  }
}

void TDYStructuredReportWindowController::close() {
  if (m_window && !m_closing) m_window->close();
}

TDYStructuredReportWindowController* TDYStructuredReportWindowController::controllerOfWindow(
    QWidget* window) {
  if (!window) return nullptr;
  // qobject_cast compares meta-objects, and every plug-in has its own: a window of another
  // plug-in never matches, even when its framework classes have the same names.
  auto* controller = qobject_cast<TDYStructuredReportWindowController*>(
      window->property(kControllerProperty).value<QObject*>());
  if (!controller || controller->m_closing || controller->m_window != window) return nullptr;
  return controller;
}

bool TDYStructuredReportWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (m_window && (watched == m_window || watched == m_window->windowHandle())) {
    switch (event->type()) {
      case QEvent::Resize:
        // A size the program sets once the window is shown (a page of another size, a plug-in's
        // own resize) is kept inside the screen as the first one was; the window system's
        // resizes (the user's, the frame's arrival) come spontaneous.
        placeAgainWhenFramed(watched == m_window && !event->spontaneous() && m_window->isVisible());
        break;
      case QEvent::Move:
      case QEvent::Expose:
        placeAgainWhenFramed(false);
        break;
      default:
        break;
    }
  }
  if (watched == m_window) {
    if (event->type() == QEvent::Close && !m_closing) {
      // What is typed is taken first, then the state is saved: a refusal (now, or one told while
      // the user was at another window and not seen since) keeps the window open and in front,
      // as a save that fails does, the user told. A window closed while it loads (a quit while the
      // user is asked which saved state to show) has no state the user chose or edited: it writes
      // nothing.
      if (!m_stateChosen) {
        N2LogError(QStringLiteral("%1: closed before its saved state was chosen; not saved")
                       .arg(methodName("windowWillClose:")));
      } else if ((m_edits && !m_edits->mayGo()) || !saveStateIfChanged()) {
        event->ignore();
        return true;
      }
      m_closing = true;
      windowWillClose();
    } else if (event->type() == QEvent::KeyPress) {
      // Only keys that no view of the window took reach the window itself.
      auto* key = static_cast<QKeyEvent*>(event);
      if (isDeleteKeyEvent(*key)) {
        keyDown(key);
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

void TDYStructuredReportWindowController::awakeFromNib() {
  m_study = m_viewerController ? m_viewerController->currentStudy() : nullptr;
  // The title names the patient and the study date: a report is never taken for another's.
  if (m_study && m_window) {
    QStringList parts{m_window->windowTitle()};
    if (!m_study->name().isEmpty()) parts << n2::string::isolatedForDisplay(m_study->name());
    if (m_study->date().isValid())
      parts << QLocale().toString(m_study->date().date(), QLocale::ShortFormat);
    parts.removeAll(QString());
    m_window->setWindowTitle(n2::string::plainWindowTitle(parts.join(QStringLiteral(" \u2013 "))));
  }
  loadSavedState();
  updateDefaultReportButtonName();
}

void TDYStructuredReportWindowController::loadSavedState() {
  bool loaded = false;
  if (m_study) {
    // Tidy first (its own step: the query below writes nothing), then read the latest state
    // that reads and validates: a damaged or refused one never hides an older good one.
    mergeSavedRepresentationsInStudy(m_study);
    const QList<DicomImage*> candidates = stateStore().candidates(m_study);
    SavedStatesFound found;
    qsizetype next = 0;
    std::optional<QVariantMap> state;
    for (; next < candidates.size() && !state; ++next) {
      QString why;
      state = readSavedState(candidates[next], &why);
      if (state)
        found.shown = candidates[next];
      else if (!why.isEmpty())
        found.refused << kit::savedStateNotReadLine(bundle(), savedStateLabel(candidates[next]),
                                                    why);
    }
    if (state) {
      m_restoredPartly = false;
      m_notRead.clear();
      m_previous = *state;
      loadFromDictionary(*state);
      loaded = true;
      // Two states of one moment and number: the one shown is the same at every opening, and
      // the user is told that another one stands beside it.
      if (next < candidates.size() && ReportStateStore::tie(found.shown, candidates[next])) {
        found.tiedWith = candidates[next];
        N2LogError(QStringLiteral("%1: saved states %2 and %3 bear the same date and instance "
                                  "number; %2 is shown")
                       .arg(methodName("awakeFromNib"), found.shown->completePathResolved(),
                            found.tiedWith->completePathResolved()));
      }
    }
    // A few states are looked at for each offer, newest first, each read once.
    constexpr int kStatesLooked = 10;
    // Read in part: an older state that reads whole may be opened instead.
    if (m_restoredPartly)
      found.older = findWholeState(candidates, next, kStatesLooked, false, &found.passedOver);
    // States dated later than now come after all others (another workstation's clock may be
    // ahead), yet one may hold newer work: it is told, and may be opened.
    if (found.shown &&
        !ReportStateStore::isDatedAfter(found.shown, QDateTime::currentMSecsSinceEpoch())) {
      found.later = findWholeState(candidates, next, kStatesLooked, true, &found.laterPassedOver);
      if (found.later.image)
        N2LogError(QStringLiteral("%1: saved state %2 is dated %3, later than now; the older "
                                  "one of %4 is shown")
                       .arg(methodName("awakeFromNib"), found.later.image->completePathResolved(),
                            found.later.image->date().toString(Qt::ISODateWithMs),
                            found.shown->date().toString(Qt::ISODateWithMs)));
    }
    found.uncertain = uncertainStates(candidates);
    const bool tell = !found.refused.isEmpty() || m_restoredPartly ||
                      !found.laterPassedOver.isEmpty() || found.later.image || found.tiedWith ||
                      !found.uncertain.isEmpty();
    const SavedStateChoice choice = tell ? tellAboutSavedStates(found) : SavedStateChoice::Shown;
    if (choice != SavedStateChoice::Shown) {
      // The user opens another state: the window is emptied of the one shown first.
      OfferedState& taken = choice == SavedStateChoice::Older ? found.older : found.later;
      reset();
      m_restoredPartly = false;
      m_notRead.clear();
      m_previous = taken.dictionary;
      loadRestoredRepresentation(std::move(taken.restored));
    }
    // Nothing read: the refused state is kept as it is unless the user changes something.
    if (!loaded && !found.refused.isEmpty()) m_savedStateRejected = true;
  }
  // What was read of the last state read belongs to that state only.
  m_savedStateReading = {};
  if (!loaded) loadDefaultConclusion();
  translateForeignPerformingPhysicianHeadings();
}

TDYStructuredReportWindowController::OfferedState
TDYStructuredReportWindowController::findWholeState(const QList<DicomImage*>& candidates,
                                                    qsizetype next, int limit, bool laterThanNow,
                                                    QStringList* passedOver) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (int looked = 0; next < candidates.size() && looked < limit; ++next) {
    DicomImage* image = candidates[next];
    if (ReportStateStore::isDatedAfter(image, now) != laterThanNow) continue;
    ++looked;
    QString why;
    std::optional<QVariantMap> state = readSavedState(image, &why);
    if (!state) {
      if (!why.isEmpty())
        *passedOver << kit::savedStateNotReadLine(bundle(), savedStateLabel(image), why);
      continue;
    }
    std::unique_ptr<RestoredRepresentation> restored = restoreRepresentation(*state);
    if (!restored->notRead.isEmpty()) {
      *passedOver << kit::savedStateReadInPartLine(bundle(), savedStateLabel(image));
      continue;
    }
    return {image, std::move(*state), std::move(restored)};
  }
  return {};
}

std::optional<QVariantMap> TDYStructuredReportWindowController::readSavedState(DicomImage* image,
                                                                               QString* why) {
  m_savedStateReading = {};
  const QString where = methodName("awakeFromNib");
  const QString path = image->completePathResolved();
  auto reject = [&](const QString& reason) -> std::optional<QVariantMap> {
    *why = reason;
    N2LogError(QStringLiteral("%1: saved state %2 not loaded: %3").arg(where, path, reason));
    return std::nullopt;
  };
  if (!QFileInfo::exists(path)) {
    // A file gone from the database folder is no state of the study any more (not told).
    N2LogError(QStringLiteral("%1: saved state file missing: %2").arg(where, path));
    return std::nullopt;
  }
  const kit::Result<QVariant> value =
      stateStore().read(image, m_study, maximumSavedStateSize(), &m_savedStateReading);
  if (!value) return reject(value.why());
  if (value.value().typeId() != QMetaType::QVariantMap)
    return reject(QStringLiteral("not a dictionary"));
  QString invalid;
  if (!isValidRepresentation(value.value().toMap(), &invalid))
    return reject(invalid.isEmpty() ? QStringLiteral("values of unexpected type or range")
                                    : invalid);
  return value.value().toMap();
}

QString TDYStructuredReportWindowController::savedStateLabel(DicomImage* image) {
  return kit::savedStateLabel(image->date(), image->completePathResolved());
}

QStringList TDYStructuredReportWindowController::uncertainStates(
    const QList<DicomImage*>& candidates) {
  QStringList lines;
  constexpr int kListed = 10;
  int more = 0;
  for (DicomImage* image : candidates) {
    const SavedStateOrder::Uncertainty uncertainty = SavedStateOrder::uncertainty(image);
    if (uncertainty == SavedStateOrder::Uncertainty::None) continue;
    if (lines.size() == kListed) {
      ++more;
      continue;
    }
    const QString path = image->completePathResolved();
    if (uncertainty == SavedStateOrder::Uncertainty::UnreadableMoment) {
      const QString written = SavedStateOrder::declaredMoment(image);
      N2LogError(QStringLiteral("%1: saved state %2 gives a date and time that name no moment "
                                "(%3): its moment is unknown, it is ordered by its instance "
                                "number after the states whose moment is known")
                     .arg(methodName("awakeFromNib"), path, written));
      lines << kit::fillFormat(
          localizedString(QStringLiteral("Saved on %@: its date and time, %@, name no moment; it "
                                         "comes by its number after the states whose moment is "
                                         "known.")),
          {savedStateLabel(image), written});
    } else if (uncertainty == SavedStateOrder::Uncertainty::UnreadableOffset) {
      const QString offset = SavedStateOrder::declaredOffset(image);
      N2LogError(QStringLiteral("%1: saved state %2 gives an offset from UTC that is not one "
                                "(\"%3\"): its moment is unknown, it is ordered by its instance "
                                "number after the states whose moment is known")
                     .arg(methodName("awakeFromNib"), path, offset));
      lines << kit::fillFormat(
          localizedString(QStringLiteral("Saved on %@ (read as local time): its offset from "
                                         "UTC, \u201c%@\u201d, is not one; it comes by its "
                                         "number after the states whose moment is known.")),
          {savedStateLabel(image), offset});
    } else {
      N2LogError(QStringLiteral("%1: saved state %2 bears a local time the clocks went through "
                                "twice, without an offset from UTC: it is ordered by its instance "
                                "number among the states of that hour")
                     .arg(methodName("awakeFromNib"), path));
      lines << kit::fillFormat(
          localizedString(QStringLiteral("Saved on %@, in the hour the clocks went back, "
                                         "without an offset from UTC: it comes by its number "
                                         "among the states of that hour.")),
          {savedStateLabel(image)});
    }
  }
  if (more > 0)
    lines << kit::fillFormat(localizedString(QStringLiteral("\u2026 and %d more.")),
                             {QString::number(more)});
  return lines;
}

TDYStructuredReportWindowController::SavedStateChoice
TDYStructuredReportWindowController::tellAboutSavedStates(const SavedStatesFound& found) {
  const auto label = [](DicomImage* image) {
    return image ? std::optional<QString>(savedStateLabel(image)) : std::nullopt;
  };
  kit::SavedStatesFound told;
  told.refused = found.refused;
  told.shown = label(found.shown);
  told.shownReadInPart = m_restoredPartly;
  told.notRead = m_notRead;
  told.tiedWith = label(found.tiedWith);
  told.passedOver = found.passedOver;
  told.older = label(found.older.image);
  told.laterPassedOver = found.laterPassedOver;
  told.later = label(found.later.image);
  told.uncertain = found.uncertain;
  kit::SavedStatesQuestion question = kit::savedStatesQuestion(bundle(), told);
  question.alert.sheetParent = m_window && m_window->isVisible() ? m_window : nullptr;
  const int answer = n2::userInteraction().runAlert(question.alert);
  return answer >= 0 && answer < question.choices.size() ? question.choices[answer]
                                                         : SavedStateChoice::Shown;
}

void TDYStructuredReportWindowController::savedStateRestoredPartly(
    const QStringList& whatWasNotRead) {
  m_restoredPartly = true;
  m_notRead += whatWasNotRead;
}

namespace {

// What the base keeps of a state it has not shown: the dictionary itself.
class KeptDictionary : public TDYStructuredReportWindowController::RestoredRepresentation {
 public:
  explicit KeptDictionary(QVariantMap d) : dictionary(std::move(d)) {}
  QVariantMap dictionary;
};

}  // namespace

std::unique_ptr<TDYStructuredReportWindowController::RestoredRepresentation>
TDYStructuredReportWindowController::restoreRepresentation(const QVariantMap& dictionary) {
  return std::make_unique<KeptDictionary>(dictionary);
}

void TDYStructuredReportWindowController::loadRestoredRepresentation(
    std::unique_ptr<RestoredRepresentation> restored) {
  if (auto* kept = dynamic_cast<KeptDictionary*>(restored.get()))
    loadFromDictionary(kept->dictionary);
}

QString TDYStructuredReportWindowController::windowFrameAutosaveName() const {
  return QString();
}

bool TDYStructuredReportWindowController::opensBesideViewer() const {
  return false;
}

void TDYStructuredReportWindowController::adjustRestoredWindowFrame() {}

qint64 TDYStructuredReportWindowController::maximumSavedStateSize() const {
  return ReportStateStore::kDefaultMaximumBytes;
}

ReportStateStore TDYStructuredReportWindowController::stateStore() const {
  return ReportStateStore(DICOMSRSeriesID(), DICOMSRSeriesDescription());
}

DicomImage* TDYStructuredReportWindowController::latestSavedRepresentationInStudy(
    DicomStudy* study) const {
  return stateStore().latest(study);
}

void TDYStructuredReportWindowController::mergeSavedRepresentationsInStudy(DicomStudy* study) {
  stateStore().mergeSeries(study);
}

void TDYStructuredReportWindowController::windowWillClose() {
  const QString key = windowFrameAutosaveName();
  if (m_window && m_placed && !key.isEmpty())
    defaults().setValue(key, QString::fromLatin1(m_window->saveGeometry().toBase64()));
  if (m_window) {
    m_window->setMouseTracking(false);
    m_window->hide();
  }
  deleteLater();
}

bool TDYStructuredReportWindowController::takeEditsInProgress() {
  return !m_edits || m_edits->take();
}

bool TDYStructuredReportWindowController::saveStateIfChanged() {
  const kit::Result<> stored = storeStateIfChanged(methodName("windowWillClose:"));
  return stored || saveFailed(stored.why());
}

void TDYStructuredReportWindowController::storeStateBeforeTheEnd() {
  // Loading, or gone: there is no state the user chose or edited yet.
  if (!m_window || m_closing || !m_stateChosen) return;
  // A failure is logged; the window's close tries again and tells the user.
  static_cast<void>(storeStateIfChanged(methodName("storeStateBeforeTheEnd")));
}

kit::Result<> TDYStructuredReportWindowController::storeStateIfChanged(const QString& where) {
  using Stored = kit::Result<>;
  std::optional<QVariantMap> representation;
  try {
    representation = dictionaryRepresentation();
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, true, where.toUtf8().constData());
    return Stored::failure(QStringLiteral("the report's state could not be gathered: ") +
                           QString::fromLocal8Bit(e.what()));
  }
  if (!representation) return {};
  const QVariant current(*representation);
  if (m_representationAfterLoading &&
      n2::PropertyList::equal(current, QVariant(*m_representationAfterLoading))) {
    // No edit since the window opened: nothing to save. A state that could not be read, or not
    // all of it, stays as it is rather than hide behind a poorer one; a study without one gets
    // none merely for being looked at.
    if (m_savedStateRejected || m_restoredPartly)
      N2LogError(QStringLiteral("%1: unchanged since a saved state that was not fully restored; "
                                "not saved")
                     .arg(where));
    return {};
  }
  if (m_previous && n2::PropertyList::equal(current, *m_previous)) return {};
  if (!m_study) {
    N2LogError(QStringLiteral("%1: the viewer shows no study; the report's state is not saved")
                   .arg(where));
    return Stored::failure(QStringLiteral("the viewer shows no study"));
  }
  const kit::Result<> saved = stateStore().write(current, m_study);
  if (!saved) {
    N2LogError(QStringLiteral("%1: the report's state was not saved in the study: %2")
                   .arg(where, saved.why()));
    return saved;
  }
  m_previous = current;
  m_savedStateRejected = false;
  m_restoredPartly = false;
  return {};
}

bool TDYStructuredReportWindowController::saveFailed(const QString& why) {
  // The user's work is at stake: told, and the window stays open unless the user chooses to
  // close it anyway.
  n2::Alert alert = kit::saveFailedAlert(bundle(), why);
  alert.sheetParent = m_window && m_window->isVisible() ? m_window : nullptr;
  return n2::userInteraction().runAlert(alert) == 1;
}

void TDYStructuredReportWindowController::viewerWillClose() {
  if (!m_window || m_closing) return;
  const QString patient = m_study ? m_study->patientUID() : QString();
  if (m_study) {
    for (ViewerController* viewer : ViewerController::getDisplayed2DViewers()) {
      DicomStudy* s = viewer->currentStudy();
      if (s && s->patientUID() == patient) return;
    }
  }
  close();
}

// ---------------------------------------------------------------------------------------------
// Hooks

n2::Bundle TDYStructuredReportWindowController::bundle() const {
  return corviaPluginBundle();
}

QString TDYStructuredReportWindowController::localizedString(const QString& key) const {
  return kit::localizedString(bundle(), key);
}

int TDYStructuredReportWindowController::DICOMSRSeriesID() const {
  return 5152;
}

QString TDYStructuredReportWindowController::DICOMSRSeriesDescription() const {
  return QStringLiteral("Corvia Structured Report SR");
}

std::optional<QVariantMap> TDYStructuredReportWindowController::dictionaryRepresentation() {
  return std::nullopt;
}

void TDYStructuredReportWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  Q_UNUSED(dictionary);
}

bool TDYStructuredReportWindowController::isValidRepresentation(const QVariantMap& dictionary,
                                                                QString* why) const {
  Q_UNUSED(dictionary);
  Q_UNUSED(why);
  return true;
}

int TDYStructuredReportWindowController::diagramSeriesID() const {
  return 85469;
}

QString TDYStructuredReportWindowController::diagramSeriesDescription() const {
  return QStringLiteral("Corvia Structured Report Diagram");
}

QWidget* TDYStructuredReportWindowController::diagramView() {
  QMainWindow* w = window();
  return m_contentView ? m_contentView.data() : w->centralWidget();
}

QString TDYStructuredReportWindowController::diagramExportName() const {
  return QStringLiteral("Corvia Structured Report Diagram");
}

QString TDYStructuredReportWindowController::CSVStringIncludingHeaders(bool includeHeaders) {
  Q_UNUSED(includeHeaders);
  return QString();
}

void TDYStructuredReportWindowController::deleteKeyPressed() {}

TDYStructuredReport* TDYStructuredReportWindowController::report() {
  return nullptr;
}

void TDYStructuredReportWindowController::createReport() {}

void TDYStructuredReportWindowController::reset() {}

QString TDYStructuredReportWindowController::methodName(const char* selector) const {
  return QStringLiteral("-[%1StructuredReportWindowController %2]")
      .arg(QStringLiteral(CORVIA_FW_PREFIX), QString::fromLatin1(selector));
}

void TDYStructuredReportWindowController::alertUser(const QString& message,
                                                    const QString& informative) {
  n2::Alert alert;
  alert.style = n2::AlertStyle::Warning;
  alert.messageText = message;
  alert.informativeText = informative;
  alert.buttons = {localizedString(QStringLiteral("OK"))};
  alert.sheetParent = m_window && m_window->isVisible() ? m_window : nullptr;
  n2::userInteraction().runAlert(alert);
}

// ---------------------------------------------------------------------------------------------
// Exports

QString TDYStructuredReportWindowController::extensionForFileType(int type) {
  return ReportExporter::extensionForFileType(type);
}

void TDYStructuredReportWindowController::exportAs(int type, QWidget* accessoryView) {
  exportAs(type, diagramExportName(), accessoryView);
}

void TDYStructuredReportWindowController::exportAs(int type, const QString& outputFilename,
                                                   QWidget* accessoryView) {
  Q_UNUSED(accessoryView);  // the save panel of this platform takes no accessory view
  m_outputs->exportAs(type, outputFilename);
}

void TDYStructuredReportWindowController::exportPanelDidComplete(const QString& chosenPath,
                                                                 int result, int type) {
  m_outputs->exportPanelDidComplete(chosenPath, result, type);
}

QByteArray TDYStructuredReportWindowController::compositedRGBSamples(const QImage& image,
                                                                     const n2::Color& background) {
  return ReportExporter::compositedRGBSamples(image, background);
}

QString TDYStructuredReportWindowController::createDICOMImageFromView(QWidget* view,
                                                                      const n2::Color& background,
                                                                      const QString& path) {
  return m_outputs->writeDiagramImage(view, background, path).valueOr(QString());
}

void TDYStructuredReportWindowController::addDiagramToDatabase() {
  m_outputs->addDiagramToDatabase();
}

void TDYStructuredReportWindowController::copyToClipboard() {
  m_outputs->copyToClipboard();
}

void TDYStructuredReportWindowController::prepareDiagramForPicture(DiagramPicture) {}

void TDYStructuredReportWindowController::diagramPictureTaken() {}

QByteArray TDYStructuredReportWindowController::SVGDataFromPDFData(const QByteArray& pdf) {
  return m_outputs->SVGDataFromPDFData(pdf);
}

QString TDYStructuredReportWindowController::CSVStringWithHeaders(const QStringList& headers,
                                                                  const QList<QStringList>& lines) {
  return ReportExporter::CSVStringWithHeaders(headers, lines);
}

// ---------------------------------------------------------------------------------------------
// Report type and actions

void TDYStructuredReportWindowController::setReportDefaultType(int type) {
  m_outputs->setReportDefaultType(type);
}

QString TDYStructuredReportWindowController::nameForReportType(int type) const {
  return m_outputs->nameForReportType(type);
}

void TDYStructuredReportWindowController::updateDefaultReportButtonName() {
  m_outputs->updateDefaultReportButtonName();
}

void TDYStructuredReportWindowController::createPDFReport() {
  m_outputs->createReport(ReportOutputTypePDF);
}

void TDYStructuredReportWindowController::createDICOMPDFReport() {
  m_outputs->createReport(ReportOutputTypeDICOMPDF);
}

void TDYStructuredReportWindowController::createDefaultTypeReport() {
  m_outputs->createDefaultTypeReport();
}

void TDYStructuredReportWindowController::showReportTemplate() {
  if (TDYStructuredReport* r = report()) r->showReportTemplate();
}

// ---------------------------------------------------------------------------------------------
// Conclusion, physician, dictation, reset, keys

QString TDYStructuredReportWindowController::defaultConclusionUserDefaultKey() const {
  // The plug-in's own class name, as the user defaults of earlier versions know it.
  QString name = QString::fromLatin1(metaObject()->className());
  const qsizetype colon = name.lastIndexOf(QStringLiteral("::"));
  if (colon >= 0) name = name.mid(colon + 2);
  return QStringLiteral("%1%2").arg(name, QStringLiteral("DefaultConclusion"));
}

void TDYStructuredReportWindowController::saveDefaultConclusion() {
  if (!m_conclusionTextView) return;
  n2::Alert alert;
  alert.messageText = localizedString(QStringLiteral("Save as default conclusion"));
  alert.informativeText = localizedString(QStringLiteral(
      "Are you sure you want to save current conclusion as the default conclusion?"));
  alert.buttons = {localizedString(QStringLiteral("Save")),
                   localizedString(QStringLiteral("Cancel"))};
  if (n2::userInteraction().runAlert(alert) == 0)
    defaults().setValue(defaultConclusionUserDefaultKey(), m_conclusionTextView->toPlainText());
}

void TDYStructuredReportWindowController::loadDefaultConclusion() {
  const QString key = defaultConclusionUserDefaultKey();
  if (m_conclusionTextView && defaults().contains(key))
    m_conclusionTextView->setPlainText(defaults().stringForKey(key));
  appendPerformingPhysicianNameInTextView(m_conclusionTextView);
}

void TDYStructuredReportWindowController::appendPerformingPhysicianNameInTextView(
    QTextEdit* textView) {
  if (!textView || !m_study) return;
  const QString physician = m_study->performingPhysician();
  const QString text = textView->toPlainText();
  if (physician.isEmpty() || text.contains(physician)) return;
  textView->setPlainText(
      QStringLiteral("%1\n%2 %3").arg(text, performingPhysicianHeading(), physician).trimmed());
}

QString TDYStructuredReportWindowController::performingPhysicianHeading() const {
  return n2::string::withColon(
      TDYStructuredReport::reportLanguageString(bundle(), QStringLiteral("Performing Physician")),
      reportLanguage());
}

namespace {

// A heading as the conclusion gives it back: a text view reads its no-break spaces as spaces.
QString asRead(QString heading) {
  return heading.replace(QChar::Nbsp, QLatin1Char(' '));
}

}  // namespace

void TDYStructuredReportWindowController::translatePerformingPhysicianHeading(
    const QString& before) {
  const QString after = performingPhysicianHeading();
  QTextEdit* conclusion = m_conclusionTextView;
  if (!conclusion || before.isEmpty() || before == after) return;
  QString text = conclusion->toPlainText();
  const QString written = text.contains(before) ? before : asRead(before);
  if (text.contains(written)) conclusion->setPlainText(text.replace(written, after));
}

void TDYStructuredReportWindowController::translateForeignPerformingPhysicianHeadings() {
  QTextEdit* conclusion = m_conclusionTextView;
  if (!conclusion) return;
  const QString current = performingPhysicianHeading();
  const n2::Bundle plugin = bundle();
  // Each language's heading with its colon, as the text view reads it back, and as written
  // before the colon took the language's space ("Médecin réalisateur:").
  QStringList foreign;
  for (const QString& language : plugin.localizations()) {
    const std::optional<n2::Bundle> table = plugin.languageBundle(language);
    if (!table) continue;
    const QString heading = table->localizedString(QStringLiteral("Performing Physician"));
    if (heading.isEmpty()) continue;
    const QString withColon = n2::string::withColon(heading, language);
    for (const QString& written : {withColon, asRead(withColon), heading + QLatin1Char(':')}) {
      if (written != current && written != asRead(current) && !foreign.contains(written))
        foreign << written;
    }
  }
  if (foreign.isEmpty()) return;
  QStringList lines = conclusion->toPlainText().split(QLatin1Char('\n'));
  bool changed = false;
  for (QString& line : lines) {
    for (const QString& heading : foreign) {
      if (line.startsWith(heading)) {
        line.replace(0, heading.size(), current);
        changed = true;
        break;
      }
    }
  }
  if (changed) conclusion->setPlainText(lines.join(QLatin1Char('\n')));
}

void TDYStructuredReportWindowController::startDictationInView(QWidget* view) {
  // No dictation service on this platform (useDictation is false).
  if (!useDictation() || !view) return;
  view->setFocus();
}

void TDYStructuredReportWindowController::startDictationInConclusion() {
  startDictationInView(m_conclusionTextView);
}

void TDYStructuredReportWindowController::resetAction() {
  TDYStructuredReport* r = report();
  n2::Alert alert;
  alert.messageText = kit::fillFormat(localizedString(QStringLiteral("Reset %@")),
                                      QStringList{r ? r->reportTypeName() : QString()});
  alert.informativeText =
      localizedString(QStringLiteral("Are you sure you want to reset the content of this report?"));
  alert.buttons = {localizedString(QStringLiteral("OK")),
                   localizedString(QStringLiteral("Cancel"))};
  if (n2::userInteraction().runAlert(alert) == 0) reset();
}

void TDYStructuredReportWindowController::fitPopUpListToItems(QComboBox* popUp) {
  if (!popUp) return;
  auto fit = [popUp] {
    QAbstractItemView* list = popUp->view();
    if (!list || !popUp->model()) return;
    list->setTextElideMode(Qt::ElideNone);
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int row = 0; row < popUp->count(); ++row) {
      int width = metrics.horizontalAdvance(popUp->itemText(row));
      if (!popUp->itemIcon(row).isNull()) width += popUp->iconSize().width() + 8;
      const QModelIndex index = popUp->model()->index(row, popUp->modelColumn());
      widest = std::max({widest, width, list->sizeHintForIndex(index).width()});
    }
    // Room for the item's margins, the list's frame and a scroll bar.
    list->setMinimumWidth(widest + 24 + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Closed, the field shows the longest item whole, as the pop-up's own size asks when it
    // adjusts to its contents.
    int widestText = 0;
    bool icons = false;
    for (int row = 0; row < popUp->count(); ++row) {
      const bool icon = !popUp->itemIcon(row).isNull();
      icons = icons || icon;
      widestText =
          std::max(widestText, popUp->fontMetrics().boundingRect(popUp->itemText(row)).width() +
                                   (icon ? popUp->iconSize().width() + 4 : 0));
    }
    QStyleOptionComboBox field;
    field.initFrom(popUp);
    field.editable = popUp->isEditable();
    field.frame = popUp->hasFrame();
    field.iconSize = popUp->iconSize();
    int height = std::max(popUp->fontMetrics().height(), 14) + 2;
    if (icons) height = std::max(height, popUp->iconSize().height() + 2);
    popUp->setMinimumWidth(
        popUp->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &field, QSize(widestText, height), popUp)
            .width());
  };
  fit();
  QAbstractItemModel* model = popUp->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, popUp, fit);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, popUp, fit);
  QObject::connect(model, &QAbstractItemModel::modelReset, popUp, fit);
  QObject::connect(model, &QAbstractItemModel::dataChanged, popUp, fit);
}

bool TDYStructuredReportWindowController::isDeleteKeyEvent(const QKeyEvent& event) {
  const QString characters = event.text();
  if (!characters.isEmpty()) return isDeleteCharacter(characters.at(0).unicode());
  // Qt gives the forward delete key no text on some platforms.
  return event.key() == Qt::Key_Delete;
}

void TDYStructuredReportWindowController::keyDown(QKeyEvent* event) {
  if (event && isDeleteKeyEvent(*event)) deleteKeyPressed();
}

// ---------------------------------------------------------------------------------------------
// Report language

QVariantList TDYStructuredReportWindowController::reportLanguagesArray() const {
  return ReportLanguageMenu::languages(bundle());
}

void TDYStructuredReportWindowController::updateReportLanguagePopUpButton() {
  // The language the report is written in is ticked, also when none was chosen (the user's
  // language or English) or the chosen one has no table.
  ReportLanguageMenu::update(m_reportLanguagePopUpButton, reportLanguagesArray(),
                             kit::effectiveReportLanguage(bundle()), this,
                             [this](QAction* item) { changeReportLanguageFromPopUpButton(item); });
}

void TDYStructuredReportWindowController::setReportLanguage(const QString& language) {
  m_languageBundle = bundle();
  kit::setOpenReportLanguage(*m_languageBundle, language, this);
  // What the next report opens in.
  defaults().setValue(kLanguageDefault, language);
}

QString TDYStructuredReportWindowController::reportLanguage() const {
  return kit::effectiveReportLanguage(bundle());
}

void TDYStructuredReportWindowController::setDefaultReportLanguage() {
  // The user's language when the plug-in has a table for it, else English.
  const QString user = kit::userLanguageFolder(bundle());
  setReportLanguage(user.isEmpty() ? QStringLiteral("en") : user);
}

void TDYStructuredReportWindowController::changeReportLanguageFromPopUpButton(QAction* item) {
  if (const std::optional<QString> language =
          ReportLanguageMenu::languageOfAction(item, reportLanguagesArray()))
    setReportLanguage(*language);
}

}  // namespace CORVIA_FW_NS

#include "moc_TDYStructuredReportWindowController.cpp"
