// The synthetic CT angiography for TAVI planning: a phantom of the left heart, aortic root,
// aorta and iliac arteries, sampled into two axial CT series in Hounsfield units.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "SyntheticModuleParts.h"
#include "SyntheticSupport.h"
#include "VolumeGeometry.h"
#include "host/SyntheticStudyGenerator.h"

using hostgeom::toQVector3D;
using hostgeom::toVec3;
using hostgeom::Vec3;

namespace corviadicom {

namespace {

double radians(double degrees) {
  return degrees * M_PI / 180.0;
}
double smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}
double inEllipsoid(const Vec3& p, const Vec3& c, const Vec3& semi) {
  const Vec3 d = p - c;
  return d.x * d.x / (semi.x * semi.x) + d.y * d.y / (semi.y * semi.y) +
         d.z * d.z / (semi.z * semi.z);
}
// The angle of `v` in the plane of the unit vectors e1, e2 (radians).
double angleIn(const Vec3& v, const Vec3& e1, const Vec3& e2) {
  return std::atan2(dot(v, e2), dot(v, e1));
}
double wrap(double a) {
  while (a > M_PI) a -= 2 * M_PI;
  while (a < -M_PI) a += 2 * M_PI;
  return a;
}

// A point of a vessel's centre line: position, distance along the line, lumen radius.
struct TubeSample {
  Vec3 c;
  double s;
  double r;
};

// The centre line through `corners` with each corner rounded (a quadratic curve whose tangent
// turns by the corner's angle), sampled about every `step` mm. Radii are given per corner and
// run linearly along each side.
std::vector<TubeSample> roundedLine(const std::vector<Vec3>& corners,
                                    const std::vector<double>& radii, double fillet, double step) {
  const size_t n = corners.size();
  std::vector<Vec3> start(n), end(n);  // where each corner's rounding starts and ends
  for (size_t i = 0; i < n; ++i) {
    start[i] = end[i] = corners[i];
    if (i == 0 || i + 1 == n) continue;
    const Vec3 in = corners[i] - corners[i - 1], out = corners[i + 1] - corners[i];
    const Vec3 u = hostgeom::normalized(in), v = hostgeom::normalized(out);
    const double turn = std::acos(std::clamp(dot(u, v), -1.0, 1.0));
    const double t = std::min(fillet * std::tan(turn / 2),
                              0.45 * std::min(hostgeom::norm(in), hostgeom::norm(out)));
    start[i] = corners[i] - u * t;
    end[i] = corners[i] + v * t;
  }
  std::vector<TubeSample> out;
  double s = 0;
  Vec3 last = corners[0];
  auto add = [&](const Vec3& p, double r) {
    s += hostgeom::norm(p - last);
    last = p;
    out.push_back({p, s, r});
  };
  out.push_back({corners[0], 0, radii[0]});
  for (size_t i = 0; i + 1 < n; ++i) {
    // The side from the end of corner i's rounding to the start of corner i+1's.
    const Vec3 a = end[i], b = start[i + 1];
    const int m = std::max(1, int(std::ceil(hostgeom::norm(b - a) / step)));
    for (int k = 1; k <= m; ++k)
      add(a + (b - a) * (double(k) / m), radii[i] + (radii[i + 1] - radii[i]) * (double(k) / m));
    if (i + 2 == n) break;
    // The rounding of corner i+1.
    const Vec3 p0 = start[i + 1], p1 = corners[i + 1], p2 = end[i + 1];
    const int q = std::max(2, int(std::ceil(2 * hostgeom::norm(p2 - p0) / step)));
    for (int k = 1; k <= q; ++k) {
      const double t = double(k) / q;
      add(p0 * ((1 - t) * (1 - t)) + p1 * (2 * t * (1 - t)) + p2 * (t * t), radii[i + 1]);
    }
  }
  return out;
}

// The phantom, in patient coordinates.
class Phantom {
 public:
  explicit Phantom(const SyntheticStudyGenerator::CTAOptions& o) : m_o(o) {
    m_a0 = toVec3(o.annulusCenter);
    m_axis = hostgeom::normalized(toVec3(o.rootAxis));
    m_e1 = hostgeom::normalized(Vec3{1, 0, 0} - m_axis * m_axis.x);
    m_e2 = cross(m_axis, m_e1);
    m_major = angleIn(toVec3(o.annulusMajorAxis), m_e1, m_e2);
    // Cusps: the right one towards the front and right, the left one next towards the left and
    // back, the non-coronary one the third.
    const double right = angleIn(Vec3{-0.5, -0.85, 0}, m_e1, m_e2);
    const double leftWish = angleIn(Vec3{0.8, 0.4, 0}, m_e1, m_e2);
    const double c1 = wrap(right + radians(120)), c2 = wrap(right - radians(120));
    const double left = std::abs(wrap(c1 - leftWish)) < std::abs(wrap(c2 - leftWish)) ? c1 : c2;
    m_cusp = {left, right, left == c1 ? c2 : c1};  // left, right, non-coronary
    m_stj = o.stjDiameter / 2;
    for (int k = 0; k < 3; ++k) m_lobe[size_t(k)] = o.sinusDiameters[k] - m_stj;
    m_apex = hostgeom::normalized(Vec3{0.55, -0.45, -0.70});
    m_lvCenter = m_a0 - m_axis * 20.0 + m_apex * 35.0;
    buildVessels();
  }

