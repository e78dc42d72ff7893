// The bundle's entry: the host creates one VertalignFilter and lists its menu entry "Labels".
#include "VertalignFilter.h"
#include "host/CorviaPlugin.h"

CORVIA_PLUGIN_ENTRY(vertalign::VertalignFilter, "Vertalign", "Labels")
