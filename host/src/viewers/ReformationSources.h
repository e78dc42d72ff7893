#pragma once
// The sources of the reformation views (DCMViewSource.h): a stack of parallel planes, a curved
// reformation along a path, and the planes across a path. Each computes the image of a position
// when it is shown and keeps it while ROIs lie on it. Main thread only.

#include <QObject>
#include <map>
#include <memory>

#include "VolumeReslicer.h"
#include "host/DCMPix.h"
#include "host/DCMViewSource.h"

class DCMView;

class ReformationSource : public QObject, public DCMViewSource {
  Q_OBJECT
 public:
  ReformationSource(DicomStudy* study, std::shared_ptr<VolumeReslicer> reslicer,
                    QObject* parent = nullptr);
  ~ReformationSource() override;

  // The view that shows this source: it receives the add notices' object and the changes.
  void setView(DCMView* view) { m_view = view; }
  DCMView* view() const { return m_view; }

  int imageCount() const override { return m_count; }
  DCMPix* imageAt(int index) override;
  QList<DCMPix*> pixList() const override;
  QList<QList<ROI*>>& roiList() override { return m_rois; }
  QList<ROI*> roisOfSlice(int index) const override { return m_rois.value(index); }
  bool addROI(ROI* roi, int index) override;
  void deleteROI(ROI* roi) override;
  DicomStudy* currentStudy() const override { return m_study; }
  void setWLWW(double wl, double ww) override;
  quint64 generation() const override { return m_generation; }

  const SeriesVolume& volume() const { return m_reslicer->volume(); }
  VolumeReslicer& reslicer() const { return *m_reslicer; }

  // The image of `index` handed over (computed here when it was not; null while ROIs lie on it),
  // and an image of `index` computed elsewhere (by a source of the same positions, on another
  // thread) taken in.
  std::unique_ptr<DCMPix> takeImage(int index);
  void adoptImage(int index, std::unique_ptr<DCMPix> pix);

 protected:
  // A new generation of `count` positions: every ROI is removed (each with the remove notice),
  // the images are dropped, and the view is told.
  void reset(int count);
  virtual std::unique_ptr<DCMPix> compute(int index) = 0;
  std::unique_ptr<DCMPix> makeImage(int width, int height, DCMPixValues values,
                                    const DCMPix::ComputedGeometry& geometry) const;

 private:
  DicomStudy* m_study;
  std::shared_ptr<VolumeReslicer> m_reslicer;
  DCMView* m_view = nullptr;
  std::map<int, std::unique_ptr<DCMPix>> m_images;
  QList<QList<ROI*>> m_rois;
  int m_count = 0;
  quint64 m_generation = 1;
  double m_wl, m_ww;
};

// Parallel planes spanned by `row` and `column`, one every `step` mm along their normal, each
// large enough to hold the whole volume seen along the normal. Planes across a volume axis are
// its voxel centres (the acquisition plane's are the slices); their pixels are the voxels when
// the rows and columns run along volume axes too.
class PlaneStackSource : public ReformationSource {
  Q_OBJECT
 public:
  using ReformationSource::ReformationSource;

  // Turns the stack: new directions (unit, perpendicular) and the plane through `through` as
  // the reference position (its index is returned). Removes every ROI.
  int setPlanes(const hostgeom::Vec3& row, const hostgeom::Vec3& column,
                const hostgeom::Vec3& through);
  const hostgeom::Vec3& row() const { return m_row; }
  const hostgeom::Vec3& column() const { return m_column; }
  hostgeom::Vec3 normal() const { return cross(m_row, m_column); }
  double step() const { return m_step; }

  // Distance along the normal (from the patient origin) of the plane at `index`, and the index
  // nearest to a distance (clamped to the stack).
  double offsetOf(int index) const { return m_reference + (index - m_referenceIndex) * m_step; }
  int indexOfOffset(double offset) const;
  hostgeom::PlaneGrid gridAt(int index) const;

 protected:
  std::unique_ptr<DCMPix> compute(int index) override;

 private:
  hostgeom::Vec3 m_row{1, 0, 0}, m_column{0, 1, 0};
  double m_step = 1, m_spacingX = 1, m_spacingY = 1;
  double m_minRow = 0, m_minColumn = 0;
  int m_width = 0, m_height = 0;
  double m_reference = 0;
  int m_referenceIndex = 0;
};

// A path shared by the curved views: its samples, and the direction its stretched reformation
// keeps (the row direction of the plane the path was drawn on).
struct CurvedPath {
  hostgeom::PathSamples samples;
  hostgeom::Vec3 lateral{1, 0, 0};
};

// The curved reformation of a path: one image, straightened or stretched. Its images lie on a
// curved surface, so they have no patient orientation.
class CurvedSource : public ReformationSource {
  Q_OBJECT
 public:
  CurvedSource(bool stretched, DicomStudy* study, std::shared_ptr<VolumeReslicer> reslicer,
               QObject* parent = nullptr);
  // A new path (null: none). Removes every ROI.
  void setPath(std::shared_ptr<const CurvedPath> path);
  bool hasFixedOrientation() const override { return false; }
  bool isStretched() const { return m_stretched; }
  // The image row of path sample `k` (-1 without a path), and the sample shown at `row`.
  double rowOfSample(int k);
  int sampleAtRow(double row);
  // Half the width of the straightened image, in mm.
  static constexpr double kHalfWidth = 40.0;

 protected:
  std::unique_ptr<DCMPix> compute(int index) override;

 private:
  void ensureLayout();
  bool m_stretched;
  std::shared_ptr<const CurvedPath> m_path;
  std::vector<int> m_rowOfSample;  // stretched: filled when computed
  bool m_layoutKnown = false;
};

// Planes across a path: position k is the plane through sample k, perpendicular to the path,
// `kFieldOfView` mm wide, its rows along the sample's normal.
class PathPlaneSource : public ReformationSource {
  Q_OBJECT
 public:
  using ReformationSource::ReformationSource;
  static constexpr double kFieldOfView = 60.0;
  static constexpr int kPixels = 240;
  void setPath(std::shared_ptr<const CurvedPath> path);
  hostgeom::PlaneGrid gridAt(int index) const;

 protected:
  std::unique_ptr<DCMPix> compute(int index) override;

 private:
  std::shared_ptr<const CurvedPath> m_path;
};