  const std::vector<std::vector<TubeSample>>& vessels() const { return m_vessels; }

  // Tissue (everything but contrast-filled lumen and calcium), HU.
  double background(const Vec3& p) const {
    const double body = inEllipsoid({p.x, p.y, 0}, {0, 12, 0}, {122, 96, 1});
    if (body > 1) return -1000;          // air
    double v = body > 0.76 ? -100 : 35;  // subcutaneous fat, then soft tissue
    // Spine: vertebral bodies with a dense rim, discs between them.
    const double spine = inEllipsoid({p.x, p.y, 0}, {0, 68, 0}, {17, 16, 1});
    if (spine < 1 && p.z > -470) {
      const double level = std::fmod(p.z + 1000.0, 32.0);
      if (level < 7) return 85;
      return spine > 0.8 ? 850 : 320;
    }
    if (inEllipsoid({p.x, p.y, 0}, {0, 90, 0}, {8, 8, 1}) < 1 && p.z > -470) return 15;  // cord
    // Liver, right upper abdomen.
    if (inEllipsoid(p, {-58, 8, -235}, {55, 60, 72}) < 1) v = 75;
    // Left heart: myocardium around the left ventricle, left atrium (contrast-filled).
    if (dot(p - m_a0, m_axis) < -6 && lvInside(p, 10) < 1) v = 120;
    if (inEllipsoid(p, m_a0 + Vec3{2, 38, 4}, {18, 18, 18}) < 1) return m_o.lumenHU - 30;
    // Lungs, above the diaphragm, outside the heart.
    if (v == 35 && p.z > -185) {
      if (inEllipsoid(p, {-72, 12, -55}, {42, 62, 115}) < 1) v = -850;
      if (inEllipsoid(p, {75, 15, -55}, {40, 62, 115}) < 1) v = -850;
    }
    return v;
  }

  // The signed distance (mm, negative inside) to the lumen of the root, the left ventricle and
  // the outflow tract; a large value far away.
  double rootDistance(const Vec3& p) const {
    const Vec3 d = p - m_a0;
    if (dot(d, d) > 95.0 * 95.0) return 1e9;  // beyond the root and the left ventricle
    const double t = dot(d, m_axis);
    double best = 1e9;
    if (t > -22 && t < 38 && dot(d, d) - t * t < 30.0 * 30.0) {
      const Vec3 across = d - m_axis * t;
      const double rho = hostgeom::norm(across);
      const double theta = angleIn(across, m_e1, m_e2);
      best = rho - rootRadius(theta, t);
    }
    if (t < -8) {
      const double q = lvInside(p, 0);
      best = std::min(best, (std::sqrt(q) - 1) * 24);
    }
    return best;
  }

