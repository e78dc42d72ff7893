#include "TDYStructuredReportWindowController.h"

#include <unicode/uloc.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <algorithm>
#include <exception>
#include <tuple>

#include "TDYStructuredReport.h"
#include "TDYStructuredReportDiagramView.h"
#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "host/AppController.h"
#include "host/BrowserController.h"
#include "host/CorviaPlugin.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DICOMExport.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/NotificationCenter.h"
#include "host/SRAnnotation.h"
#include "host/ViewerController.h"
#include "kit/Format.h"
#include "kit/Strings.h"
#include "ui_TDYStructuredReportWindowController.h"

#ifndef CORVIA_FW_PREFIX
#define CORVIA_FW_PREFIX "TDY"
#endif

namespace CORVIA_FW_NS {

namespace {

const QString kTypeDefault = QStringLiteral("TandryPreferedTypeForReports");
const QString& kLanguageDefault = kit::kReportLanguageKey;
const QString kROIPreferMM = QStringLiteral("ROIPreferMM");
const QString kLanguageShortName = QStringLiteral("LanguageShortName");
const QString kLanguageFullName = QStringLiteral("LanguageFullName");
// The window's dynamic property that leads back to its controller.
const char kControllerProperty[] = "corviaReportWindowController";
constexpr int kImageQuality = 90;  // the compression factor 0.9 of image exports

n2::UserDefaults& defaults() {
  return n2::UserDefaults::standard();
}

// The name of a locale identifier in the user's language, capitalized word by word; empty when
// the identifier names no language.
QString displayNameOfLocaleIdentifier(const QString& identifier) {
  const QLocale locale(identifier);
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
  QString user = QLocale().name();
  if (user.isEmpty() || user == QLatin1String("C")) user = QStringLiteral("en");
  QByteArray id = identifier.toLatin1();
  id.replace('-', '_');
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getDisplayName(id.constData(), user.toLatin1().constData(), buffer,
                                             int32_t(std::size(buffer)), &status);
  QString name;
  if (U_SUCCESS(status) && length > 0)
    name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
  if (name.isEmpty() || name.compare(identifier, Qt::CaseInsensitive) == 0)
    name = QLocale::languageToString(locale.language());
  // Each word with a capital initial and the rest in lower case.
  QString capitalized;
  bool wordStart = true;
  for (const QChar c : name) {
    if (c.isLetter()) {
      capitalized += wordStart ? c.toUpper() : c.toLower();
      wordStart = false;
    } else {
      capitalized += c;
      wordStart = !c.isDigit();
    }
  }
  return capitalized;
}

bool isDeleteCharacter(char16_t c) {
  return c == 0xF728 || c == 0x007F || c == 0x0008 || c == 0xF73E;
}

// The view's whole bounds drawn into a bitmap (alpha kept, not premultiplied).
QImage renderWholeView(QWidget* view) {
  const qreal ratio = view->devicePixelRatioF();
  QImage img((QSizeF(view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  img.setDevicePixelRatio(ratio);
  img.fill(Qt::transparent);
  view->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img.convertToFormat(QImage::Format_ARGB32);
}

QByteArray pdfDataOfView(QWidget* view) {
  if (auto* diagram = qobject_cast<TDYStructuredReportDiagramView*>(view))
    return diagram->dataWithPDFInsideRect(diagram->bounds());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageLayout(QPageLayout(QPageSize(QSizeF(view->size()), QPageSize::Point),
                                   QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
  QPainter painter(&writer);
  view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  return bytes;
}

QImage imageOfView(QWidget* view) {
  if (auto* diagram = qobject_cast<TDYStructuredReportDiagramView*>(view)) return diagram->image();
  return renderWholeView(view);
}

QByteArray encodeImage(const QImage& image, const char* format) {
  QImage toWrite = image;
  if (qstrcmp(format, "jpeg") == 0) {
    // JPEG has no alpha: lay the drawing on white instead of letting transparency turn black.
    toWrite = QImage(image.size(), QImage::Format_RGB32);
    toWrite.setDevicePixelRatio(image.devicePixelRatio());
    toWrite.fill(Qt::white);
    QPainter painter(&toWrite);
    painter.drawImage(QPointF(0, 0), image);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(kImageQuality);
  if (!writer.write(toWrite)) return {};
  return bytes;
}

}  // namespace

TDYStructuredReportWindowController::TDYStructuredReportWindowController(
    const QString& windowNibName)
    : m_windowNibName(windowNibName) {
  NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(CorviaCloseViewerNotification), this,
      [this](const Notification&) { viewerWillClose(); });
  connect(&defaults(), &n2::UserDefaults::valueChanged, this, [this](const QString& key) {
    if (key == kROIPreferMM) {
      close();
      return;
    }
    updateDefaultReportButtonName();
  });
}

TDYStructuredReportWindowController::~TDYStructuredReportWindowController() {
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
  setupInterface(m_window);
  findOutlets();
  wireActions();
  m_window->installEventFilter(this);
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
  if (m_savedStateRejected) m_representationAfterLoading = dictionaryRepresentation();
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
      connect(action, &QAction::triggered, this, slot);
  }
  if (QAction* dictation = m_window->findChild<QAction*>(QStringLiteral("actionStartDictation")))
    dictation->setVisible(useDictation());
  if (m_reportLanguagePopUpButton)
    connect(m_reportLanguagePopUpButton, &QMenu::aboutToShow, this,
            &TDYStructuredReportWindowController::updateReportLanguagePopUpButton);
}

void TDYStructuredReportWindowController::showWindow() {
  QMainWindow* w = window();
  w->show();
  w->raise();
  w->activateWindow();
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
  if (watched == m_window) {
    if (event->type() == QEvent::Close && !m_closing) {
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
  loadSavedState();
  updateDefaultReportButtonName();
}

void TDYStructuredReportWindowController::loadSavedState() {
  bool loaded = false;
  if (m_study) {
    const QString where = methodName("awakeFromNib");
    if (DicomImage* image = latestSavedRepresentationInStudy(m_study)) {
      const QString path = image->completePathResolved();
      auto reject = [&](const QString& why) {
        m_savedStateRejected = true;
        n2::logLine(
            QStringLiteral("***** %1: saved state %2 not loaded: %3").arg(where, path, why));
      };
      if (!QFileInfo::exists(path)) {
        n2::logLine(QStringLiteral("***** %1: saved state file missing: %2").arg(where, path));
      } else {
        SRAnnotation sr(path);
        n2::PropertyListError error;
        std::optional<QVariant> value;
        if (!sr.isValid()) {
          reject(sr.errorString());
        } else if (!(value = n2::PropertyList::fromXml(sr.dataEncapsulated(), &error))) {
          reject(error.message);
        } else {
          m_previous = value;
          if (value->typeId() != QMetaType::QVariantMap) {
            reject(QStringLiteral("not a dictionary"));
          } else if (!isValidRepresentation(value->toMap())) {
            reject(QStringLiteral("values of unexpected type or range"));
          } else {
            loadFromDictionary(value->toMap());
            loaded = true;
          }
        }
      }
    }
  }
  if (!loaded) loadDefaultConclusion();
}

DicomImage* TDYStructuredReportWindowController::latestSavedRepresentationInStudy(
    DicomStudy* study) {
  if (!study) return nullptr;
  const QByteArray where = methodName("latestSavedRepresentationInStudy:").toUtf8();
  try {
    const QList<DicomSeries*> all = study->series();
    if (all.isEmpty()) return nullptr;
    QList<DicomSeries*> candidates;
    for (DicomSeries* s : all) {
      if (s->id() == DICOMSRSeriesID() && s->name() == DICOMSRSeriesDescription() &&
          DCMAbstractSyntaxUID::isStructuredReport(s->seriesSOPClassUID()))
        candidates << s;
    }
    if (candidates.isEmpty()) return nullptr;
    DicomSeries* keeper = candidates.last();
    if (candidates.size() > 1) {
      try {
        DicomDatabase* db = study->database();
        for (DicomSeries* other : candidates) {
          if (other == keeper) continue;
          for (DicomImage* image : other->images()) {
            image->setInDatabaseFolder(false);
            keeper->addImage(image);
          }
          other->removeAllImages();
          if (db) db->deleteObject(other);
        }
        study->setNumberOfImages(0);
        if (db) db->save();
        for (DicomImage* image : keeper->images()) image->setInDatabaseFolder(true);
      } catch (const std::exception& e) {
        n2::N2LogExceptionImpl(e, true, where.constData());
      }
    }
    QList<DicomImage*> images = keeper->images();
    if (images.isEmpty()) return nullptr;
    // Two saves within one second must not tie: content date and time carry fractions of a
    // second, and the instance number decides between equal times.
    auto key = [](const DicomImage* i) {
      return std::make_tuple(i->date().isValid(),
                             i->date().isValid() ? i->date().toMSecsSinceEpoch() : qint64(0),
                             i->instanceNumber());
    };
    std::stable_sort(images.begin(), images.end(),
                     [&](const DicomImage* a, const DicomImage* b) { return key(a) < key(b); });
    return images.last();
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, true, where.constData());
    return nullptr;
  }
}

void TDYStructuredReportWindowController::windowWillClose() {
  saveStateIfChanged();
  if (m_window) {
    m_window->setMouseTracking(false);
    m_window->hide();
  }
  deleteLater();
}

void TDYStructuredReportWindowController::saveStateIfChanged() {
  const QString where = methodName("windowWillClose:");
  std::optional<QVariantMap> representation;
  try {
    representation = dictionaryRepresentation();
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, true, where.toUtf8().constData());
  }
  if (!representation) return;
  const QVariant current(*representation);
  if (m_previous && n2::PropertyList::equal(current, *m_previous)) return;
  if (m_savedStateRejected && m_representationAfterLoading &&
      n2::PropertyList::equal(current, QVariant(*m_representationAfterLoading))) {
    // The saved state could not be read and the user changed nothing: keep it as it is rather
    // than hide it behind an empty one.
    n2::logLine(QStringLiteral("***** %1: unchanged since the unreadable saved state; not saved")
                    .arg(where));
    return;
  }
  if (!m_study) {
    n2::logLine(
        QStringLiteral("***** %1: the viewer shows no study; the report's state is not saved")
            .arg(where));
    return;
  }
  auto failed = [&](const QString& why) {
    n2::logLine(QStringLiteral("***** %1: the report's state was not saved in the study: %2")
                    .arg(where, why));
    alertUser(localizedString(QStringLiteral("The report could not be saved in the study.")), why);
  };
  n2::PropertyListError error;
  const std::optional<QByteArray> xml = n2::PropertyList::toXml(current, &error);
  if (!xml) return failed(error.message);
  DicomDatabase* db = m_study->database();
  if (!db) db = BrowserController::currentBrowser()->database();
  if (!db) return failed(QStringLiteral("no database"));
  DicomImage* reference = m_study->referenceImage();
  if (!reference) return failed(QStringLiteral("the study has no image"));
  const QString path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), m_study);
  SRAnnotation sr(*xml, path, reference, DICOMSRSeriesID(), DICOMSRSeriesDescription());
  if (!sr.isValid()) return failed(sr.errorString());
  if (!sr.writeToFileAtPath(path)) return failed(sr.errorString());
  DicomDatabase* importer =
      QThread::currentThread() == qApp->thread() ? db : db->independentDatabase();
  const QList<DicomImage*> added =
      importer->addFilesAtPaths({path}, {.rereadExistingItems = true, .generatedByCorvia = true});
  if (added.isEmpty()) failed(QStringLiteral("the file %1 could not be imported").arg(path));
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
  return bundle().localizedString(key);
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

bool TDYStructuredReportWindowController::isValidRepresentation(
    const QVariantMap& dictionary) const {
  Q_UNUSED(dictionary);
  return true;
}

int TDYStructuredReportWindowController::diagramSeriesID() const {
  return 85469;
}

QString TDYStructuredReportWindowController::diagramSeriesDescription() const {
  return QStringLiteral("Corvia Structured Report Diagram");
}

QWidget* TDYStructuredReportWindowController::diagramView() {
  return window()->centralWidget();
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
  switch (type) {
    case ExportFileTypePDF:
      return QStringLiteral("pdf");
    case ExportFileTypeTIFF:
      return QStringLiteral("tiff");
    case ExportFileTypeJPEG:
      return QStringLiteral("jpeg");
    case ExportFileTypePNG:
      return QStringLiteral("png");
    case ExportFileTypeDICOM:
      return QStringLiteral("dcm");
    case ExportFileTypeCSV:
      return QStringLiteral("csv");
    default:
      return QString();
  }
}

void TDYStructuredReportWindowController::exportAs(int type, QWidget* accessoryView) {
  exportAs(type, diagramExportName(), accessoryView);
}

void TDYStructuredReportWindowController::exportAs(int type, const QString& outputFilename,
                                                   QWidget* accessoryView) {
  Q_UNUSED(accessoryView);  // the save panel of this platform takes no accessory view
  const QString extension = extensionForFileType(type);
  n2::SavePanelRequest request;
  if (!extension.isEmpty()) request.allowedExtensions = {extension};
  // The proposed name may come from a patient's name: one plain file name, nothing more.
  QString name = TDYStructuredReport::sanitizedFileName(outputFilename);
  if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
  request.suggestedName = name;
  request.parent = m_window;
  const QString path = n2::userInteraction().runSavePanel(request);
  exportPanelDidComplete(path, path.isEmpty() ? 0 : 1, type);
}

void TDYStructuredReportWindowController::exportPanelDidComplete(const QString& chosenPath,
                                                                 int result, int type) {
  if (result != 1 || chosenPath.isEmpty()) return;
  QString path = chosenPath;
  const QString extension = extensionForFileType(type);
  if (!extension.isEmpty() && QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive))
    path += QLatin1Char('.') + extension;
  QWidget* view = diagramView();
  auto needView = [&]() {
    if (view) return true;
    alertUser(localizedString(QStringLiteral("The export could not be written.")),
              QStringLiteral("no diagram"));
    return false;
  };
  switch (type) {
    case ExportFileTypePDF:
      if (needView()) writeFileOrAlert(path, pdfDataOfView(view));
      break;
    case ExportFileTypeTIFF:
    case ExportFileTypeJPEG:
    case ExportFileTypePNG: {
      if (!needView()) break;
      const char* format =
          type == ExportFileTypeTIFF ? "tiff" : (type == ExportFileTypeJPEG ? "jpeg" : "png");
      const QByteArray bytes = encodeImage(imageOfView(view), format);
      if (bytes.isEmpty()) {
        alertUser(localizedString(QStringLiteral("The export could not be written.")),
                  QStringLiteral("the image could not be encoded as %1").arg(extension));
        break;
      }
      writeFileOrAlert(path, bytes);
      break;
    }
    case ExportFileTypeCSV:
      writeFileOrAlert(path, CSVStringIncludingHeaders(true).toUtf8());
      break;
    default:
      if (needView() && createDICOMImageFromView(view, n2::Color::white(1), path).isEmpty()) {
        alertUser(localizedString(QStringLiteral("The export could not be written.")), path);
      }
      break;
  }
}

void TDYStructuredReportWindowController::writeFileOrAlert(const QString& path,
                                                           const QByteArray& bytes) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return;
  n2::logLine(QStringLiteral("***** export not written to %1: %2").arg(path, file.errorString()));
  alertUser(localizedString(QStringLiteral("The export could not be written.")),
            file.errorString());
}

QByteArray TDYStructuredReportWindowController::compositedRGBSamples(const QImage& image,
                                                                     const n2::Color& background) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const double bg[3] = {background.r * 255.0, background.g * 255.0, background.b * 255.0};
  QByteArray samples;
  samples.reserve(qsizetype(argb.width()) * argb.height() * 3);
  for (int32_t y = 0; y < argb.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int32_t x = 0; x < argb.width(); ++x) {
      const QRgb px = line[x];
      const float t = static_cast<float>(qAlpha(px) / 255.0);
      const int c[3] = {qRed(px), qGreen(px), qBlue(px)};
      for (int k = 0; k < 3; ++k) {
        const double value = static_cast<double>(1.0f - t) * bg[k] +
                             static_cast<double>(t * static_cast<float>(c[k]));
        samples.append(static_cast<char>(static_cast<int64_t>(value) & 0xFF));
      }
    }
  }
  return samples;
}

