/*
 * Holds one process-wide pointer to the current 3D segment view and forwards highlight requests to
 * it. setCurrent overwrites the pointer, while clearCurrent empties it only when it names that
 * view, so destroying an older view keeps a newer one current.
 */
#include "LSR3DDiagramAccess.h"

namespace lsr {

namespace {
LSR3DDiagramAccess* g_current3D = nullptr;
}

LSR3DDiagramAccess::~LSR3DDiagramAccess() {
  clearCurrent(this);
}

LSR3DDiagramAccess* LSR3DDiagramAccess::current() {
  return g_current3D;
}

void LSR3DDiagramAccess::setCurrent(LSR3DDiagramAccess* view) {
  g_current3D = view;
}

void LSR3DDiagramAccess::clearCurrent(LSR3DDiagramAccess* view) {
  if (g_current3D == view) g_current3D = nullptr;
}

int LSR3DDiagramAccess::highlightIndexForSegmentName(const QString& name) {
  // A table position maps to a highlight index by adding one: "4a" at position 3 gives 4, "8"
  // gives 9, and an unmatched name gives 0.
  static const char* const names[] = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8"};
  for (int i = 0; i < 9; ++i) {
    if (name == QLatin1String(names[i])) return i + 1;
  }
  return 0;
}

void LSR3DDiagramAccess::highlightCurrent(const QString& name) {
  if (g_current3D) g_current3D->highlightSegmentWithName(name);
}

}  // namespace lsr
