#pragma once
// What the model asks of the prostate map without knowing the view: the map registers itself as
// the current one when it is created and unregisters in its destructor, so the model never
// reaches a destroyed map. Main thread only.

namespace psr {

class PSRMapAccess {
 public:
  virtual ~PSRMapAccess();

  // Redraws the map (schedules a repaint; must not re-enter the model synchronously).
  virtual void refresh() = 0;

  // The map created last, or nullptr when there is none (any more).
  static PSRMapAccess* current();
  // Makes `map` the current one (the map's constructor calls it).
  static void setCurrent(PSRMapAccess* map);
  // Forgets `map` when it is the current one (the map's destructor calls it; the base destructor
  // does too, as a safety net).
  static void clearCurrent(PSRMapAccess* map);

  // refresh() on the current map, if there is one.
  static void refreshCurrent();
};

}  // namespace psr
