#pragma once
// The host application's bundle identifier: a fixed reverse-DNS text under the project's
// reserved domain. The host's preferences suite is named by it (UserDefaults::suite), the
// installer's running-host lock and the account client's host suite use it, so all of them
// meet on one value.

namespace n2 {

inline constexpr char kHostBundleIdentifier[] = "example.corvia.Corvia";

// The name of the host's own defaults domain (UserDefaults::standard()).
inline constexpr char kHostDefaultsDomain[] = "Corvia";

}  // namespace n2
