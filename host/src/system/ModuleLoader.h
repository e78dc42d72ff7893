#pragma once
// Loading of the host library's late-loaded modules: libraries beside libcorviahost.so, opened
// with dlopen the first time a feature needs one, so that the program starts without mapping
// them or what they pull in. Each module exports one C entry (no arguments) returning a table
// of functions that starts with its version (an int). The tables and the accessors that keep
// each module's answer for the life of the process are with the features: HostModules.h (VTK,
// poppler + cairo), DicomModules.h (DCMTK's codecs and structured reports).

#include <QString>

namespace hostmodules {

// A module's table, or why there is none ("<path>: <why>").
struct LoadedModule {
  const void* table = nullptr;
  QString error;
};

// Opens `file` in moduleDirectory(), calls `entry` and checks the table's leading version.
// Never closed: the module's code stays in use until the process ends. Callers keep the answer
// (a function-local static: loaded once, thread-safe).
LoadedModule loadModule(const char* file, const char* entry, int version);

// `loaded`'s table as the module's own type; null with `error` (when given) set when it has none.
template <typename Table>
const Table* moduleTable(const LoadedModule& loaded, QString* error) {
  if (!loaded.table && error) *error = loaded.error;
  return static_cast<const Table*>(loaded.table);
}

// The folder the modules are loaded from: the folder of libcorviahost.so, or the value of
// CORVIA_MODULE_DIR (read once) when it is set, which the tests use.
QString moduleDirectory();

}  // namespace hostmodules

#define CORVIA_MODULE_STRINGIFY2(x) #x
#define CORVIA_MODULE_STRINGIFY(x) CORVIA_MODULE_STRINGIFY2(x)