  // Leaflets and their calcium: HU and how much of the voxel they fill (0..1).
  bool leaflet(const Vec3& p, double voxel, double& hu, double& fraction) const {
    const Vec3 d = p - m_a0;
    const double t = dot(d, m_axis);
    if (t < 0.5 || t > 12.5) return false;
    const Vec3 across = d - m_axis * t;
    const double rho = hostgeom::norm(across);
    const double theta = angleIn(across, m_e1, m_e2);
    // Calcium nodules on the leaflets.
    for (const Vec3& c : m_calcium) {
      const double dist = hostgeom::norm(p - c) - 1.6;
      if (dist < voxel) {
        hu = m_o.calciumHU;
        fraction = std::clamp(0.5 - dist / voxel, 0.0, 1.0);
        return fraction > 0;
      }
    }
    const double r0 = annulusRadius(theta);
    if (rho >= r0) return false;
    int k = 0;
    for (int j = 1; j < 3; ++j)
      if (std::abs(wrap(theta - m_cusp[size_t(j)])) < std::abs(wrap(theta - m_cusp[size_t(k)])))
        k = j;
    const double delta = std::abs(wrap(theta - m_cusp[size_t(k)]));
    if ((radians(60) - delta) * rho < 0.35) return false;  // the thin line where they meet
    const double dist = std::abs(t - leafletHeight(rho, r0)) - 0.45;
    fraction = std::clamp(0.5 - dist / voxel, 0.0, 1.0);
    hu = 130;
    return fraction > 0;
  }

  // Calcified plaques in the vessel walls: centre and radius.
  const std::vector<std::pair<Vec3, double>>& plaques() const { return m_plaques; }

 private:
  double annulusRadius(double theta) const {
    const double a = m_o.annulusMajor / 2, b = m_o.annulusMinor / 2;
    const double c = std::cos(theta - m_major), s = std::sin(theta - m_major);
    return 1 / std::sqrt(c * c / (a * a) + s * s / (b * b));
  }
  double leafletHeight(double rho, double r0) const { return 1.5 + 9.0 * (1 - rho / r0); }

  // The lumen radius of the root at angle theta, t mm above the annulus.
  double rootRadius(double theta, double t) const {
    double base;
    if (t <= 0)
      base = annulusRadius(theta);
    else if (t < 5)
      base = annulusRadius(theta) + (m_stj - annulusRadius(theta)) * smoothstep(t / 5);
    else if (t <= 20)
      base = m_stj;
    else
      base = m_stj + (m_o.ascendingDiameter / 2 - m_stj) * smoothstep((t - 20) / 15);
    if (t > 0 && t < 20) {
      // Three sinuses, each a smooth bulge between two commissures 120 degrees apart.
      double lobe = 0;
      for (int k = 0; k < 3; ++k) {
        const double delta = wrap(theta - m_cusp[size_t(k)]);
        if (std::abs(delta) < radians(60)) {
          const double w = std::cos(1.5 * delta);
          lobe += (m_lobe[size_t(k)] - m_stj) * w * w;
        }
      }
      base += lobe * std::sin(M_PI * t / 20);
    }
    return base;
  }

  // The left ventricle as an ellipsoid along the apex direction; (value < 1) inside, grown by
  // `grow` mm.
  double lvInside(const Vec3& p, double grow) const {
    const Vec3 d = p - m_lvCenter;
    const double along = dot(d, m_apex);
    const Vec3 across = d - m_apex * along;
    const double a = 42 + grow, b = 24 + grow;
    return along * along / (a * a) + dot(across, across) / (b * b);
  }

  Vec3 cuspDirection(int k) const {
    return m_e1 * std::cos(m_cusp[size_t(k)]) + m_e2 * std::sin(m_cusp[size_t(k)]);
  }