QString TDYStructuredReportWindowController::createDICOMImageFromView(QWidget* view,
                                                                      const n2::Color& background,
                                                                      const QString& path) {
  if (!view) return {};
  const QImage image = renderWholeView(view);
  const QByteArray samples = compositedRGBSamples(image, background);
  const QString where = methodName("createDICOMImageFromView:withBackgroundColor:toFile:");
  if (!m_viewerController) {
    n2::logLine(QStringLiteral("***** %1: no viewer; the diagram is not written").arg(where));
    return {};
  }
  DCMView* imageView = m_viewerController->imageView();
  DCMPix* pix = imageView ? imageView->curDCM() : nullptr;
  if (!pix) {
    n2::logLine(QStringLiteral("***** %1: the viewer shows no image").arg(where));
    return {};
  }
  DICOMExport exporter;
  if (pix->imageObj())
    exporter.setSourceDicomImage(pix->imageObj());
  else
    exporter.setSourceFile(pix->srcFile());
  exporter.setSeriesDescription(diagramSeriesDescription());
  exporter.setSeriesNumber(diagramSeriesID());
  exporter.setPixelData(reinterpret_cast<const unsigned char*>(samples.constData()), 3, 8,
                        image.width(), image.height());
  const QString written = exporter.writeDCMFile(path);
  if (written.isEmpty() || !path.isEmpty()) return written;
  DicomDatabase* db = BrowserController::currentBrowser()->database();
  if (!db && pix->imageObj()) db = pix->imageObj()->database();
  if (!db && m_study) db = m_study->database();
  if (db &&
      !db->addFilesAtPaths({written}, {.rereadExistingItems = true, .generatedByCorvia = true})
           .isEmpty())
    return written;
  n2::logLine(QStringLiteral("***** %1: %2 was not imported").arg(where, written));
  return {};
}

