#pragma once
// gzip (RFC 1952) with zlib: one member in, one member out. Any thread.

#include <QByteArray>
#include <optional>

namespace quillon {

inline constexpr qint64 kMaxGunzipBytes = 16 * 1024 * 1024;

std::optional<QByteArray> gzipCompress(const QByteArray& data);
// The bytes of one gzip member; std::nullopt for anything that is not exactly one complete,
// valid member or that would decompress to more than `maxBytes`.
std::optional<QByteArray> gunzip(const QByteArray& data, qint64 maxBytes = kMaxGunzipBytes);

}  // namespace quillon
