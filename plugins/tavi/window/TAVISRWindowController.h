#pragma once
// The TAVI report window: eleven finding pages shown one at a time in a scroll area, a pop-up
// listing them (a page whose findings are filled is marked " ✔︎"), previous and next, the
// twelve findings, their pictures, fields, choices and comments, the conclusion, and the
// framework's report, export and language actions.
//
// Pages. The controller keeps the pages for its whole life; the page shown is the scroll area's
// widget, taken back out (never replaced, which would delete it) when another page is shown.
// The window keeps its left and top edges and grows or shrinks by what the page needs, never
// beyond the screen's free area (a taller or wider page scrolls, shown from its top left); its
// frame is moved back inside that area when a page or the window manager's frame (known only
// some time after the window is shown) would put it outside. Its frame is kept under
// "TAVISRWindowFrameAutosaveName".
//
// Choices. Every item of a choice pop-up holds its English title (stored, compared, translated
// for the report); the user sees the plug-in's text for it. A stored title that no item has
// selects nothing and is logged.
//
// Toggles act on clicked(bool): on captures (capture hook), off clears the capture of its
// section. The user's own entries (comments, maximum angles, choices) go into their findings as
// they are made; texts set by the window itself do not count as entries. The measurement fields
// only show the captured values (read-only, selectable): what the window shows is what the report
// prints and the saved state keeps, picture or not.
//
// Saved state: TAVISavedState (series -173195220 "Corvia TAVI Report SR", window picture
// -1143417848 "Corvia TAVI Report Diagram"). Main thread only.

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "TAVICapture.h"
#include "TAVIFindingTable.h"
#include "TAVISRFinding.h"
#include "TAVIStructuredReportFramework.h"
#include "kit/SavedState.h"

class DicomStudy;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class ROI;

namespace Ui {
class TAVISRWindowController;
}

namespace tavi {

class TAVISRFindingImageView;
class TAVISRReport;

class TAVISRWindowController : public TAVIStructuredReportWindowController {
  Q_OBJECT
 public:
  TAVISRWindowController();
  ~TAVISRWindowController() override;

  static QString frameAutosaveName() { return QStringLiteral("TAVISRWindowFrameAutosaveName"); }
  // The page mark appended to a marked item's title.
  static QString pageMark() { return QStringLiteral(" \u2714\uFE0E"); }

  // ---- Framework hooks ----
  int DICOMSRSeriesID() const override;
  QString DICOMSRSeriesDescription() const override;
  int diagramSeriesID() const override;
  QString diagramSeriesDescription() const override;
  std::optional<QVariantMap> dictionaryRepresentation() override;
  void loadFromDictionary(const QVariantMap& dictionary) override;
  bool isValidRepresentation(const QVariantMap& dictionary, QString* why) const override;
  // loadFromDictionary is restoreRepresentation then loadRestoredRepresentation: an older
  // state the framework read to offer is shown from that one reading.
  std::unique_ptr<RestoredRepresentation> restoreRepresentation(
      const QVariantMap& dictionary) override;
  void loadRestoredRepresentation(std::unique_ptr<RestoredRepresentation> restored) override;
  TAVIStructuredReport* report() override;
  // fillReport, then the framework's report in the output type chosen before.
  void createReport() override;
  // Gives the report every section (TAVIFindingTable), whether its finding exists or not: shown
  // when it has a picture, a measurement or an entry the user made (isSectionFilled); the
  // picture as framed in its view and its letters, only when captured; the measurements (none
  // when missing); the entries as the window shows them, the choices in the report language;
  // and the conclusion.
  void fillReport();
  void reset() override;
  void setReportLanguage(const QString& language) override;

