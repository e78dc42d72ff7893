// The bundle's entry point: the host creates the principal class from it.
#include "TAVISRPlugin.h"
#include "host/CorviaPlugin.h"

CORVIA_PLUGIN_ENTRY(tavi::TAVISRPlugin, "Valvura", "TAVI Report")
