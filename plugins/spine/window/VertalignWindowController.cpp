/*
 * Builds the labelling panel from its form on first request, translates the form's texts through
 * the bundle and ties each control to a setter on the filter. refresh copies the filter's values
 * back into the controls, and setPlugin rewires the filter's settingsChanged signal to it. Every
 * close of the window passes through eventFilter, which asks windowWillClose to stop the workflow
 * and keep the frame. When stopping fails, the Close event is ignored, so the window stays open.
 */
#include "VertalignWindowController.h"

#include <QCloseEvent>

#include "VertalignFilter.h"
#include "foundation/UserDefaults.h"
#include "host/HostApplication.h"
#include "kit/Strings.h"
#include "ui_VertalignWindowController.h"

namespace vertalign {

const QString VertalignWindowController::kManualPage =
    QStringLiteral("https://www.corvia.example/vertalign/manual.html");

namespace {

// Region of each regionPopUp item by index; windowDidLoad indexes this array with the popup's item
// count, so the form must have at most three items.
constexpr qint64 kRegionOfItem[] = {SpineRegionCervical, SpineRegionThoracic, SpineRegionLumbar};

}  // namespace

VertalignWindowController::VertalignWindowController(const n2::Bundle& bundle) : m_bundle(bundle) {}

VertalignWindowController::~VertalignWindowController() = default;

QString VertalignWindowController::text(const QString& key) const {
  return kit::localizedString(m_bundle, key);
}

// The widget and its form are made only once, so windowDidLoad runs a single time.
QWidget* VertalignWindowController::window() {
  if (!m_window) {
    m_window = std::make_unique<QWidget>(nullptr, Qt::Tool);
    m_ui = std::make_unique<Ui::VertalignWindowController>();
    m_ui->setupUi(m_window.get());
    windowDidLoad();
  }
  return m_window.get();
}

bool VertalignWindowController::isWindowVisible() const {
  // False before the window is loaded, and it never loads the window.
  return m_window && HostApplication::isWindowVisible(m_window.get());
}

void VertalignWindowController::windowDidLoad() {
  QWidget* w = m_window.get();
  w->installEventFilter(this);
  // The texts set in the form serve as keys into the string tables.
  w->setWindowTitle(text(w->windowTitle()));
  for (QLabel* label : {m_ui->regionLabel, m_ui->drawModeLabel})
    label->setText(text(label->text()));
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           m_ui->additionalVertebraCheckBox, m_ui->displayLabelsCheckBox, m_ui->helpButton,
           m_ui->resetButton, m_ui->stopButton})
    button->setText(text(button->text()));
  for (QComboBox* popUp : {m_ui->regionPopUp, m_ui->drawModePopUp})
    for (int i = 0; i < popUp->count(); ++i) popUp->setItemText(i, text(popUp->itemText(i)));
  // The item data lets refresh find an item by its region value instead of its position.
  for (int i = 0; i < m_ui->regionPopUp->count(); ++i)
    m_ui->regionPopUp->setItemData(i, QVariant::fromValue(kRegionOfItem[i]));

  // The frame is stored as base64 of saveGeometry and restored only when the form names a key and
  // a value was saved.
  m_frameAutosaveName = w->property("frameAutosaveName").toString();
  if (!m_frameAutosaveName.isEmpty()) {
    const QString frame = n2::UserDefaults::standard().stringForKey(m_frameAutosaveName);
    if (!frame.isEmpty()) w->restoreGeometry(QByteArray::fromBase64(frame.toLatin1()));
  }

  // activated fires only on user choice, so refresh setting the index does not echo back to the
  // filter.
  connect(m_ui->regionPopUp, &QComboBox::activated, this, [this](int index) {
    if (m_plugin) m_plugin->setAnatomicalRegion(m_ui->regionPopUp->itemData(index).toLongLong());
  });
  connect(m_ui->drawModePopUp, &QComboBox::activated, this, [this](int index) {
    // The item index is taken as the draw mode value.
    if (m_plugin) m_plugin->setDrawMode(quint64(index));
  });
  connect(m_ui->additionalVertebraCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (m_plugin) m_plugin->setAdditionalVertebra(on);
  });
  connect(m_ui->displayLabelsCheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (m_plugin) m_plugin->setDisplayLabels(on);
  });
  connect(m_ui->stopButton, &QPushButton::clicked, this, &VertalignWindowController::stopWorkFlow);
  connect(m_ui->resetButton, &QPushButton::clicked, this, &VertalignWindowController::reset);
  connect(m_ui->helpButton, &QPushButton::clicked, this, &VertalignWindowController::openHelp);
  refresh();
}

void VertalignWindowController::setPlugin(VertalignFilter* plugin) {
  // Drops the old plug-in's signal so it no longer refreshes this panel.
  disconnect(m_settingsConnection);
  m_plugin = plugin;
  if (plugin)
    m_settingsConnection = connect(plugin, &VertalignFilter::settingsChanged, this,
                                   &VertalignWindowController::refresh);
  refresh();
}

void VertalignWindowController::refresh() {
  if (!m_ui || !m_plugin) return;
  // toggled also fires on setChecked; blocking stops these updates from calling the filter's
  // setters.
  const QSignalBlocker regionBlock(m_ui->regionPopUp), modeBlock(m_ui->drawModePopUp),
      extraBlock(m_ui->additionalVertebraCheckBox), labelsBlock(m_ui->displayLabelsCheckBox);
  m_ui->regionPopUp->setCurrentIndex(
      m_ui->regionPopUp->findData(QVariant::fromValue(m_plugin->anatomicalRegion())));
  const quint64 mode = m_plugin->drawMode();
  // A mode past DrawModeOpenPolygon matches no item and shows none selected.
  m_ui->drawModePopUp->setCurrentIndex(mode <= DrawModeOpenPolygon ? int(mode) : -1);
  m_ui->additionalVertebraCheckBox->setChecked(m_plugin->additionalVertebra());
  m_ui->displayLabelsCheckBox->setChecked(m_plugin->displayLabels());
}

bool VertalignWindowController::close() {
  // Returns true at once when the window isn't shown; QWidget::close returns false when the Close
  // event was ignored.
  return !isWindowVisible() || m_window->close();
}

bool VertalignWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window.get() && event->type() == QEvent::Close && event->isAccepted() &&
      !windowWillClose()) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool VertalignWindowController::windowWillClose() {
  // The workflow stops before the frame is saved, so a refused close leaves the stored frame
  // unchanged.
  if (m_plugin && !m_plugin->stopWorkflow()) return false;
  if (!m_frameAutosaveName.isEmpty())
    n2::UserDefaults::standard().setValue(m_frameAutosaveName,
                                          QString::fromLatin1(m_window->saveGeometry().toBase64()));
  return true;
}

void VertalignWindowController::stopWorkFlow() {
  // The close stops the workflow, and stays open when the labelling could not be stored.
  if (isWindowVisible())
    m_window->close();
  else if (m_plugin)
    m_plugin->stopWorkflow();
}

void VertalignWindowController::reset() {
  if (m_plugin) m_plugin->reset();
}

void VertalignWindowController::openHelp() {
  VertalignFilter::openSecurePage(kManualPage);
}

}  // namespace vertalign

#include "moc_VertalignWindowController.cpp"