  // ---- Pages (TAVIFindingTable::pages: a page is known by its first finding) ----
  QWidget* findingView(TAVIFinding page) const;
  // Shows the page of the action (the pop-up's item action).
  void showPage(TAVIFinding page) { showFindingView(findingView(page)); }
  // Puts `page` into the scroll area and fits the window to it; nothing for null or the page
  // already shown. Whichever way a page comes to be shown, the page pop-up selects its item.
  void showFindingView(QWidget* page);
  // The window sized to the page shown: the page whole, or, taller or wider than the screen's
  // free area allows, in a scroll area as large as that area; its frame then kept inside it.
  void fitWindowToShownPage();
  // How a window fits a page (fitPage).
  struct PageFit {
    QSize box;  // the page area
    bool scrollsVertically = false;
    bool scrollsHorizontally = false;
    QRect geometry;  // the window's inside, in screen coordinates
  };
  // The fit of a page of size `page` into a window whose inside is `geometry`, framed with
  // `frameMargins` (the window manager's title bar and borders), its page area `box` now, on a
  // screen whose free area is `available` (empty: no bound). The page area takes the page
  // whole; a page taller or wider than the free area leaves room for gets the room there is,
  // plus a scroller (`scroller` its breadth) and a border (`bezel`, both sides) across. The
  // window grows or shrinks by what its page area does, keeping its left and top edges, then
  // moves the least that puts its frame inside `available` (its top-left corner when the frame
  // cannot fit).
  static PageFit fitPage(const QRect& geometry, const QMargins& frameMargins, const QSize& box,
                         const QSize& page, const QRect& available, int scroller, int bezel);
  QWidget* shownFindingView() const;
  void changeFindingViewInDirection(int step);
  void markFindingViewsPopUpButtonItemWithSelector(const QString& action, bool mark);
  void updateFindingViewsPopUpButton();
  // Whether the page's findings are filled (the condition of its mark).
  bool isPageFilled(TAVIFinding page) const;

  // ---- Choice lists: report-language texts by English title; "" for an unknown title ----
  // The calcification grades are looked up under keys of their own ("Calcifications: Mild").
  using TAVIStructuredReportWindowController::localizedString;
  static QString localizedString(const QString& title, const QMap<QString, QString>& texts);
  QString localizedNumberOfCusps(const QString& title) const;
  QString localizedTortuosityScore(const QString& title) const;
  QString localizedCalcificationsScore(const QString& title) const;

  // ---- Findings and controls (valid once the window is loaded) ----
  std::optional<TAVISRFinding>& finding(TAVIFinding f) { return m_findings[size_t(f)]; }
  const std::optional<TAVISRFinding>& finding(TAVIFinding f) const { return m_findings[size_t(f)]; }
  TAVISRFindingImageView* imageView(TAVIImageView v) const;
  QPushButton* button(TAVIButton b) const;
  QWidget* control(TAVIControl c) const;
  QComboBox* findingViewsPopUpButton() const;
  QScrollArea* findingScrollView() const;
  QWidget* findingBox() const;
  TAVISRReport* taviReport() const { return m_report; }
  // A control's text: a field's or comment's text, a pop-up's chosen English title ("" when
  // none).
  QString controlText(TAVIControl c) const;
  // Sets a control's text without it counting as a user entry; a pop-up selects the item of that
  // English title (none when unknown, logged).
  void setControlText(TAVIControl c, const QString& text);

  // ---- Actions ----
  // A toggle was clicked: on captures, off clears.
  void toggleClicked(TAVIButton b, bool on);
  // Clears what the toggle's capture stored: its section's picture, letters and measurements.
  // The user's entries stay, in the page and the finding; a finding left with nothing goes.
  void clearCapture(TAVIButton b);
  // The user changed an entry (a comment, a maximum angle, a choice): it goes into its finding,
  // made when there is none, so that it is saved and printed with or without a picture.
  void entryChanged(TAVIControl c);
  // Whether the user made the entry: a typed text that is not empty; a choice made (the finding
  // holds the title the pop-up shows).
  bool isEntryGiven(const TAVIEntry& entry) const;
  // Whether the section has anything: its picture, a measurement or an entry made.
  bool isSectionFilled(const TAVISection& section) const;
  // The report's text of an entry: as typed, or the choice in the report language; none for a
  // calcification pop-up without selection.
  std::optional<QString> reportText(const TAVIEntry& entry) const;

