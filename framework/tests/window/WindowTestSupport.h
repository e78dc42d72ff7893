#pragma once
// Fixtures of the window tests: studies in a private database, viewers on them, SR series made
// on the spot, a window controller and a diagram view whose hooks the tests set, and a capture
// of log lines.

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "ReportTestSupport.h"
#include "TDYStructuredReportDiagramView.h"
#include "TDYStructuredReportWindowController.h"
#include "TestReport.h"
#include "foundation/Log.h"
#include "host/testing/StudyFixture.h"

class DcmDataset;
class DicomDatabase;
class DicomImage;
class DicomSeries;
class DicomStudy;
class ViewerController;

namespace windowtest {

// The host's study fixture, two images by default.
struct StudySpec : hosttesting::StudySpec {
  StudySpec() { images = 2; }
};

// A new empty database in the process folder, made the active and the main (browser) one.
// Owned by the caller.
DicomDatabase* newDatabase();
// Writes `spec.images` small MR images of a new study and imports them.
DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec = {});
// A shown viewer on the study's first image series.
ViewerController* openViewer(DicomStudy* study);

// Writes an SR of the study carrying `payload` (series `number` / `description`) and imports
// it. `newSeries` starts a series of its own instead of joining a matching one; `edit` may change
// the dataset before it is imported. Returns the imported image, or null.
DicomImage* addSR(DicomStudy* study, const QByteArray& payload, int number,
                  const QString& description, bool newSeries,
                  const std::function<void(DcmDataset&)>& edit = {});
// Series of the study with this number and description (any SOP class).
QList<DicomSeries*> seriesOf(DicomStudy* study, int number, const QString& description);
// The property list an SR file carries.
std::optional<QVariant> payloadOf(const QString& srPath);
QByteArray plist(const QVariantMap& dictionary);

// Collects log lines for the life of the object.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList lines;
  bool contains(const QString& text) const { return !lines.filter(text).isEmpty(); }

 private:
  n2::LogSink m_previous;
};

// A 254 x 290 design (the prostate map's size) with an opaque red 20 x 20 square at the design
// origin (bottom left) and nothing elsewhere.
class TestDiagramView : public fwtest::TDYStructuredReportDiagramView {
  Q_OBJECT
 public:
  using fwtest::TDYStructuredReportDiagramView::TDYStructuredReportDiagramView;
  QSizeF design{254, 290};
  int draws = 0;
  QSizeF initialSize() const override { return design; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
};

class TestWindowController : public fwtest::TDYStructuredReportWindowController {
  Q_OBJECT
  using Base = fwtest::TDYStructuredReportWindowController;

 public:
  TestWindowController();
  ~TestWindowController() override;

  // dictionaryRepresentation: {"conclusion": the conclusion text, "items": items} unless
  // `saves` is false (then nothing is saved). loadFromDictionary reads a state's "unread" list
  // as what it left unread (savedStateRestoredPartly).
  bool saves = true;
  QVariantList items;
  QList<QVariantMap> loaded;
  int deleteKeys = 0, resets = 0, reportsCreated = 0;
  int* destroyedCounter = nullptr;
  reporttest::TestReport testReport;
  bool hasReport = true;
  QPointer<TestDiagramView> diagram;
  std::optional<int> srSeriesID, diagramID;
  std::optional<QString> srSeriesDescription, diagramDescription;
  std::optional<qint64> maximumStateBytes;
  // The user default keeping the window's frame (none when empty), and whether it opens beside
  // its viewer.
  QString frameKey;
  bool besideViewer = false;
  QString windowFrameAutosaveName() const override { return frameKey; }
  bool opensBesideViewer() const override { return besideViewer; }
  qint64 maximumSavedStateSize() const override {
    return maximumStateBytes.value_or(Base::maximumSavedStateSize());
  }

  int DICOMSRSeriesID() const override { return srSeriesID.value_or(Base::DICOMSRSeriesID()); }
  QString DICOMSRSeriesDescription() const override {
    return srSeriesDescription.value_or(Base::DICOMSRSeriesDescription());
  }
  int diagramSeriesID() const override { return diagramID.value_or(Base::diagramSeriesID()); }
  QString diagramSeriesDescription() const override {
    return diagramDescription.value_or(Base::diagramSeriesDescription());
  }

  std::optional<QVariantMap> dictionaryRepresentation() override;
  void loadFromDictionary(const QVariantMap& dictionary) override;
  bool isValidRepresentation(const QVariantMap& dictionary, QString* why) const override;
  // A state's "unread" list (texts) is what loading it leaves unread; an older state is shown
  // from the reading restoreRepresentation made (counted in `restores`).
  int restores = 0;
  std::unique_ptr<RestoredRepresentation> restoreRepresentation(
      const QVariantMap& dictionary) override;
  void loadRestoredRepresentation(std::unique_ptr<RestoredRepresentation> restored) override;
  void deleteKeyPressed() override { ++deleteKeys; }
  void reset() override { ++resets; }
  fwtest::TDYStructuredReport* report() override { return hasReport ? &testReport : nullptr; }
  void createReport() override { ++reportsCreated; }
  QWidget* diagramView() override;
  QString CSVStringIncludingHeaders(bool includeHeaders) override;

 protected:
  void setupInterface(QMainWindow* window) override;
};

}  // namespace windowtest
