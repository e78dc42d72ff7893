/*
 * Builds the window tests' fixtures, each in its own new folder: newDatabase installs a fresh
 * database as both the active one and the browser's, addStudy writes and imports a study under a
 * new UID, openViewer shows a viewer on it, and addSR writes an SR annotation that points at one
 * of the study's images, optionally rewritten through DCMTK, then imports it. TestWindowController
 * keeps its state as a map with "conclusion" and "items", records every map it loads, and sends
 * restored maps back through loadFromDictionary. LogCapture swaps the log sink for its lifetime
 * and puts the earlier sink back.
 */
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QTest>
#include <QUuid>
#include <vector>

#include "foundation/PropertyList.h"
#include "host/BrowserController.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SRAnnotation.h"
#include "host/ViewerController.h"
#include "host/testing/StudyFixture.h"

namespace windowtest {

namespace {

// The 100-byte buffer is larger than the 64 characters a DICOM UID may have, and the UID is copied
// into the QString before the buffer goes out of scope.
QString newUID(const char* root) {
  char uid[100];
  return QString::fromLatin1(dcmGenerateUniqueIdentifier(uid, root));
}

// A UUID suffix keeps every call apart, e.g. "<process folder>/sr-<uuid>", so two studies or SRs
// never share a folder; the result of mkpath is not checked.
QString uniqueFolder(const QString& name) {
  const QString path = reporttest::processFolder() + "/" + name + "-" +
                       QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDir().mkpath(path);
  return path;
}

}  // namespace

DicomDatabase* newDatabase() {
  auto* db = new DicomDatabase(uniqueFolder(QStringLiteral("db")));
  DicomDatabase::setActiveLocalDatabase(db);
  BrowserController::currentBrowser()->setDatabase(db);
  return db;
}

// The spec is copied so the caller's is left as it was; the new study UID makes two calls with the
// same spec yield two studies, and that UID then finds the imported one.
DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec) {
  hosttesting::StudySpec study = spec;
  study.studyInstanceUID = newUID(SITE_STUDY_UID_ROOT);
  db->addFilesAtPaths(hosttesting::writeStudy(uniqueFolder(QStringLiteral("images")), study));
  return db->studyWithInstanceUID(study.studyInstanceUID);
}

// Only the first image series is tried: if no viewer can be made for it, null is returned without
// trying later series. EXPECT rather than ASSERT lets the viewer be returned even if exposure
// times out.
ViewerController* openViewer(DicomStudy* study) {
  for (DicomSeries* s : study->series()) {
    if (DCMAbstractSyntaxUID::isNonImage(s->seriesSOPClassUID())) continue;
    QString error;
    ViewerController* v = ViewerController::newViewerForSeries(s, &error);
    if (!v) return nullptr;
    v->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
    return v;
  }
  return nullptr;
}

DicomImage* addSR(DicomStudy* study, const QByteArray& payload, int number,
                  const QString& description, bool newSeries,
                  const std::function<void(DcmDataset&)>& edit) {
  // The loop overwrites reference, so it ends as the first image of the last non-SR series that
  // has images; with no such series nothing is written.
  DicomImage* reference = nullptr;
  for (DicomSeries* s : study->series())
    if (!DCMAbstractSyntaxUID::isStructuredReport(s->seriesSOPClassUID()) && !s->images().isEmpty())
      reference = s->images().first();
  if (!reference) return nullptr;
  const QString path = uniqueFolder(QStringLiteral("sr")) + "/sr.dcm";
  SRAnnotation sr(payload, path, reference, number, description);
  if (newSeries) sr.setSeriesInstanceUID(newUID(SITE_SERIES_UID_ROOT));
  if (!sr.writeToFileAtPath(path)) return nullptr;
  // The edit pass reloads the written file, lets the callback change its dataset, deletes the file
  // and saves it again in explicit little endian; a failed load or save returns null before
  // anything is imported.
  if (edit) {
    DcmFileFormat file;
    if (file.loadFile(QFile::encodeName(path).constData()).bad()) return nullptr;
    edit(*file.getDataset());
    QFile::remove(path);
    if (file.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).bad())
      return nullptr;
  }
  const QList<DicomImage*> added = study->database()->addFilesAtPaths({path});
  return added.isEmpty() ? nullptr : added.first();
}

// Number and description must both match; every match is returned, so a test can tell one series
// from several sharing the pair.
QList<DicomSeries*> seriesOf(DicomStudy* study, int number, const QString& description) {
  QList<DicomSeries*> found;
  for (DicomSeries* s : study->series())
    if (s->id() == number && s->name() == description) found << s;
  return found;
}

