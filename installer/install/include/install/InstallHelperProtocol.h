#pragma once
// What the install helper (corvia-install-helper) and its client share. Plain C++, no Qt: the
// helper runs as root and links nothing but the C++ runtime.
//
// The channel carries the frames of foundation/PrivilegedProtocol.h:
//   helper -> client, once at start:  bytes kInstallHelperHandshake
//   client -> helper, per request:    u32 count, count byte strings (the verb, then its words);
//                                      install-from-staging carries the running-host lock's
//                                      open descriptor with it (SCM_RIGHTS)
//   helper -> client, per request:    u32 status (HelperStatus), bytes message (English text),
//                                      bytes old bundle (install-from-staging: the name in ROOT
//                                      of the bundle it replaced; empty otherwise)
// The helper knows four verbs and nothing else:
//   check ROOT                         ROOT is a safe install root (made when its parent is
//                                      one) in which a new file can be made; what an
//                                      interrupted install left there is put right, unless
//                                      another helper is at work there: with no bundle in
//                                      place, what a swap cut between its renames left whole
//                                      is put in place (the helper's finished copy, or beside
//                                      an earlier helper's copy the bundle that swap replaced;
//                                      an earlier helper's copy never); hidden copies and old
//                                      bundles beside a whole bundle in place, unfinished
//                                      copies, probes and notes are removed (64 notes, 64 KiB
//                                      of their text at most: the rest stay for the next
//                                      check); the reply's message names what was done and
//                                      gives what the notes say
//   install-from-staging ROOT STAGING LOCK
//                                      copies STAGING/"Corvia Prime.app" into ROOT and swaps it
//                                      in for the bundle there, only when the copy holds its
//                                      program (kHostProgram) as a regular executable file
//                                      that starts as a program does (startsAsProgram); one
//                                      helper at a time per root (a lock on the root folder).
//                                      The helper holds the running-host lock it was sent until
//                                      the swap is done or given up, so that no host starts
//                                      while it can still swap, whether its installer lives or
//                                      not; LOCK is the lock file's path, which must point to
//                                      the file sent. An installer that has ended (its channel
//                                      closed), or a lock file removed or replaced (LOCK no
//                                      longer that file), before the swap gets nothing swapped
//                                      in. Ok means the new
//                                      bundle is in place; the bundle it replaced stays beside
//                                      it under a hidden name, which the reply gives, for
//                                      remove-old-bundle (an installer that ends before it asks
//                                      for that leaves the helper to remove it itself, and to
//                                      leave a note in ROOT, which the next check reads out in
//                                      its reply, and removes)
//   remove-old-bundle ROOT NAME        removes ROOT/NAME, NAME a bundle that install-from-staging
//                                      replaced (the hidden names it gives, and nothing else)
//   remove-edition ROOT NAME           removes ROOT/NAME, NAME one of kOlderEditions

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillon {

inline constexpr std::string_view kInstallHelperHandshake = "corvia-install-helper 4";
inline constexpr std::string_view kBundleName = "Corvia Prime.app";
// The program inside the bundle that the installer starts: it must be a regular executable
// file that starts as a program does before a bundle replaces the installed one.
inline constexpr std::string_view kHostProgram = "corvia";
inline constexpr std::array<std::string_view, 2> kOlderEditions = {"Corvia Mini.app", "Corvia.app"};
inline constexpr std::string_view kVerbCheck = "check";
inline constexpr std::string_view kVerbInstallFromStaging = "install-from-staging";
inline constexpr std::string_view kVerbRemoveOldBundle = "remove-old-bundle";
inline constexpr std::string_view kVerbRemoveEdition = "remove-edition";

// Limits of one bundle, both when it is unpacked and when the helper copies it.
inline constexpr std::uint64_t kMaxBundleBytes = std::uint64_t(4) << 30;  // 4 GiB
inline constexpr std::uint32_t kMaxBundleEntries = 100000;

// Whether a file's first bytes are those of a program: a binary ("\x7f" "ELF") or a script
// ("#!"). An empty file is no program. The unpacker and the helper both ask it of the bundle's
// program before a bundle may replace an installed one.
inline bool startsAsProgram(const char* head, std::size_t size) {
  if (size >= 4 && std::memcmp(head,
                               "\x7f"
                               "ELF",
                               4) == 0)
    return true;
  return size >= 2 && head[0] == '#' && head[1] == '!';
}

enum class HelperStatus : std::uint32_t {
  Ok = 0,
  Refused = 1,  // the request itself is not acceptable (verb, words, an unsafe path)
  Failed = 2,   // the request was acceptable but the work failed; nothing was swapped in
};

}  // namespace quillon
