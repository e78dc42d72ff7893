/*
 * Holds the current map in one file-local pointer, which current and refreshCurrent read.
 */
#include "PSRMapAccess.h"

namespace psr {

namespace {
PSRMapAccess* g_current = nullptr;
}

PSRMapAccess::~PSRMapAccess() {
  clearCurrent(this);
}

PSRMapAccess* PSRMapAccess::current() {
  return g_current;
}

void PSRMapAccess::setCurrent(PSRMapAccess* map) {
  g_current = map;
}

void PSRMapAccess::clearCurrent(PSRMapAccess* map) {
  // A destroyed older map leaves a newer current map registered.
  if (g_current == map) g_current = nullptr;
}

void PSRMapAccess::refreshCurrent() {
  if (g_current) g_current->refresh();
}

}  // namespace psr