std::optional<QVariant> payloadOf(const QString& srPath) {
  SRAnnotation sr(srPath);
  if (!sr.isValid()) return std::nullopt;
  return n2::PropertyList::fromXml(sr.dataEncapsulated());
}

QByteArray plist(const QVariantMap& dictionary) {
  return n2::PropertyList::toXml(dictionary).value_or(QByteArray());
}

// The previous sink is kept for the destructor, so nested captures unwind in reverse order.
LogCapture::LogCapture() {
  m_previous = n2::setLogSink([this](const QString& line) { lines << line; });
}

LogCapture::~LogCapture() {
  n2::setLogSink(m_previous);
}

// The dirty rectangle is ignored and the whole square is redrawn on each call, counted in draws;
// save and restore keep the design transform from reaching later painting.
void TestDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(dirtyRect);
  ++draws;
  painter.save();
  concatTransform(painter);
  painter.fillRect(QRectF(0, 0, 20, 20), QColor(255, 0, 0));
  painter.restore();
}

TestWindowController::TestWindowController()
    : fwtest::TDYStructuredReportWindowController(QStringLiteral("TestWindowController")) {}

TestWindowController::~TestWindowController() {
  if (destroyedCounter) ++*destroyedCounter;
}

// A null result means nothing is saved; with no conclusion view the conclusion is an empty string.
std::optional<QVariantMap> TestWindowController::dictionaryRepresentation() {
  if (!saves) return std::nullopt;
  return QVariantMap{{QStringLiteral("conclusion"),
                      conclusionTextView() ? conclusionTextView()->toPlainText() : QString()},
                     {QStringLiteral("items"), items}};
}

// Every map is appended to loaded; items is replaced whole (an absent key empties it), and only a
// non-empty "unread" list reports a partial restore.
void TestWindowController::loadFromDictionary(const QVariantMap& dictionary) {
  loaded << dictionary;
  items = dictionary.value(QStringLiteral("items")).toList();
  if (conclusionTextView())
    conclusionTextView()->setPlainText(dictionary.value(QStringLiteral("conclusion")).toString());
  const QStringList unread = dictionary.value(QStringLiteral("unread")).toStringList();
  if (!unread.isEmpty()) savedStateRestoredPartly(unread);
}

namespace {

struct TestRestored : fwtest::TDYStructuredReportWindowController::RestoredRepresentation {
  QVariantMap dictionary;
};

}  // namespace

std::unique_ptr<TestWindowController::RestoredRepresentation>
TestWindowController::restoreRepresentation(const QVariantMap& dictionary) {
  ++restores;
  auto restored = std::make_unique<TestRestored>();
  restored->dictionary = dictionary;
  restored->notRead = dictionary.value(QStringLiteral("unread")).toStringList();
  return restored;
}

// The downcast holds only for objects made by restoreRepresentation above, which always builds a
// TestRestored.
void TestWindowController::loadRestoredRepresentation(
    std::unique_ptr<RestoredRepresentation> restored) {
  loadFromDictionary(static_cast<TestRestored&>(*restored).dictionary);
}

// Each key may be absent, but a present one needs its type: {} and {"items": []} pass,
// {"conclusion": 3} fails. The reason argument is never filled.
bool TestWindowController::isValidRepresentation(const QVariantMap& dictionary, QString*) const {
  const QVariant conclusion = dictionary.value(QStringLiteral("conclusion"));
  const QVariant list = dictionary.value(QStringLiteral("items"));
  const QVariant unread = dictionary.value(QStringLiteral("unread"));
  return (!conclusion.isValid() || conclusion.typeId() == QMetaType::QString) &&
         (!list.isValid() || list.typeId() == QMetaType::QVariantList) &&
         (!unread.isValid() || unread.typeId() == QMetaType::QVariantList);
}

QWidget* TestWindowController::diagramView() {
  window();
  return diagram;
}

QString TestWindowController::CSVStringIncludingHeaders(bool includeHeaders) {
  return CSVStringWithHeaders(includeHeaders ? QStringList{"Name", "Size"} : QStringList{},
                              {{"Lesion \"A\"", "12"}, {QStringLiteral("Lésion B"), "7"}});
}

// The base interface comes first, since the diagram joins its central widget's layout; the object
// name lets tests find the view.
void TestWindowController::setupInterface(QMainWindow* window) {
  fwtest::TDYStructuredReportWindowController::setupInterface(window);
  diagram = new TestDiagramView(window->centralWidget());
  diagram->setObjectName(QStringLiteral("diagramView"));
  diagram->setFixedSize(254, 290);
  window->centralWidget()->layout()->addWidget(diagram);
}

}  // namespace windowtest

#include "moc_WindowTestSupport.cpp"