 public slots:
  void nextFindingView() { changeFindingViewInDirection(1); }
  void previousFindingView() { changeFindingViewInDirection(-1); }
  void openUserManual();

 protected:
  void setupInterface(QMainWindow* window) override;
  void awakeFromNib() override;
  QString windowFrameAutosaveName() const override { return frameAutosaveName(); }
  // The user draws in the viewer while the window is open: it never opens over it.
  bool opensBesideViewer() const override { return true; }
  void adjustRestoredWindowFrame() override;
  // The free area of the window's screen, and the frame the window manager put around the
  // window (none until it has framed it; both virtual for the tests).
  virtual QRect availableScreenArea() const;
  virtual QMargins windowFrameMargins() const;
  // Watches the window's frame: once the window is shown, and once the window manager has
  // framed it (its frame margins change), it is fitted to its page and its screen again.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Captures the toggle's section from the viewer in front by its rule (TAVICapture); true when
  // it was stored. Only the report's study is taken without a question: another patient's
  // viewer is refused, another study of the same patient asked about (an alert naming both);
  // the answer holds only for the viewer asked about, still in front when it comes (another
  // viewer brought forward meanwhile: nothing is taken, and the user is told). A failed capture
  // changes nothing but the toggle, which goes off.
  virtual bool capture(TAVIButton b);

 private:
  // What a capture took: the picture and the letters of its view, the measurements by value
  // name, and the names its ROIs are given once it is stored.
  struct Captured {
    QImage picture;
    std::optional<QStringList> letters;
    QList<std::pair<QString, float>> values;
    QList<std::pair<ROI*, QString>> names;
  };
  // Whether the viewer in front may give this report a capture (see capture()).
  bool mayCaptureFromViewerInFront(const TAVICapture::Row& row);
  // A study as the alerts name it: the patient's name, ID and birth date, the study's date and
  // description.
  QString describedStudy(const DicomStudy* study) const;
  // Takes the picture and the ROIs' measurements of the row from the viewer in front; none
  // (after the row's alert, if it has one) when they do not match its rule.
  std::optional<Captured> take(const TAVICapture::Row& row);
  // The measurements and ROI names of `rois` by the row's rule; false when they do not match.
  bool measure(const TAVICapture::Row& row, const QList<ROI*>& rois, Captured* captured) const;
  // Stores a capture in its section's finding (made when there is none), view and fields, then
  // names the ROIs.
  void store(const TAVISection& section, const Captured& captured);
  // Removes the finding when none of its sections has anything left.
  void dropFindingIfEmpty(TAVIFinding kind);
  // The finding's alert: its name, its rule's text (or `text`), "OK".
  void alertMismatch(const TAVICapture::Row& row, const QString& text = QString());
  // Shows the page of the pop-up item at `index` (which selects that item).
  void selectFindingViewItem(int index);
  // Selects the pop-up item whose action shows `page`; nothing for a page without one.
  void selectFindingViewsPopUpButtonItemOfPage(const QWidget* page);
  void findOutlets(QMainWindow* window);

  std::unique_ptr<Ui::TAVISRWindowController> m_ui;
  TAVISRReport* m_report;
  // By the page's first finding (none for a finding on another's page).
  std::array<QPointer<QWidget>, kTAVIFindingCount> m_pages;
  std::array<std::optional<TAVISRFinding>, kTAVIFindingCount> m_findings;
  // The top-level entries a restore could not read, written back with the next save.
  kit::UnreadValues m_unread;
  std::array<QPointer<TAVISRFindingImageView>, kTAVIImageViewCount> m_imageViews;
  std::array<QPointer<QPushButton>, kTAVIButtonCount> m_buttons;
  std::array<QPointer<QWidget>, kTAVIControlCount> m_controls;
  // Set while the window fills its own controls: no text change counts as an entry then.
  int m_settingTexts = 0;
  // The frame margins the window was last fitted with, and whether a fit for new ones waits.
  QMargins m_fittedFrameMargins;
  bool m_frameFitPending = false;
};

}  // namespace tavi
