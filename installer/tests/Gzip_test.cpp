// gzip members in and out, and the cap on what one may decompress to.

#include "account/Gzip.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(Gzip, RoundTripsAndWritesTheGzipWrapper) {
  // Empty input, a short string and 300,000 repeated bytes must each come back unchanged.
  for (const QByteArray& data :
       {QByteArray(), QByteArray("preferences"), QByteArray(300000, 'x')}) {
    const auto packed = gzipCompress(data);
    ASSERT_TRUE(packed);
    EXPECT_TRUE(packed->startsWith("\x1f\x8b"));
    EXPECT_EQ(gunzip(*packed), data);
  }
}

TEST(Gzip, OnlyOneCompleteMemberWithinTheCapIsAccepted) {
  const QByteArray data(100000, 'a');
  const QByteArray packed = gzipCompress(data).value();
  EXPECT_EQ(gunzip(packed, data.size()), data);
  // The cap is inclusive: 100,000 bytes pass at a cap of 100,000 and fail at 99,999.
  EXPECT_FALSE(gunzip(packed, data.size() - 1));
  // A member ends with an 8-byte trailer, CRC-32 then length, so this cuts off the length.
  EXPECT_FALSE(gunzip(packed.left(packed.size() - 4)));  // truncated
  EXPECT_FALSE(gunzip(packed + "trailing"));
  EXPECT_FALSE(gunzip(packed + packed));                                    // a second member
  EXPECT_FALSE(gunzip(QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)));  // zlib, not gzip
  EXPECT_FALSE(gunzip(QByteArray()));
  QByteArray corrupt = packed;
  // Offset size-6 lies in the CRC-32, which fills bytes size-8 to size-5.
  corrupt[corrupt.size() - 6] = char(corrupt[corrupt.size() - 6] ^ 0xff);  // the CRC
  EXPECT_FALSE(gunzip(corrupt));
}

TEST(Gzip, ABombStopsAtTheCap) {
  const QByteArray bomb = gzipCompress(QByteArray(kMaxGunzipBytes + 1, '\0')).value();
  // Under 64 KiB in, past the cap out, so only the output cap can refuse it.
  EXPECT_LT(bomb.size(), 64 * 1024);
  EXPECT_FALSE(gunzip(bomb));
}