  void buildVessels() {
    const SyntheticStudyGenerator::CTAOptions& o = m_o;
    // Aorta from the top of the root: ascending, arch, descending thoracic (narrowest at the
    // diaphragm), abdominal (narrowest above the bifurcation).
    const double asc = o.ascendingDiameter / 2, tho = o.thoracicMinDiameter / 2,
                 abd = o.abdominalMinDiameter / 2;
    const std::vector<Vec3> aorta = {
        m_a0 + m_axis * 35.0, m_a0 + m_axis * 45.0, {-22, -28, 34}, {0, 8, 44},     {18, 32, 36},
        {22, 40, 15},         {22, 40, -40},        {18, 38, -120}, {12, 34, -200}, {8, 28, -215},
        {4, 18, -300},        {2, 15, -370},        {2, 15, -392}};
    const std::vector<double> aortaRadii = {asc,       asc,       asc - 0.5, asc - 2, asc - 3,
                                            tho + 1.5, tho + 1.2, tho + 0.6, tho,     abd + 3,
                                            abd + 1.5, abd,       abd};
    m_vessels.push_back(roundedLine(aorta, aortaRadii, 25, 0.5));

    // Iliac arteries: common iliac narrowing to the external iliac from 30 to 60 mm.
    auto iliac = [](const QList<QVector3D>& path, double common, double external) {
      std::vector<Vec3> corners;
      for (const QVector3D& q : path) corners.push_back(toVec3(q));
      std::vector<TubeSample> line =
          roundedLine(corners, std::vector<double>(corners.size(), common), 6, 0.5);
      for (TubeSample& t : line)
        t.r = common + (external - common) * std::clamp((t.s - 30) / 30, 0.0, 1.0);
      return line;
    };
    m_vessels.push_back(iliac(o.leftIliacPath(), 5.0, o.leftIliacMinDiameter / 2));
    m_vessels.push_back(iliac(o.rightIliacPath(), 4.5, o.rightIliacMinDiameter / 2));

    // Coronary arteries from their ostia in the left and right sinuses.
    auto coronary = [this](int cusp, double height, double r0, double r1) {
      const Vec3 out = cuspDirection(cusp);
      const double wall = rootRadius(m_cusp[size_t(cusp)], height);
      const Vec3 w = m_a0 + m_axis * height + out * (wall - 3);
      const std::vector<Vec3> corners = {w, w + out * 14.0, w + out * 22.0 - m_axis * 8.0,
                                         w + out * 26.0 - m_axis * 35.0};
      return roundedLine(corners, {r0, r0, r1, r1}, 6, 0.25);
    };
    m_vessels.push_back(coronary(0, o.leftMainHeight, 2.0, 1.6));
    m_vessels.push_back(coronary(1, o.rightCoronaryHeight, 1.8, 1.4));

    // Calcium on the leaflets: two nodules per cusp, on the leaflet surface.
    for (int k = 0; k < 3; ++k)
      for (double off : {-0.22, 0.18}) {
        const double theta = m_cusp[size_t(k)] + off;
        const double r0 = annulusRadius(theta), rho = 0.55 * r0;
        const Vec3 dir = m_e1 * std::cos(theta) + m_e2 * std::sin(theta);
        m_calcium.push_back(m_a0 + dir * rho + m_axis * leafletHeight(rho, r0));
      }
    // Wall plaques where the lumen is wide: abdominal aorta and left common iliac.
    auto onWall = [this](size_t vessel, double s, const Vec3& side, double size) {
      const std::vector<TubeSample>& line = m_vessels[vessel];
      const TubeSample* at = &line.front();
      for (const TubeSample& t : line)
        if (std::abs(t.s - s) < std::abs(at->s - s)) at = &t;
      m_plaques.push_back({at->c + hostgeom::normalized(side) * (at->r + size - 0.6), size});
    };
    onWall(0, 500, {1, 0.3, 0}, 2.2);
    onWall(0, 540, {-0.5, -1, 0}, 2.5);
    onWall(1, 15, {0, 1, 0}, 1.8);
  }

