#pragma once
// The nine colour properties of the prostate map, in the light and the dark colour set. The map
// view chooses the set at every drawing (dark only when the host's appearance is dark and the
// drawing is not for a PDF) and hands it to the artwork, which reads it at every call.

#include "foundation/Color.h"

namespace psr {

struct PSRMapColors {
  n2::Color background;
  n2::Color segmentTitleFontColor;       // the ten titles
  n2::Color segmentFontColor;            // the 38 sector labels
  n2::Color segmentStrokeColor;          // the sectors' own outlines (drawn by the view)
  n2::Color primaryStrokeColor;          // outlines of the sections, vesicles, views, dashes
  n2::Color secondaryStrokeColor;        // fine detail lines of the location views
  n2::Color unknownZoneSegmentColor;     // clear in both sets
  n2::Color transitionZoneSegmentColor;  // transition-zone fills (and their rims in the views)
  n2::Color peripheralZoneSegmentColor;  // peripheral-zone fills

  static PSRMapColors light() {
    return {n2::Color::white(1), n2::Color::white(0),           n2::Color::white(0),
            n2::Color::white(0), n2::Color::white(100 / 255.0), n2::Color::white(200 / 255.0),
            n2::Color::clear(),  n2::Color::white(200 / 255.0), n2::Color::white(240 / 255.0)};
  }
  static PSRMapColors dark() {
    return {n2::Color::white(0), n2::Color::white(1),           n2::Color::white(1),
            n2::Color::white(1), n2::Color::white(210 / 255.0), n2::Color::white(100 / 255.0),
            n2::Color::clear(),  n2::Color::white(100 / 255.0), n2::Color::white(140 / 255.0)};
  }
  static PSRMapColors forAppearance(bool dark) { return dark ? PSRMapColors::dark() : light(); }
};

}  // namespace psr