void TDYStructuredReportWindowController::addDiagramToDatabase() {
  QWidget* view = diagramView();
  if (auto* diagram = qobject_cast<TDYStructuredReportDiagramView*>(view))
    diagram->computeTransformForBounds(diagram->bounds());
  createDICOMImageFromView(view, n2::Color::white(1), QString());
}

void TDYStructuredReportWindowController::copyToClipboard() {
  QWidget* view = diagramView();
  if (!view) return;
  const QImage image = imageOfView(view);
  auto* mime = new QMimeData;
  mime->setImageData(image);
  mime->setData(QStringLiteral("application/pdf"), pdfDataOfView(view));
  QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray TDYStructuredReportWindowController::SVGDataFromPDFData(const QByteArray& pdf) {
  // A private folder per conversion: other users and other plug-ins never see or race for it.
  QTemporaryDir folder;
  if (!folder.isValid()) {
    n2::logLine(QStringLiteral("***** no temporary folder for the SVG conversion: %1")
                    .arg(folder.errorString()));
    return {};
  }
  const QString in = folder.filePath(QStringLiteral("TDYStructuredReportPluginData.pdf"));
  const QString out = folder.filePath(QStringLiteral("TDYStructuredReportPluginData.svg"));
  QSaveFile file(in);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
    return {};
  if (!AppController::binpdf(in, out)) return {};
  QFile svg(out);
  if (!svg.open(QIODevice::ReadOnly)) return {};
  return svg.readAll();
}

QString TDYStructuredReportWindowController::CSVStringWithHeaders(const QStringList& headers,
                                                                  const QList<QStringList>& lines) {
  auto line = [](const QStringList& fields) {
    QStringList quoted;
    for (QString f : fields)
      quoted << QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                    QLatin1Char('"');
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
  };
  QString csv;
  if (!headers.isEmpty()) csv += line(headers);
  for (const QStringList& row : lines) csv += line(row);
  return csv;
}

// ---------------------------------------------------------------------------------------------
// Report type and actions

void TDYStructuredReportWindowController::setReportDefaultType(int type) {
  if (defaults().contains(kTypeDefault) && defaults().integerForKey(kTypeDefault) == type) return;
  defaults().setValue(kTypeDefault, type);
  updateDefaultReportButtonName();
}

QString TDYStructuredReportWindowController::nameForReportType(int type) const {
  return localizedString(type == ReportOutputTypeDICOMPDF ? QStringLiteral("DICOM PDF Report")
                                                          : QStringLiteral("PDF Report"));
}

void TDYStructuredReportWindowController::updateDefaultReportButtonName() {
  if (m_defaultReportToolbarItem)
    m_defaultReportToolbarItem->setText(
        nameForReportType(int(defaults().integerForKey(kTypeDefault))));
}

void TDYStructuredReportWindowController::createPDFReport() {
  TDYStructuredReport* r = report();
  if (!r) return;
  r->setWindowController(this);
  r->setSheetWindow(m_window);
  r->setOutputType(ReportOutputTypePDF);
  setReportDefaultType(ReportOutputTypePDF);
  createReport();
}

void TDYStructuredReportWindowController::createDICOMPDFReport() {
  TDYStructuredReport* r = report();
  if (!r) return;
  r->setWindowController(this);
  r->setSheetWindow(m_window);
  r->setOutputType(ReportOutputTypeDICOMPDF);
  setReportDefaultType(ReportOutputTypeDICOMPDF);
  createReport();
}

void TDYStructuredReportWindowController::createDefaultTypeReport() {
  if (defaults().integerForKey(kTypeDefault) == ReportOutputTypeDICOMPDF)
    createDICOMPDFReport();
  else
    createPDFReport();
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
  const QString label =
      TDYStructuredReport::reportLanguageString(bundle(), QStringLiteral("Performing Physician"));
  textView->setPlainText(QStringLiteral("%1\n%2: %3").arg(text, label, physician).trimmed());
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
  QList<QVariantMap> entries;
  for (const QString& localization : bundle().localizations()) {
    const QString name = displayNameOfLocaleIdentifier(localization);
    if (name.isEmpty()) continue;
    entries << QVariantMap{{kLanguageShortName, localization}, {kLanguageFullName, name}};
  }
  std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return a.value(kLanguageFullName).toString().compare(b.value(kLanguageFullName).toString()) < 0;
  });
  QVariantList result;
  for (const QVariantMap& e : entries) result << e;
  return result;
}