  const SyntheticStudyGenerator::CTAOptions& m_o;
  Vec3 m_a0, m_axis, m_e1, m_e2, m_apex, m_lvCenter;
  double m_major = 0, m_stj = 14;
  std::array<double, 3> m_cusp{}, m_lobe{};
  std::vector<std::vector<TubeSample>> m_vessels;
  std::vector<Vec3> m_calcium;
  std::vector<std::pair<Vec3, double>> m_plaques;
};

struct SeriesSpec {
  QString folder, description;
  int size, slices, number;
  double pixel, slice;
  Vec3 origin;  // first pixel of the lowest slice
};

// The HU values of one series: tissue, then lumen by signed distance with a one-voxel edge,
// then leaflets, calcium and noise.
std::vector<float> sample(const Phantom& phantom, const SeriesSpec& s, const QString& key,
                          const SyntheticStudyGenerator::CTAOptions& o) {
  const size_t nx = size_t(s.size), ny = nx, nz = size_t(s.slices);
  const size_t perSlice = nx * ny;
  std::vector<float> hu(perSlice * nz);
  std::vector<float> dist(perSlice * nz, 1e9f);
  auto at = [&](size_t i, size_t j, size_t k) {
    return s.origin + Vec3{double(i) * s.pixel, double(j) * s.pixel, double(k) * s.slice};
  };
  for (size_t k = 0; k < nz; ++k)
    for (size_t j = 0; j < ny; ++j)
      for (size_t i = 0; i < nx; ++i) {
        const Vec3 p = at(i, j, k);
        const size_t n = k * perSlice + j * nx + i;
        hu[n] = float(phantom.background(p));
        dist[n] = float(phantom.rootDistance(p));
      }
  // Vessels: the union of balls along each centre line (balls closer together than an eighth
  // of their radius add nothing visible).
  for (const auto& line : phantom.vessels()) {
    double lastS = -1e9;
    for (const TubeSample& t : line) {
      if (t.s - lastS < std::max(0.25, t.r / 8) && &t != &line.back()) continue;
      lastS = t.s;
      const double reach = t.r + 2 * s.pixel;
      const int i0 = std::max(0, int(std::floor((t.c.x - reach - s.origin.x) / s.pixel)));
      const int i1 = std::min(int(nx) - 1, int(std::ceil((t.c.x + reach - s.origin.x) / s.pixel)));
      const int j0 = std::max(0, int(std::floor((t.c.y - reach - s.origin.y) / s.pixel)));
      const int j1 = std::min(int(ny) - 1, int(std::ceil((t.c.y + reach - s.origin.y) / s.pixel)));
      const int k0 = std::max(0, int(std::floor((t.c.z - reach - s.origin.z) / s.slice)));
      const int k1 = std::min(int(nz) - 1, int(std::ceil((t.c.z + reach - s.origin.z) / s.slice)));
      for (int k = k0; k <= k1; ++k)
        for (int j = j0; j <= j1; ++j)
          for (int i = i0; i <= i1; ++i) {
            const size_t n = size_t(k) * perSlice + size_t(j) * nx + size_t(i);
            const Vec3 e = at(size_t(i), size_t(j), size_t(k)) - t.c;
            const double reachNow = double(dist[n]) + t.r;  // closer than this improves it
            if (reachNow <= 0 || dot(e, e) >= reachNow * reachNow) continue;
            dist[n] = float(std::sqrt(dot(e, e)) - t.r);
          }
    }
  }
  synthetic::Lcg rng{qHash(key)};
  for (size_t k = 0; k < nz; ++k)
    for (size_t j = 0; j < ny; ++j)
      for (size_t i = 0; i < nx; ++i) {
        const size_t n = k * perSlice + j * nx + i;
        const Vec3 p = at(i, j, k);
        const double lumen = std::clamp(0.5 - dist[n] / s.pixel, 0.0, 1.0);
        double v = hu[n] * (1 - lumen) + o.lumenHU * lumen;
        double extra = 0, fraction = 0;
        if (lumen > 0 && phantom.leaflet(p, s.pixel, extra, fraction))
          v = v * (1 - fraction) + extra * fraction;
        for (const auto& [c, r] : phantom.plaques()) {
          if (std::abs(p.z - c.z) > r + s.slice) continue;
          const double d = hostgeom::norm(p - c) - r;
          if (d < s.pixel) {
            const double f = std::clamp(0.5 - d / s.pixel, 0.0, 1.0);
            v = v * (1 - f) + o.calciumHU * f;
          }
        }
        v += 24.0 * (rng.next() + rng.next() + rng.next() - 1.5);  // about 12 HU
        hu[n] = float(v);
      }
  return hu;
}

}  // namespace

