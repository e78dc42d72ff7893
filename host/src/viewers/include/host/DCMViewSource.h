#pragma once
// Where a DCMView takes its images and ROIs from: the series of a 2D viewer (ViewerController),
// or a reformation of a series (a stack of parallel planes, a curved reformation, the planes
// across a path) that computes its images when they are shown.
//
// Positions are numbered 0 .. imageCount() - 1; each has one image and one list of ROIs. A
// reformation keeps the ROIs of every position while the user moves through them; turning its
// planes or changing its path removes them (each with CorviaRemoveROINotification) and starts
// a new generation of images. Main thread only.

#include <QList>
#include <QtGlobal>

class DCMPix;
class DicomStudy;
class ROI;

class DCMViewSource {
 public:
  virtual ~DCMViewSource();

  virtual int imageCount() const = 0;
  // The image at `index`, computed when needed; null outside the range. For a reformation it
  // stays valid while ROIs lie on it or it is shown, and at least until the next call.
  virtual DCMPix* imageAt(int index) = 0;
  // The images held now: the whole series of a 2D viewer; for a reformation, the images that
  // are computed and kept (the shown one and those carrying ROIs).
  virtual QList<DCMPix*> pixList() const = 0;

  // The ROIs of every position (index = position), and of one position (empty outside).
  virtual QList<QList<ROI*>>& roiList() = 0;
  virtual QList<ROI*> roisOfSlice(int index) const = 0;
  // Adds `roi` at `index`, takes ownership and posts CorviaAddROINotification (object: the
  // view; details "ROI": the ROI). False, deleting nothing, when the index is outside.
  virtual bool addROI(ROI* roi, int index) = 0;
  // Posts CorviaRemoveROINotification, takes the ROI out of every list and deletes it later.
  virtual void deleteROI(ROI* roi) = 0;

  // The database study of the images (not owned), or null.
  virtual DicomStudy* currentStudy() const = 0;
  // Applies a window to every image of the source, now and later.
  virtual void setWLWW(double wl, double ww) = 0;

  // Whether the images lie in planes of the patient (curved reformations do not): orientation
  // letters are given only then.
  virtual bool hasFixedOrientation() const { return true; }
  // Changes whenever the images of existing positions change (planes turned, path changed).
  virtual quint64 generation() const { return 0; }
};