void TDYStructuredReportWindowController::updateReportLanguagePopUpButton() {
  QMenu* menu = m_reportLanguagePopUpButton;
  if (!menu) return;
  const QString current = reportLanguage();
  const QVariantList entries = reportLanguagesArray();
  while (menu->actions().size() >= 3) {
    QAction* last = menu->actions().last();
    menu->removeAction(last);
    if (last->parent() == menu) last->deleteLater();
  }
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QVariantMap entry = entries[i].toMap();
    const QString title = entry.value(kLanguageFullName).toString();
    QAction* item = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == title) item = a;
    if (!item) item = menu->addAction(title);
    item->setData(qulonglong(i));
    item->setCheckable(true);
    item->setChecked(entry.value(kLanguageShortName).toString() == current);
    disconnect(item, &QAction::triggered, this, nullptr);
    connect(item, &QAction::triggered, this,
            [this, item] { changeReportLanguageFromPopUpButton(item); });
  }
}

void TDYStructuredReportWindowController::setReportLanguage(const QString& language) {
  defaults().setValue(kLanguageDefault, language);
}

QString TDYStructuredReportWindowController::reportLanguage() const {
  return defaults().stringForKey(kLanguageDefault);
}

void TDYStructuredReportWindowController::setDefaultReportLanguage() {
  const QStringList preferred = QLocale::system().uiLanguages();
  QString first = preferred.value(0);
  if (first.isEmpty() || first == QLatin1String("C")) first = QStringLiteral("en");
  setReportLanguage(first);
}

void TDYStructuredReportWindowController::changeReportLanguageFromPopUpButton(QAction* item) {
  if (!item) return;
  const QVariantList entries = reportLanguagesArray();
  bool ok = false;
  const qulonglong tag = item->data().toULongLong(&ok);
  if (!ok || tag >= qulonglong(entries.size())) return;
  if (entries[qsizetype(tag)].typeId() != QMetaType::QVariantMap) return;
  setReportLanguage(entries[qsizetype(tag)].toMap().value(kLanguageShortName).toString());
}

}  // namespace CORVIA_FW_NS
