#pragma once
// Facts about the running host application that plug-ins ask for: its short version text and
// its appearance. Main thread only.

#include <QString>
#include <optional>

// The host's dark-appearance flag: true while the host draws with its dark appearance. Plug-ins
// read it at every drawing. Change it with HostApplication::setDarkAppearance (which repaints).
extern bool gDarkAppearance;

class HostApplication {
 public:
  // The host's short version text (the platform's "CFBundleShortVersionString"), "9.0" unless
  // changed. Tests change it to exercise the plug-ins' version checks.
  static QString shortVersionString();
  static void setShortVersionString(const QString& version);

  // The version test of the report plug-ins, on a short version text: the first two
  // "."-separated components joined with nothing between them, read as an integer from their
  // leading digits (optional sign; 0 when there is none; saturated to the 32-bit range).
  // "7.4.1" -> 74, "10.2" -> 102, "7.10" -> 710, "a.b" -> 0. std::nullopt when the text has
  // fewer than two components ("7", "").
  static std::optional<int> versionNumber(const QString& shortVersion);

  static bool darkAppearance() { return gDarkAppearance; }
  // Sets gDarkAppearance and repaints every widget.
  static void setDarkAppearance(bool dark);
};
