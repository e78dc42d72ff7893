#pragma once
// The text lookups of kit/Strings.h (kit::reportLocalizedString, kit::localizedString) read the
// settings and look for the language folders and tables on disk at every call. A diagram's
// painting asks the same few keys hundreds of times while the settings cannot change.
//
// While a StringMemo lives (on any thread), those two lookups keep their answers, by bundle
// folder, lookup and key, process-wide; the last one to end forgets them, and a change of
// settings shows again. Made on the painting thread around one painting, it also serves the
// layers drawn on other threads meanwhile. Safe from any thread.

namespace kit {

class StringMemo {
 public:
  StringMemo();
  ~StringMemo();
  StringMemo(const StringMemo&) = delete;
  StringMemo& operator=(const StringMemo&) = delete;
};

}  // namespace kit
