#pragma once
// Pictures and measurements from the host's viewers for the TAVI findings.
//
// The viewer: the front-most visible host viewer window (CRVWindow) in the application's window
// order; the report window and every other window are passed over. Its 2D view: the 2D viewer's
// image view, the MPR viewer's selected view, or the first of the CPR viewer's selected,
// reformation, top, middle and bottom transverse views that has the keyboard focus. Its 3D view:
// the 3D viewer's view. At most one of the two exists.
//
// A picture is taken with the ROI text boxes, the CPR transverse lines and the annotations (level
// 1) out of the way; each ROI gets its own text-box flag back, the lines and the level theirs.
//
// A picture or a measurement is taken only from the report's patient: the caller asks sourceOf()
// first, before anything of the viewer is touched.
//
// The rules of each finding (which ROIs it needs, what it keeps) are a table: rule(). Main
// thread only.

#include <QImage>
#include <QList>
#include <QString>

#include "TAVIFindingTable.h"

class DCMView;
class DicomStudy;
class ROI;
class VRView;
class QObject;

namespace tavi {

class TAVICapture {
 public:
  // The front-most visible viewer's controller (the viewer window itself), or null.
  static QObject* currentWindowController();
  static DCMView* currentDCMView();
  static VRView* currentVRView();
  // The study whose images the viewer (a viewer window's controller) shows; null for none.
  static DicomStudy* studyOfViewer(QObject* controller);

  // Where a viewer showing `shown` stands to a report of `reported`. A study is the report's when
  // its study instance UID is (another series of the same study included); a patient is the
  // report's when patient ID, name and birth date all agree, and one of ID and name is given.
  enum class Source { ReportedStudy, OtherStudyOfPatient, OtherPatient };
  static Source sourceOf(const DicomStudy* reported, const DicomStudy* shown);

  // The view's picture without ROI texts, transverse lines or annotations; null for no view.
  static QImage imageFromDCMView(DCMView* view);
  // A picture that is not wider than high, turned a quarter turn clockwise (its top edge becomes
  // the right edge); a wider one as it is.
  static QImage horizontalImageWithImage(const QImage& image);

  static QList<ROI*> lengthROIsFromList(const QList<ROI*>& rois);
  static QList<ROI*> areaROIsFromList(const QList<ROI*>& rois);
  // Gives `roi` the name unless it already has one of its own (anything but "", "Unnamed" or
  // the host's translation of it).
  static void setNameForROI(const QString& name, ROI* roi);

  // What a capture toggle takes and asks of the ROIs.
  enum class Rule {
    OneLength,     // exactly one length ROI: "parameter"
    ThreeLengths,  // exactly three length ROIs: "diameter1" to "diameter3"
    Annulus,       // exactly two length ROIs and one area ROI, besides ROIs of neither kind
                   // (points, arrows, texts), which measure nothing: "width", "height", "area"
    PictureOnly,   // the picture alone
    MinDiameter,   // any ROIs; the smallest length, when there is a length ROI
    Tortuosity,    // the 2D picture (taken bare, not turned), else the 3D view's
    Angles,        // the 3D view's three angles
  };
  struct Row {
    TAVIButton button;
    Rule rule;
    // The finding's name (alert title, ROI name) and the alert's text, English keys. The text
    // says which ROIs the finding needs, by kind: a wrong kind of ROI is as wrong as a count.
    QString name;
    QString mismatch;
    // The picture is turned to landscape.
    bool turned = false;
  };
  static Row rule(TAVIButton button);
  // The alert text of a finding taken from a 2D view when the 3D view is in front: no ROI
  // there can help, the finding needs another viewer.
  static QString twoDViewerNeeded();
};

}  // namespace tavi
