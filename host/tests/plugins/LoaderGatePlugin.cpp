// A bundle whose library holds the dynamic loader while it is opened, until the test lets it go.
// It waits while the loader relocates it: the resolver of an indirect function runs then, with
// every lock of the loader held (the one dlopen and dlclose take, and the one a new thread's
// start takes), as they are held while a large library such as the web engine is relocated. The
// test names two pipe ends in CORVIA_TEST_LOADER_GATE ("<tell fd>,<gate fd>"): the resolver
// writes 'E' to the first when it starts waiting, then waits for a byte on the second (10 s at
// most) and writes 'R' when it came, 'T' when it did not. Without the variable it waits for
// nothing.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/CorviaPlugin.h"
#include "host/PluginFilter.h"

namespace {

int gateAnswer() {
  return 1;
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

// Called by the loader while it relocates this library (the relocation of an indirect function
// comes after the others, so the C library's functions are bound by then).
extern "C" __attribute__((visibility("hidden"))) int (*holdTheLoaderUntilLetGo())() {
  const char* gate = std::getenv("CORVIA_TEST_LOADER_GATE");
  int tell = -1, wait = -1;
  if (!gate || std::sscanf(gate, "%d,%d", &tell, &wait) != 2) return &gateAnswer;
  char c = 'E';
  if (::write(tell, &c, 1) != 1) return &gateAnswer;
  pollfd p{wait, POLLIN, 0};
  c = ::poll(&p, 1, 10000) == 1 && ::read(wait, &c, 1) == 1 ? 'R' : 'T';
  (void)!::write(tell, &c, 1);
  return &gateAnswer;
}

// Hidden, so that the loader resolves it by itself while relocating (not on a symbol look-up).
extern "C" __attribute__((visibility("hidden"), ifunc("holdTheLoaderUntilLetGo"))) int
corviaTestGateAnswer();

extern "C" __attribute__((visibility("default"))) const CorviaPluginDescriptor*
corvia_plugin_entry() {
  return corviaTestGateAnswer() == 1 ? &descriptor : nullptr;
}