QStringList writeSyntheticCTA(const QString& outDir, const SyntheticStudyGenerator::CTAOptions& o,
                              QString* error) {
  QStringList written;
  const Phantom phantom(o);
  const Vec3 a0 = toVec3(o.annulusCenter);
  std::vector<SeriesSpec> series;
  if (o.aorticRoot)
    series.push_back({QStringLiteral("CTA_ROOT"), QStringLiteral("CTA aortic root"), 256, 200, 2,
                      0.5, 0.5, Vec3{a0.x - 63.75, a0.y - 63.75, a0.z - 40}});
  if (o.aortoIliac) {
    // 256 mm across and 600 mm long, whatever the number of pixels and slices.
    const int size = std::clamp(o.aortoIliacSize, SyntheticStudyGenerator::kMinSize,
                                SyntheticStudyGenerator::kMaxSize);
    const int slices = std::clamp(o.aortoIliacSlices, SyntheticStudyGenerator::kMinCTASlices,
                                  SyntheticStudyGenerator::kMaxCTASlices);
    const double pixel = 256.0 / size, slice = 600.0 / slices;
    series.push_back({QStringLiteral("CTA_AORTOILIAC"), QStringLiteral("CTA aorto-iliac"), size,
                      slices, 3, pixel, slice,
                      Vec3{-128 + pixel / 2, -128 + pixel / 2, -539 + slice / 2}});
  }
  const QString studyUID = synthetic::uidFor(o.seed + QStringLiteral("/study"));
  const QString forUID = synthetic::uidFor(o.seed + QStringLiteral("/frame"));
  for (const SeriesSpec& s : series) {
    const QString key = o.seed + QLatin1Char('/') + s.folder;
    const QString dir = QDir(outDir).filePath(QStringLiteral("study1/") + s.folder);
    if (!QDir().mkpath(dir)) {
      if (error) *error = QStringLiteral("cannot create %1").arg(dir);
      return written;
    }
    const std::vector<float> hu = sample(phantom, s, key, o);
    const QString seriesUID = synthetic::uidFor(key + QStringLiteral("/series"));
    const size_t perSlice = size_t(s.size) * size_t(s.size);
    for (int k = 0; k < s.slices; ++k) {
      // Instance 1 is the highest slice, as a scanner numbers a head-to-feet acquisition.
      const int slice = s.slices - 1 - k;
      const double z = s.origin.z + slice * s.slice;
      std::vector<Uint16> pixels(perSlice);
      for (size_t n = 0; n < perSlice; ++n)
        pixels[n] =
            Uint16(std::clamp(std::lround(hu[size_t(slice) * perSlice + n] + 1024.0), 0L, 4095L));
      DcmFileFormat ff;
      DcmDataset& ds = *ff.getDataset();
      const auto put = [&ds](const DcmTagKey& tag, const QString& v) {
        ds.putAndInsertString(tag, v.toLatin1().constData());
      };
      put(DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 100"));
      put(DCM_ImageType, QStringLiteral("ORIGINAL\\PRIMARY\\AXIAL"));
      put(DCM_SOPClassUID, QString::fromLatin1(UID_CTImageStorage));
      put(DCM_SOPInstanceUID, synthetic::uidFor(key + QStringLiteral("/image/%1").arg(k)));
      for (const DcmTagKey& tag :
           {DCM_StudyDate, DCM_SeriesDate, DCM_AcquisitionDate, DCM_ContentDate})
        put(tag, QStringLiteral("20260112"));
      put(DCM_StudyTime, QStringLiteral("101500"));
      put(DCM_SeriesTime, QStringLiteral("1017%1").arg(s.number * 10, 2, 10, QLatin1Char('0')));
      put(DCM_AccessionNumber, QStringLiteral("TAVI0001"));
      put(DCM_Modality, QStringLiteral("CT"));
      put(DCM_Manufacturer, QStringLiteral("Corvia Synthetic"));
      put(DCM_InstitutionName, QStringLiteral("Corvia Demo Hospital"));
      put(DCM_ReferringPhysicianName, QStringLiteral("REFERRER^ANNA"));
      put(DCM_StudyDescription, QStringLiteral("CTA TAVI planning"));
      put(DCM_SeriesDescription, s.description);
      put(DCM_PerformingPhysicianName, QStringLiteral("RADIOLOGIST^PAUL"));
      put(DCM_ManufacturerModelName, QStringLiteral("Phantom"));
      put(DCM_PatientName, o.patientName);
      put(DCM_PatientID, o.patientID);
      put(DCM_PatientBirthDate, QStringLiteral("19440703"));
      put(DCM_PatientSex, QStringLiteral("F"));
      put(DCM_PatientAge, QStringLiteral("081Y"));
      put(DCM_BodyPartExamined, s.number == 2 ? QStringLiteral("HEART") : QStringLiteral("CHEST"));
      put(DCM_ContrastBolusAgent, QStringLiteral("Iodinated contrast"));
      put(DCM_KVP, QStringLiteral("100"));
      put(DCM_SliceThickness, QString::number(s.slice));
      put(DCM_SpacingBetweenSlices, QString::number(s.slice));
      put(DCM_PatientPosition, QStringLiteral("FFS"));
      put(DCM_StudyInstanceUID, studyUID);
      put(DCM_SeriesInstanceUID, seriesUID);
      put(DCM_StudyID, QStringLiteral("1"));
      put(DCM_SeriesNumber, QString::number(s.number));
      put(DCM_AcquisitionNumber, QStringLiteral("1"));
      put(DCM_InstanceNumber, QString::number(k + 1));
      put(DCM_ImagePositionPatient,
          QStringLiteral("%1\\%2\\%3").arg(s.origin.x).arg(s.origin.y).arg(z));
      put(DCM_ImageOrientationPatient, QStringLiteral("1\\0\\0\\0\\1\\0"));
      put(DCM_FrameOfReferenceUID, forUID);
      ds.insertEmptyElement(DCM_PositionReferenceIndicator);
      put(DCM_SliceLocation, QString::number(z));
      ds.putAndInsertUint16(DCM_SamplesPerPixel, 1);
      put(DCM_PhotometricInterpretation, QStringLiteral("MONOCHROME2"));
      ds.putAndInsertUint16(DCM_Rows, Uint16(s.size));
      ds.putAndInsertUint16(DCM_Columns, Uint16(s.size));
      put(DCM_PixelSpacing, QStringLiteral("%1\\%1").arg(s.pixel));
      ds.putAndInsertUint16(DCM_BitsAllocated, 16);
      ds.putAndInsertUint16(DCM_BitsStored, 12);
      ds.putAndInsertUint16(DCM_HighBit, 11);
      ds.putAndInsertUint16(DCM_PixelRepresentation, 0);
      put(DCM_RescaleIntercept, QStringLiteral("-1024"));
      put(DCM_RescaleSlope, QStringLiteral("1"));
      put(DCM_RescaleType, QStringLiteral("HU"));
      put(DCM_WindowCenter, QStringLiteral("250"));
      put(DCM_WindowWidth, QStringLiteral("800"));
      ds.putAndInsertUint16Array(DCM_PixelData, pixels.data(),
                                 static_cast<unsigned long>(pixels.size()));
      const QString path =
          QDir(dir).filePath(QStringLiteral("IM%1.dcm").arg(k + 1, 4, 10, QLatin1Char('0')));
      if (!synthetic::saveNew(ff, path, error)) return written;
      written << path;
    }
  }
  return written;
}

}  // namespace corviadicom
