/*
 * Creates the hub on first call and never deletes it.
 */
#include "PSRNotificationHub.h"

namespace psr {

PSRNotificationHub* PSRNotificationHub::instance() {
  static PSRNotificationHub* hub = new PSRNotificationHub;
  return hub;
}

}  // namespace psr
