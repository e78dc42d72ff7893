// The synthetic studies: written by the DICOM module (libcorviahost_dicom.so, loaded on first
// use); the phantom's options are the host's.
#include "host/SyntheticStudyGenerator.h"

#include <cmath>

#include "DicomModules.h"
#include "SyntheticModule.h"
#include "VolumeGeometry.h"
#include "foundation/Log.h"

using hostgeom::toQVector3D;
using hostgeom::toVec3;
using hostgeom::Vec3;

namespace {

double radians(double degrees) {
  return degrees * M_PI / 180.0;
}

// The module's writers, or null with `error` (when given) set. The DICOM module is opened
// first, so that a missing one is said once in the log, by its own accessor.
const hostmodules::SyntheticWriters* writers(QString* error) {
  static const hostmodules::LoadedModule loaded = [] {
    hostmodules::LoadedModule r;
    if (!hostmodules::dicomModule(&r.error)) return r;
    r = hostmodules::loadModule("libcorviahost_dicom.so",
                                CORVIA_MODULE_STRINGIFY(CORVIAHOST_SYNTHETIC_WRITERS_ENTRY),
                                hostmodules::kSyntheticWritersVersion);
    if (!r.table)
      N2LogError(QStringLiteral("%1 (synthetic studies cannot be written)").arg(r.error));
    return r;
  }();
  return hostmodules::moduleTable<hostmodules::SyntheticWriters>(loaded, error);
}

}  // namespace

QStringList SyntheticStudyGenerator::write(const QString& outDir, const Options& options,
                                           QString* error) {
  const hostmodules::SyntheticWriters* w = writers(error);
  return w ? w->write(outDir, options, error) : QStringList();
}

QStringList SyntheticStudyGenerator::writeSpine(const QString& outDir, QString* error) {
  const hostmodules::SyntheticWriters* w = writers(error);
  return w ? w->writeSpine(outDir, error) : QStringList();
}

QStringList SyntheticStudyGenerator::writeCTA(const QString& outDir, const CTAOptions& options,
                                              QString* error) {
  const hostmodules::SyntheticWriters* w = writers(error);
  return w ? w->writeCTA(outDir, options, error) : QStringList();
}

SyntheticStudyGenerator::CTAOptions::CTAOptions() {
  // The annulus's long axis: 15 degrees from the patient's left-right direction in its plane.
  const Vec3 a = hostgeom::normalized(toVec3(rootAxis));
  const Vec3 e1 = hostgeom::normalized(Vec3{1, 0, 0} - a * a.x);
  annulusMajorAxis = toQVector3D(hostgeom::rotated(e1, a, 15));
}

QList<QVector3D> SyntheticStudyGenerator::CTAOptions::leftIliacPath() const {
  return {{2, 15, -385},  {20, 17, -420}, {38, 16, -455},
          {52, 10, -490}, {62, 2, -515},  {68, -4, -537}};
}

QList<QVector3D> SyntheticStudyGenerator::CTAOptions::rightIliacPath() const {
  // Down and out, then three bends in one plane: the sharpest turns by rightIliacMaxBend.
  const Vec3 q0{-2, 15, -385}, q1{-18, 17, -415}, q2{-26, 16, -440};
  const Vec3 in = hostgeom::normalized(q2 - q1);
  const Vec3 out = hostgeom::normalized(Vec3{-1, 0, 0} - in * dot(Vec3{-1, 0, 0}, in));
  auto heading = [&](double degrees) {
    return in * std::cos(radians(degrees)) + out * std::sin(radians(degrees));
  };
  const Vec3 q3 = q2 + heading(rightIliacMaxBend) * 20.0;
  const Vec3 q4 = q3 + heading(rightIliacMaxBend - 60) * 30.0;
  const Vec3 q5 = q4 + heading(rightIliacMaxBend - 105) * 25.0;
  const Vec3 q6{-68, -4, -537};
  return {toQVector3D(q0), toQVector3D(q1), toQVector3D(q2), toQVector3D(q3),
          toQVector3D(q4), toQVector3D(q5), toQVector3D(q6)};
}
