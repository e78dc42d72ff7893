#pragma once
// Whether the installer runs from a translocated copy (a downloaded program moved by the system
// to a random read-only place). Nothing does that here: the answer is always no, and `original`
// is never written.

class QUrl;

namespace quillon {

inline bool IsTranslocatedURL(const QUrl* url, QUrl* original) {
  (void)url;
  (void)original;
  return false;
}

}  // namespace quillon
