#pragma once
// Colours in logic: RGBA components as doubles in 0..1, so rules such as "alpha exactly 0",
// "brightness below 0.9" or "components x 255 truncated" hold exactly. Convert to QColor only
// at the painter.

#include <QColor>
#include <algorithm>

namespace n2 {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;

  static constexpr Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  static constexpr Color white(double w, double a = 1) { return {w, w, w, a}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
  // The platform's colour blend: (1 - fraction) of this colour plus `fraction` of `other`, each
  // component alpha included.
  Color blended(double fraction, const Color& other) const {
    const double k = 1 - fraction;
    return {r * k + other.r * fraction, g * k + other.g * fraction, b * k + other.b * fraction,
            a * k + other.a * fraction};
  }
  // HSB brightness: the largest component.
  double brightness() const { return std::max({r, g, b}); }
  QColor toQColor() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace n2
