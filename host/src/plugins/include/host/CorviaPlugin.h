#pragma once
// The binary contract between the host and a plug-in bundle.
//
// A bundle is a folder "<Name>.plugin/" holding "<Name>.so" and its resources. The host opens the
// library with dlopen(RTLD_NOW | RTLD_LOCAL), looks up the one exported C symbol
// "corvia_plugin_entry" and calls it. The descriptor it returns must stay valid for the life of
// the library (a static object). The host refuses a descriptor whose `abiVersion` differs from
// CORVIA_PLUGIN_ABI_VERSION, whose `descriptorSize` is smaller than the host's, or that was built
// against another Qt major.minor version: those are logged and the bundle is skipped.
//
// Plug-ins are built with hidden visibility (corvia_add_plugin), so everything but the entry is
// private to the plug-in. Write the entry with CORVIA_PLUGIN_ENTRY in one source file:
//
//   CORVIA_PLUGIN_ENTRY(PSRPlugin, "Prostana", "PI-RADS Report")
//
// Bump CORVIA_PLUGIN_ABI_VERSION whenever the layout of a host class that plug-ins derive from
// or inline (PluginFilter) or this descriptor changes incompatibly.

#include <QtGlobal>
#include <cstdint>

#include "foundation/Bundle.h"

class PluginFilter;

#define CORVIA_PLUGIN_ABI_VERSION 1u
#define CORVIA_PLUGIN_ENTRY_SYMBOL "corvia_plugin_entry"

extern "C" {

struct CorviaPluginDescriptor {
  uint32_t abiVersion;            // CORVIA_PLUGIN_ABI_VERSION the plug-in was built with
  uint32_t descriptorSize;        // sizeof(CorviaPluginDescriptor) the plug-in was built with
  uint32_t qtVersion;             // QT_VERSION the plug-in was built with
  const char* name;               // display name (UTF-8)
  const char* const* menuTitles;  // UTF-8 titles of its Plugins menu items; null-terminated
  // Creates the plug-in's principal object; the host owns it and destroys it with destroyFilter.
  PluginFilter* (*createFilter)();
  void (*destroyFilter)(PluginFilter* filter);
  // Tells the plug-in the absolute path of its bundle folder (UTF-8), before createFilter.
  void (*setBundlePath)(const char* path);
};

typedef const CorviaPluginDescriptor* (*CorviaPluginEntryFunction)();
}

// The plug-in's own bundle (its "<Name>.plugin" folder), for code of the plug-in that has no
// PluginFilter at hand (string tables, templates, pictures). Defined by CORVIA_PLUGIN_ENTRY in
// every plug-in and hidden there, so each plug-in answers its own folder. Not defined in the
// host library.
__attribute__((visibility("hidden"))) n2::Bundle corviaPluginBundle();

#define CORVIA_PLUGIN_ENTRY(FilterClass, DisplayName, ...)                               \
  namespace {                                                                            \
  n2::Bundle& corviaPluginBundleStorage() {                                              \
    static n2::Bundle bundle;                                                            \
    return bundle;                                                                       \
  }                                                                                      \
  const char* const corviaPluginMenuTitles[] = {__VA_ARGS__, nullptr};                   \
  PluginFilter* corviaPluginCreate() {                                                   \
    return new FilterClass();                                                            \
  }                                                                                      \
  void corviaPluginDestroy(PluginFilter* filter) {                                       \
    delete filter;                                                                       \
  }                                                                                      \
  void corviaPluginSetBundlePath(const char* path) {                                     \
    corviaPluginBundleStorage() = n2::Bundle(QString::fromUtf8(path));                   \
  }                                                                                      \
  const CorviaPluginDescriptor corviaPluginDescriptor = {CORVIA_PLUGIN_ABI_VERSION,      \
                                                         sizeof(CorviaPluginDescriptor), \
                                                         QT_VERSION,                     \
                                                         DisplayName,                    \
                                                         corviaPluginMenuTitles,         \
                                                         &corviaPluginCreate,            \
                                                         &corviaPluginDestroy,           \
                                                         &corviaPluginSetBundlePath};    \
  }                                                                                      \
  n2::Bundle corviaPluginBundle() {                                                      \
    return corviaPluginBundleStorage();                                                  \
  }                                                                                      \
  extern "C" __attribute__((visibility("default"))) const CorviaPluginDescriptor*        \
  corvia_plugin_entry() {                                                                \
    return &corviaPluginDescriptor;                                                      \
  }
