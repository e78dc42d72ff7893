/*
 * Compresses to, and decompresses from, the gzip format with zlib, working in 64 KiB output
 * chunks. Compression gives the whole gzip stream or std::nullopt. Decompression gives
 * std::nullopt for empty input, damaged input, input with bytes after the stream's end, or output
 * larger than the given cap.
 */
#include "account/Gzip.h"

#include <zlib.h>

namespace quillon {
namespace {

// By zlib's convention, 15 is the window size and adding 16 selects the gzip header and trailer.
constexpr int kGzipWindowBits = 15 + 16;  // the gzip wrapper, not zlib's
constexpr qsizetype kChunk = 64 * 1024;

}  // namespace

std::optional<QByteArray> gzipCompress(const QByteArray& data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  QByteArray out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = uInt(data.size());
  int status = Z_OK;
  // All input is handed over at once with Z_FINISH, and each round grows the output by one chunk
  // and trims what deflate left unused. Z_BUF_ERROR means only that the chunk filled, so the loop
  // continues until Z_STREAM_END.
  do {
    const qsizetype used = out.size();
    out.resize(used + kChunk);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    stream.avail_out = uInt(kChunk);
    status = deflate(&stream, Z_FINISH);
    out.resize(used + kChunk - stream.avail_out);
  } while (status == Z_OK || status == Z_BUF_ERROR);
  deflateEnd(&stream);
  // Any ending other than Z_STREAM_END gives no result.
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<QByteArray> gunzip(const QByteArray& data, qint64 maxBytes) {
  if (data.isEmpty()) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = uInt(data.size());
  QByteArray out;
  int status = Z_OK;
  while (status == Z_OK) {
    const qsizetype used = out.size();
    // There is room for one byte beyond the cap so that overflow can be seen. For example, with
    // maxBytes 10, the first round offers 11 bytes; if inflate fills all 11, the size 11 exceeds
    // 10 and the data is refused.
    const qsizetype room = qMin<qint64>(kChunk, maxBytes - used + 1);
    out.resize(used + room);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    stream.avail_out = uInt(room);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(used + room - stream.avail_out);
    if (out.size() > maxBytes) {
      status = Z_MEM_ERROR;
      break;
    }
  }
  // A stream counts as complete only when it reached its end and every input byte was consumed, so
  // trailing data refuses the result.
  const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace quillon
