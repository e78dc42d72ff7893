// A bundle built for another plug-in interface: the host must skip it without creating anything.
#include "host/CorviaPlugin.h"
#include "host/PluginFilter.h"

namespace {
PluginFilter* create() {
  return new PluginFilter();
}
void destroy(PluginFilter* f) {
  delete f;
}
const char* const titles[] = {"Old", nullptr};
// The first field is one above CORVIA_PLUGIN_ABI_VERSION, the only thing that marks this bundle as
// built for another interface; every other field is filled as in a valid descriptor, so only the
// version check can turn it away.
const CorviaPluginDescriptor descriptor = {CORVIA_PLUGIN_ABI_VERSION + 1,
                                           sizeof(CorviaPluginDescriptor),
                                           QT_VERSION,
                                           "CorviaTestOldAbi",
                                           titles,
                                           &create,
                                           &destroy,
                                           nullptr};
}  // namespace

extern "C" __attribute__((visibility("default"))) const CorviaPluginDescriptor*
corvia_plugin_entry() {
  // Hands out the descriptor with no check of its own, leaving the refusal to the host.
  return &descriptor;
}
