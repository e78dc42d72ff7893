#pragma once
// Pieces shared by the synthetic study writers: name-based UIDs, deterministic noise, and the
// publishing of a written file without replacing one.

#include <QString>
#include <QtGlobal>

class DcmFileFormat;

namespace corviadicom {

namespace synthetic {

// A UID under the "2.25" arc (a UUID as a decimal integer) made from a name, so the same seed
// always gives the same UIDs.
QString uidFor(const QString& name);

// Deterministic noise: uniform values in [0, 1).
struct Lcg {
  quint64 state;
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>((state >> 11) & ((1ULL << 53) - 1)) /
           static_cast<double>(1ULL << 53);
  }
};

// Saves `file` (explicit little endian) as a new file at `path`; false, with `error`, when the
// name is taken or writing fails.
bool saveNew(DcmFileFormat& file, const QString& path, QString* error);

}  // namespace synthetic

}  // namespace corviadicom
