#pragma once
// What an ROI needs of the view that shows it: to be drawn again, and to leave the lists of what
// the view shows. The image view (DCMView) is one; through this the ROI knows no more of it.
// Main thread only.

class DCMView;
class QObject;
class ROI;

class ROIDisplay {
 public:
  // The view as the plug-ins know it (ROI::curView), and the object whose destruction ends the
  // ROI's link to it.
  virtual DCMView* displayingView() = 0;
  virtual QObject* displayObject() = 0;
  // Draws the ROIs again (a colour, a line width or a text flag changed).
  virtual void redrawROIs() = 0;
  // Takes `roi` out of every list of what the view shows: with postNotification as the source's
  // deleteROI does (CorviaRemoveROINotification, then a deletion later), else silently, leaving
  // the ROI to its caller.
  virtual void removeROI(ROI* roi, bool postNotification) = 0;

 protected:
  ~ROIDisplay() = default;
};
