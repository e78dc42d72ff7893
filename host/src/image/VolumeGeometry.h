#pragma once
// Small 3D vector helpers of the reformatting viewers, and the patient orientation letters.
//
// Patient coordinates are DICOM's: millimetres, x towards the patient's left, y towards the
// back (posterior), z towards the head.

#include <QString>
#include <QStringList>
#include <QVector3D>
#include <array>
#include <cmath>

namespace hostgeom {

struct Vec3 {
  double x = 0, y = 0, z = 0;

  Vec3() = default;
  constexpr Vec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
  bool operator==(const Vec3& o) const = default;
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

inline Vec3 operator*(double s, const Vec3& v) {
  return v * s;
}

// Between Qt's single-precision vectors (the viewers' state) and Vec3.
inline Vec3 toVec3(const QVector3D& v) {
  return {v.x(), v.y(), v.z()};
}
inline QVector3D toQVector3D(const Vec3& v) {
  return QVector3D(float(v.x), float(v.y), float(v.z));
}
inline double dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(const Vec3& a) {
  return std::sqrt(dot(a, a));
}
// The unit vector along `a`; the zero vector stays zero.
inline Vec3 normalized(const Vec3& a) {
  const double n = norm(a);
  return n > 0 ? a * (1.0 / n) : Vec3{};
}
// `v` turned by `degrees` about the unit axis `axis` (right-handed).
inline Vec3 rotated(const Vec3& v, const Vec3& axis, double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1 - c));
}

// The letters of a patient direction: up to three of R/L, A/P, H/F, the strongest first. An
// axis counts when the direction leans at least a quarter of the way along it (about 15
// degrees), so a plane turned by a few degrees keeps its plain letters; the strongest axis
// always counts.
inline QString orientationLetters(const Vec3& direction) {
  const Vec3 d = normalized(direction);
  struct Axis {
    double value;
    char positive, negative;
  } axes[3] = {{d.x, 'L', 'R'}, {d.y, 'P', 'A'}, {d.z, 'H', 'F'}};
  // Strongest first (three elements: a tiny insertion sort).
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && std::abs(axes[j].value) > std::abs(axes[j - 1].value); --j)
      std::swap(axes[j], axes[j - 1]);
  QString letters;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && std::abs(axes[i].value) < 0.25) break;
    if (axes[i].value == 0) break;
    letters += QLatin1Char(axes[i].value > 0 ? axes[i].positive : axes[i].negative);
  }
  return letters;
}

// The four letters of an image whose rows run along `row` and whose columns run down along
// `column`: left, right, top, bottom edges.
inline QStringList orientationStrings(const Vec3& row, const Vec3& column) {
  return {orientationLetters(-row), orientationLetters(row), orientationLetters(-column),
          orientationLetters(column)};
}

}  // namespace hostgeom
