// A bundle whose library holds the dynamic loader while it is opened, until the test lets it go:
// its initialiser runs inside dlopen, with the loader's lock held. The test names two pipe ends in
// CORVIA_TEST_LOADER_GATE ("<tell fd>,<gate fd>"): the initialiser writes 'E' to the first when it
// starts waiting, then waits for a byte on the second (10 s at most) and writes 'R' when it came,
// 'T' when it did not. Without the variable it waits for nothing.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/CorviaPlugin.h"
#include "host/PluginFilter.h"

namespace {

__attribute__((constructor)) void holdTheLoaderUntilLetGo() {
  const char* gate = std::getenv("CORVIA_TEST_LOADER_GATE");
  int tell = -1, wait = -1;
  if (!gate || std::sscanf(gate, "%d,%d", &tell, &wait) != 2) return;
  char c = 'E';
  if (::write(tell, &c, 1) != 1) return;
  pollfd p{wait, POLLIN, 0};
  c = ::poll(&p, 1, 10000) == 1 && ::read(wait, &c, 1) == 1 ? 'R' : 'T';
  (void)!::write(tell, &c, 1);
}

PluginFilter* create() {
  return new PluginFilter();
}
void destroy(PluginFilter* f) {
  delete f;
}
const char* const titles[] = {"Gate", nullptr};
const CorviaPluginDescriptor descriptor = {CORVIA_PLUGIN_ABI_VERSION,
                                           sizeof(CorviaPluginDescriptor),
                                           QT_VERSION,
                                           "CorviaTestGate",
                                           titles,
                                           &create,
                                           &destroy,
                                           nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CorviaPluginDescriptor*
corvia_plugin_entry() {
  return &descriptor;
}
