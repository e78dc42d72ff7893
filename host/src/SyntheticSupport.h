#pragma once
// What the synthetic study writers share: name-based UIDs and deterministic noise.

#include <QCryptographicHash>
#include <QString>
#include <string>

namespace synth {

// A UID under the "2.25" arc (a UUID as a decimal integer) made from a name, so the same seed
// always gives the same UIDs.
inline QString uidFor(const QString& name) {
  const QByteArray h = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
  unsigned __int128 v = 0;
  for (int i = 0; i < 16; ++i) v = (v << 8) | static_cast<unsigned char>(h.at(i));
  v &= ~(static_cast<unsigned __int128>(0xF000) << 64);  // version nibble: name-based (5)
  v |= static_cast<unsigned __int128>(0x5000) << 64;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return QStringLiteral("2.25.") + QString::fromStdString(digits);
}

// Deterministic noise.
struct Lcg {
  quint64 state;
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>((state >> 11) & ((1ULL << 53) - 1)) /
           static_cast<double>(1ULL << 53);
  }
};

}  // namespace synth
