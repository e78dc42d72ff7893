#pragma once
// The host library's late-loaded modules: the code that needs VTK (reformation sampling and the
// 3D viewer's rendering) and poppler + cairo (PDF to SVG) lives in libcorviahost_vtk.so and
// libcorviahost_pdf.so beside libcorviahost.so, loaded with dlopen the first time a feature
// needs them, so the program starts without mapping those libraries. Each module exports one
// C entry returning a table of factory functions that starts with its version; the types here
// are the host's own (no VTK, poppler or cairo type). The modules link only VTK or poppler and
// Qt, not the host library, so that every program linking the host library can depend on them
// being built.
//
// A module that is missing, fails to load or has another version is reported as an error text
// by the accessors below; the answer (module or error) is kept for the life of the process.
// Thread-safe.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "ModuleLoader.h"
#include "VolumeGeometry.h"

class SeriesVolume;

namespace hostmodules {

// ---- libcorviahost_vtk.so ----

// Linear sampling of one volume (VTK's reslice and interpolator). The volume's lowest value
// outside it.
class VolumeSampler {
 public:
  virtual ~VolumeSampler() = default;
  // Samples on the plane through local point `origin` spanned by the local unit directions
  // `u` (columns, every `spacingX`) and `w` (rows, every `spacingY`), row by row into `out`
  // (width * height values, every one written). Main thread only for one sampler.
  virtual void reslice(const hostgeom::Vec3& origin, const hostgeom::Vec3& u,
                       const hostgeom::Vec3& w, int width, int height, double spacingX,
                       double spacingY, float* out) = 0;
  // Samples at `count` local points; may be called from several threads at once.
  virtual void sampleLocal(const hostgeom::Vec3* local, size_t count, float* out) const = 0;
};

// A volume rendering of one volume seen through a camera (patient coordinates). The camera may be
// read and turned on any thread, also while a frame is drawn (from the camera it is given). Frames
// are drawn on one thread: VTK's render window and its GL context belong to the thread that drew
// the first frame, so a scene that has drawn a frame is destroyed on that thread too.
class VolumeScene {
 public:
  virtual ~VolumeScene() = default;
  virtual hostgeom::Vec3 focalPoint() const = 0;
  virtual hostgeom::Vec3 position() const = 0;
  virtual hostgeom::Vec3 viewUp() const = 0;
  virtual hostgeom::Vec3 directionOfProjection() const = 0;
  virtual void setView(const hostgeom::Vec3& focalPoint, const hostgeom::Vec3& position,
                       const hostgeom::Vec3& viewUp) = 0;
  virtual void setViewAngle(double degrees) = 0;
  // Turns up or down about the focal point, keeping the view-up orthogonal.
  virtual void elevation(double degrees) = 0;
  virtual void roll(double degrees) = 0;
  virtual void zoom(double factor) = 0;
  // What the camera is at a moment: a frame drawn later from it shows the volume from there,
  // whatever turns came meanwhile.
  struct Camera {
    hostgeom::Vec3 focalPoint, position, viewUp;
    double viewAngle = 30;
  };
  virtual Camera camera() const = 0;
  // A frame of `size` pixels (device pixel ratio 1) seen from `camera`; null when nothing could
  // be read back. Needs a display (the caller checks). `interactive`, while the view is being
  // turned: sampled as VTK samples while its interactor turns a view, the ray caster choosing how
  // many rays (and longer steps along them) it can draw at VTK's interactive rate; else full
  // quality, a ray a pixel.
  virtual QImage render(const QSize& size, bool interactive, const Camera& camera) = 0;
  // The distance between the rays of the last frame drawn, in pixels (1: a ray a pixel); 0
  // before the first. On the thread that draws the frames.
  virtual double lastRaySpacing() const = 0;
  // How far a preparation got, in steps of the volume's slices (`total` known once it starts),
  // the flag that stops it, and what holds it; read and set from any thread.
  struct Progress {
    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0}, total{0};
    // While this is above 0 (views being turned), the preparation waits before its next slice.
    const std::atomic<int>* holds = nullptr;
  };
  // Makes what the first frame needs over the whole volume (seconds for a large one), on any
  // thread, before the first frame (which makes it otherwise); nothing else may use the scene
  // meanwhile. Every part of it looks at `progress.cancelled` and `progress.holds` at least once a
  // slice: false once it stopped there, and the scene is then only fit to be destroyed.
  virtual bool prepare(Progress& progress) = 0;
};

constexpr int kVtkModuleVersion = 7;
struct VtkModule {
  int version;  // kVtkModuleVersion
  std::unique_ptr<VolumeSampler> (*makeSampler)(std::shared_ptr<const SeriesVolume> volume);
  // `segments` + 1 points at equal parameter steps on the spline through `points` (at least
  // three), parameterised by length, open.
  std::vector<hostgeom::Vec3> (*splinePoints)(const std::vector<hostgeom::Vec3>& points,
                                              int segments);
  // `ct`: the volume is CT in HU (vessels and bone coloured), else a plain grey ramp.
  std::unique_ptr<VolumeScene> (*makeScene)(std::shared_ptr<const SeriesVolume> volume, bool ct);
  // The bytes of the prepared scenes' gradients in the process: those of one volume once, however
  // many scenes of it there are (a scene's preparation takes those made, or being made, for
  // another of the same volume).
  qint64 (*gradientBytes)();
};

// ---- libcorviahost_pdf.so ----

constexpr int kPdfModuleVersion = 1;
struct PdfModule {
  int version;  // kPdfModuleVersion
  // The first page of `pdf` as SVG (points). False with `error` set when it cannot be read.
  bool (*firstPageToSvg)(const QByteArray& pdf, QByteArray* svg, QString* error);
};

// The modules, loaded on the first call. Null with `error` set ("<file>: <why>") when the
// module cannot be used.
const VtkModule* vtkModule(QString* error = nullptr);
const PdfModule* pdfModule(QString* error = nullptr);

// Starts loading the VTK module, once, on a thread of the caller's priority (the GUI thread's),
// for work about to need it: work below the program (long work) that loaded it itself would hold
// the system's library-loading lock for as long as busy programs keep it waiting, and the
// program's end (which takes that lock to let the libraries go) with it. The program's end waits
// for that thread. Main thread only.
void loadVtkModuleAhead();

}  // namespace hostmodules

// The C entries of the modules (extern "C", no arguments): they return the module's table.
#define CORVIAHOST_VTK_MODULE_ENTRY corviahost_vtk_module
#define CORVIAHOST_PDF_MODULE_ENTRY corviahost_pdf_module
