/*
 * Holds one process-wide pointer to the current 2D diagram and forwards refresh and segment
 * requests to it. With no diagram set, refreshCurrent does nothing and currentSegments yields an
 * empty list.
 */
#include "LSRDiagramAccess.h"

namespace lsr {

namespace {
LSRDiagramAccess* g_current = nullptr;
}

LSRDiagramAccess::~LSRDiagramAccess() {
  clearCurrent(this);
}

LSRDiagramAccess* LSRDiagramAccess::current() {
  return g_current;
}

void LSRDiagramAccess::setCurrent(LSRDiagramAccess* diagram) {
  g_current = diagram;
}

void LSRDiagramAccess::clearCurrent(LSRDiagramAccess* diagram) {
  // The pointer is emptied only when it names this diagram, so a newer diagram made current stays
  // current.
  if (g_current == diagram) g_current = nullptr;
}

void LSRDiagramAccess::refreshCurrent() {
  if (g_current) g_current->refresh();
}

QList<LSRSegment*> LSRDiagramAccess::currentSegments() {
  return g_current ? g_current->segments() : QList<LSRSegment*>();
}

}  // namespace lsr
