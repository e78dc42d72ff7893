/*
 * Finds the front-most visible host viewer window and reaches from its controller to a 2D view, a
 * 3D view or the study it shows. It also takes a picture of a 2D view with its overlays briefly
 * switched off, turns portrait pictures to landscape, sorts ROIs by kind, and maps each capture
 * toggle to its row of rules. currentDCMView and currentVRView start from currentWindowController,
 * so each call reads the window order as it is at that moment. imageFromDCMView changes the view's
 * display state and puts every change back before it returns.
 */
#include "TAVICapture.h"

#include <QHash>
#include <QPointer>
#include <QTransform>

#include "host/CPRController.h"
#include "host/CRVWindow.h"
#include "host/DCMView.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/MPRController.h"
#include "host/ROI.h"
#include "host/VRController.h"
#include "host/ViewerController.h"

namespace tavi {

// Windows are walked in the host's order, and qobject_cast skips anything that is not a CRVWindow.
// The first visible viewer decides the result: if its controller is null, the result is null and
// later windows are not tried.
QObject* TAVICapture::currentWindowController() {
  for (QWidget* window : HostApplication::orderedWindows()) {
    auto* viewer = qobject_cast<CRVWindow*>(window);
    if (viewer && HostApplication::isWindowVisible(viewer)) return viewer->windowController();
  }
  return nullptr;
}

DCMView* TAVICapture::currentDCMView() {
  QObject* controller = currentWindowController();
  // The controller kinds are tried in turn; any other kind, a VR controller included, yields no 2D
  // view.
  if (auto* viewer = qobject_cast<ViewerController*>(controller)) return viewer->imageView();
  if (auto* mpr = qobject_cast<MPRController*>(controller)) return mpr->selectedView();
  if (auto* cpr = qobject_cast<CPRController*>(controller)) {
    // The CPR viewer may have no cprView, so its reformation view is guarded; any other candidate
    // may also be null.
    const QList<DCMView*> candidates{
        cpr->selectedView(), cpr->cprView() ? cpr->cprView()->reformationView() : nullptr,
        cpr->topTransverseView(), cpr->middleTransverseView(), cpr->bottomTransverseView()};
    // The first non-null candidate that is the key view wins. If none is key, the result is null
    // even when the CPR has a selected view.
    for (DCMView* view : candidates)
      if (view && view->isKeyView()) return view;
  }
  return nullptr;
}

VRView* TAVICapture::currentVRView() {
  // A null controller, or one that is not a VRController, casts to null, which gives a null view.
  auto* vr = qobject_cast<VRController*>(currentWindowController());
  return vr ? vr->view() : nullptr;
}

DicomStudy* TAVICapture::studyOfViewer(QObject* controller) {
  // A 2D viewer answers directly; the MPR, CPR and VR controllers answer through the 2D viewer
  // they belong to.
  if (auto* viewer = qobject_cast<ViewerController*>(controller)) return viewer->currentStudy();
  ViewerController* viewer = nullptr;
  if (auto* mpr = qobject_cast<MPRController*>(controller)) viewer = mpr->viewer();
  if (auto* cpr = qobject_cast<CPRController*>(controller)) viewer = cpr->viewer();
  if (auto* vr = qobject_cast<VRController*>(controller)) viewer = vr->viewer();
  // An unknown controller kind, or a reformatting controller without a viewer, gives null.
  return viewer ? viewer->currentStudy() : nullptr;
}

TAVICapture::Source TAVICapture::sourceOf(const DicomStudy* reported, const DicomStudy* shown) {
  // Pointer identity comes first, so two nulls also count as the reported study.
  if (reported == shown) return Source::ReportedStudy;
  if (!reported || !shown) return Source::OtherPatient;
  // An empty UID on the report never matches, so two studies that both lack a UID fall through to
  // the patient check.
  if (!reported->studyInstanceUID().isEmpty() &&
      reported->studyInstanceUID() == shown->studyInstanceUID())
    return Source::ReportedStudy;
  // Names are compared after collapsing whitespace and case-folding; "  Ann   Lee" and "ann lee"
  // both become "ann lee".
  const auto name = [](const DicomStudy* s) { return s->name().simplified().toCaseFolded(); };
  // A report with neither patient ID nor name can never be the same patient, even when the shown
  // study is equally blank.
  const bool known = !reported->patientID().isEmpty() || !name(reported).isEmpty();
  const bool samePatient = known && reported->patientID() == shown->patientID() &&
                           name(reported) == name(shown) &&
                           reported->dateOfBirth() == shown->dateOfBirth();
  return samePatient ? Source::OtherStudyOfPatient : Source::OtherPatient;
}

QImage TAVICapture::imageFromDCMView(DCMView* view) {
  if (!view) return QImage();
  // Only a CPR reformation view has transverse lines; for any other view the cast is null and the
  // lines are not touched.
  auto* reformation = qobject_cast<CPRReformationView*>(view);
  const bool lines = reformation && reformation->displayTransverseLines();
  if (reformation) reformation->setDisplayTransverseLines(false);
  // Each ROI's own text-box flag comes back after the picture.
  QHash<ROI*, bool> textBoxes;
  // QPointer lets the restore loop skip an ROI that is destroyed while the picture is taken; the
  // hash keeps the raw pointer only as a lookup key.
  QList<QPointer<ROI>> rois;
  for (ROI* roi : view->curRoiList()) {
    textBoxes.insert(roi, roi->displayTextualData());
    rois.append(roi);
    roi->setDisplayTextualData(false);
  }
  const long annotations = view->annotationType();
  // The current level is saved on the line above so that it can be put back after the picture.
  view->setAnnotationType(1);
  // The picture is taken only after every overlay is off; the restores below come after it.
  const QImage picture = view->nsimage();
  if (reformation) reformation->setDisplayTransverseLines(lines);
  for (const QPointer<ROI>& roi : rois)
    if (roi) roi->setDisplayTextualData(textBoxes.value(roi.data(), true));
  view->setAnnotationType(annotations);
  return picture;
}

QImage TAVICapture::horizontalImageWithImage(const QImage& image) {
  // A null image, or one already wider than high, is returned unchanged. A square picture is not
  // wider than high, so 400×400 is turned, while 500×300 stays as it is.
  if (image.isNull() || image.width() > image.height()) return image;
  // A quarter turn clockwise (y down): the top edge becomes the right edge. A right-angle turn
  // moves pixels without resampling.
  return image.transformed(QTransform().rotate(90));
}

QList<ROI*> TAVICapture::lengthROIsFromList(const QList<ROI*>& rois) {
  QList<ROI*> out;
  // Null entries are dropped, and the list keeps its order.
  for (ROI* roi : rois)
    if (roi && roi->type() == tLength) out.append(roi);
  return out;
}

QList<ROI*> TAVICapture::areaROIsFromList(const QList<ROI*>& rois) {
  QList<ROI*> out;
  for (ROI* roi : rois) {
    if (!roi) continue;
    // The seven kinds below count as areas; every other kind is left out of the result.
    switch (roi->type()) {
      case tRectangle:
      case tOval:
      case tOPolygon:
      case tCPolygon:
      case tPencil:
      case tPlain:
      case tFilledArea:
        out.append(roi);
        break;
      default:
        break;
    }
  }
  return out;
}

void TAVICapture::setNameForROI(const QString& name, ROI* roi) {
  if (!roi) return;
  const QString present = roi->name();
  // A name equal to the English placeholder or to the host's translation of it counts as no name.
  // Any other name, including one set by the user, is kept.
  if (present.isEmpty() || present == QLatin1String("Unnamed") ||
      present == HostApplication::localizedString(QStringLiteral("Unnamed")))
    roi->setName(name);
}

QString TAVICapture::twoDViewerNeeded() {
  return QStringLiteral("Open a 2D viewer, an MPR or a CPR to capture this finding.");
}

TAVICapture::Row TAVICapture::rule(TAVIButton button) {
  // This text is shared by the four single-length findings.
  const QString one = QStringLiteral("Expected: exactly one ROI, a length line.");
  switch (button) {
    case TAVIButton::AscendingAorta:
      return {button, Rule::OneLength, QStringLiteral("Ascending Aorta"), one};
    case TAVIButton::SinoTubularJunction:
      return {button, Rule::OneLength, QStringLiteral("Sino-Tubular Junction"), one};
    case TAVIButton::SinusOfValsalva:
      return {button, Rule::ThreeLengths, QStringLiteral("Sinus of Valsalva"),
              QStringLiteral("Expected: exactly 3 ROIs, all length lines.")};
    case TAVIButton::AorticValveAnnulus:
      return {button, Rule::Annulus, QStringLiteral("Aortic Valve Annulus"),
              QStringLiteral("Expected: exactly two length lines (width and height) and one area "
                             "ROI; points, arrows and texts are left aside.")};
    case TAVIButton::AorticValve:
      // An empty mismatch text: this finding checks no ROIs, so it has no alert text.
      return {button, Rule::PictureOnly, QStringLiteral("Aortic Valve"), QString()};
    case TAVIButton::LeftMainOstium:
      return {button, Rule::OneLength, QStringLiteral("Left Main Ostium"), one};
    case TAVIButton::RightCoronaryOstium:
      return {button, Rule::OneLength, QStringLiteral("Right Coronary Ostium"), one};
    case TAVIButton::ThoracicAorta:
      // Only the four MinDiameter findings set turned, so only their pictures go to landscape.
      return {button, Rule::MinDiameter, QStringLiteral("Thoracic Aorta"), QString(), true};
    case TAVIButton::AbdominalAorta:
      return {button, Rule::MinDiameter, QStringLiteral("Abdominal Aorta"), QString(), true};
    case TAVIButton::LeftIliacArtery:
      return {button, Rule::MinDiameter, QStringLiteral("Left Iliac Artery"), QString(), true};
    case TAVIButton::RightIliacArtery:
      return {button, Rule::MinDiameter, QStringLiteral("Right Iliac Artery"), QString(), true};
    case TAVIButton::Tortuosity:
      return {button, Rule::Tortuosity, QStringLiteral("Tortuosity Image"),
              QStringLiteral("Open a 2D viewer or a 3D VR.")};
    case TAVIButton::OptimalProjectionAngle:
      return {button, Rule::Angles, QStringLiteral("Optimal Projection Angle"),
              QStringLiteral("Open the 3D VR to get the optimal projection angle.")};
  }
  // This is reached only for a button value that no case covers; it gives a picture-only row with
  // an empty name.
  return {button, Rule::PictureOnly, QString(), QString()};
}

}  // namespace tavi
