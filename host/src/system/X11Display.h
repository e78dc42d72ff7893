#pragma once
// Whether an X display can be opened (the only kind of render window VTK has here).

#include <QString>

// True when DISPLAY is set and its server answers. `why` says what is missing otherwise. The
// answer is remembered per DISPLAY value.
bool x11DisplayAvailable(QString* why = nullptr);
