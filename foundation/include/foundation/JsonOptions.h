#pragma once
// Option bits of the JSON text operations of the array, dictionary and string extensions.
// The values are those stored settings and callers already pass as plain integers.

namespace n2::json {

// Writing.
inline constexpr unsigned kPrettyPrinted = 1;     // indented, one value a line
inline constexpr unsigned kSortedKeys = 2;        // always so here: object keys come out sorted
inline constexpr unsigned kFragmentsAllowed = 4;  // a top-level string, number, bool or null
inline constexpr unsigned kWithoutEscapingSlashes = 8;  // always so here ("/" is never escaped)

// Reading.
inline constexpr unsigned kMutableContainers = 1;     // no effect: Qt containers are values
inline constexpr unsigned kMutableLeaves = 2;         // no effect, as above
inline constexpr unsigned kReadFragmentsAllowed = 4;  // accept a top-level scalar

}  // namespace n2::json
