/*
 * Exercises the n2::data byte helpers: fixed-width integers, hex, digests, a strict Base64 decoder
 * that answers with an optional and a lenient one that answers with bytes, AES-256 under a text
 * key, text decoding, prefix checks, reading the head of a file, and multipart bodies with their
 * header blocks. Expected bytes are spelt out through the local bytes() helper. CapturedLog
 * records what the functions log, so a test can check that a refusal is, or is not, reported.
 */
#include "foundation/DataExtensions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "foundation/Log.h"
#include "foundation/testing/CapturedLog.h"

using namespace n2::data;

namespace {

using n2::testing::CapturedLog;

// Builds a byte array from integers, each cut to a char, so a value such as 0xFF stands for the
// single byte it names.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

}  // namespace

// Integers are written least significant byte first: 258 is 0x0102, so it gives 2 then 1.
TEST(DataIntegers, LittleEndianWidths) {
  EXPECT_EQ(dataWithShort(258), bytes({2, 1}));
  // dataWithLong keeps only four bytes, so the 2^32 bit is lost and only the 2 remains.
  EXPECT_EQ(dataWithLong((quint64(1) << 32) + 2), bytes({2, 0, 0, 0}));
  EXPECT_EQ(dataWithLong(0x01020304), bytes({4, 3, 2, 1}));
}

// hex writes upper-case digits and hexStringValue lower-case ones; dataWithHex reads either case,
// two digits per byte.
TEST(DataHex, EncodesInBothCasesAndDecodesPairs) {
  EXPECT_EQ(hex(bytes({0x0A, 0xFF})), "0AFF");
  EXPECT_EQ(hexStringValue(bytes({0x0A, 0xFF})), "0aff");
  EXPECT_EQ(hex(QByteArray()), "");
  EXPECT_EQ(dataWithHex("0AFF"), bytes({0x0A, 0xFF}));
  EXPECT_EQ(dataWithHex("0aff"), bytes({0x0A, 0xFF}));
  // An odd digit left at the end has no partner and is dropped.
  EXPECT_EQ(dataWithHex("0AF"), bytes({0x0A}));
  EXPECT_TRUE(dataWithHex(QString()).isEmpty());
  // Non-digits count as 255, so the byte is computed, not refused.
  EXPECT_EQ(dataWithHex("G0"), bytes({0xF0}));
  // Non-ASCII text reads pairs from the UTF-8 form without running past it.
  EXPECT_EQ(dataWithHex(QStringLiteral("é1")).size(), 1);
}

// hexchar2dec gives -1 for anything that is not a hex digit, the NUL character included.
TEST(DataHex, DigitFunctions) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'g', -1}, {' ', -1}, {'\0', -1}};
  for (const auto& c : cases) EXPECT_EQ(hexchar2dec(c.c), c.value) << c.c;
  EXPECT_EQ(hex2char("7f"), 0x7F);
  // Both invalid digits count as 255, so the byte is (255 * 16 + 255) mod 256, which is 239.
  EXPECT_EQ(hex2char("zz"), quint8((255 * 16 + 255) % 256));
}

// Checks the published test vectors: MD5 and SHA-1 of "abc" and the CRC-32 check value of
// "123456789".
TEST(DataDigests, KnownValues) {
  const QByteArray abc("abc");
  EXPECT_EQ(hexStringValue(md5(abc)), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5Digest(abc), md5(abc));
  EXPECT_EQ(hexStringValue(sha1Digest(abc)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // An empty input still has a full 16-byte MD5 digest, while its CRC-32 is 0.
  EXPECT_EQ(md5(QByteArray()).size(), 16);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(QByteArray()), 0u);
}

// Each three bytes become four characters, and a short last group is padded with "=": one byte
// gives two characters and "==", two give three and "=".
TEST(DataStrictBase64, EncodesWithPadding) {
  EXPECT_EQ(base64(QByteArray()), "");
  EXPECT_EQ(base64("A"), "QQ==");
  EXPECT_EQ(base64("AB"), "QUI=");
  EXPECT_EQ(base64("ABC"), "QUJD");
  // 100 bytes make 34 groups, 136 characters, all on one line.
  EXPECT_EQ(base64(QByteArray(100, 'x')).count(u'\n'), 0);
}

// The strict decoder skips spaces, tabs, line breaks and "=" where they appear, and answers
// nullopt for characters such as '!' or 'é', for empty text, and for a lone character that cannot
// fill a byte.
TEST(DataStrictBase64, DecodingTable) {
  const struct {
    const char16_t* text;
    std::optional<QByteArray> result;
  } cases[] = {
      {u"QQ", QByteArray("A")},      {u"QQ==", QByteArray("A")},
      {u"Q Q", QByteArray("A")},     {u"Q\tQ\r\n=", QByteArray("A")},
      {u"QU=JD", QByteArray("ABC")}, {u"QQ!", std::nullopt},
      {u"Q", std::nullopt},          {u"", std::nullopt},
      {u"QQé", std::nullopt},        {u"QUJDQQ", QByteArray("ABCA")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dataWithBase64(QString::fromUtf16(c.text)), c.result)
        << QString::fromUtf16(c.text).toStdString();
  }
}

// The lenient decoder drops characters it does not know, such as '!' or a line break, and stops at
// the first "=": "QQ==QUJD" ends after "A" and a leading "=" gives nothing, while an unfinished
// last group with no "=" after it, as in "QQ" or the final Q of "QUJDQ", is left out.
TEST(DataLenientBase64, DecodingTable) {
  const struct {
    const char* text;
    QByteArray result;
  } cases[] = {
      {"QQ", ""},     {"QQ==", "A"},       {"Q!Q==", "A"}, {"QQ==QUJD", "A"}, {"QUJD", "ABC"},
      {"QUI=", "AB"}, {"QU\nJD\n", "ABC"}, {"=QUJD", ""},  {"QUJDQ", "ABC"},  {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dataWithBase64EncodedString(QString::fromLatin1(c.text)), c.result) << c.text;
  }
  // Unlike '!', a non-ASCII character empties the whole result instead of being skipped.
  EXPECT_TRUE(dataWithBase64EncodedString(QStringLiteral("QUJDé")).isEmpty());
  // A single value before "=" still gives one byte (its low bits are not fixed by the input).
  EXPECT_EQ(dataWithBase64EncodedString("Q=").size(), 1);
}

// 57 bytes give exactly 76 characters, so a line length of 76 fills one line and adds a closing
// line break, making 77; a length of 0 means no breaks at all.
TEST(DataLenientBase64, LineLengths) {
  const QByteArray data(57, '\x5A');
  const QString wrapped = base64EncodingWithLineLength(data, 76);
  EXPECT_EQ(wrapped.size(), 77);
  EXPECT_TRUE(wrapped.endsWith(u'\n'));
  EXPECT_EQ(base64EncodingWithLineLength(data, 0).size(), 76);
  EXPECT_EQ(base64Encoding(data), base64EncodingWithLineLength(data, 0));
  // Lines hold whole groups: a line length of 70 gives lines of 72 characters.
  const QStringList lines = base64EncodingWithLineLength(QByteArray(200, 'x'), 70).split(u'\n');
  ASSERT_EQ(lines.size(), 4);  // 268 characters: three lines of 72, and 52 without a break
  EXPECT_EQ(lines.first().size(), 72);
  EXPECT_EQ(lines.last().size(), 52);
  // The lenient decoder skips the line breaks and gets back all 200 bytes.
  EXPECT_EQ(dataWithBase64EncodedString(base64EncodingWithLineLength(QByteArray(200, 'x'), 70)),
            QByteArray(200, 'x'));
}

// The data runs through many byte values because i * 7 wraps when cut to a char; the libcrypto
// encoder must agree with base64() and stay on one line.
TEST(DataLibcryptoBase64, RoundTripsOnOneLine) {
  QByteArray data;
  for (int i = 0; i < 2000; ++i) data.append(char(i * 7));
  const QString text = base64Encoded(data);
  EXPECT_FALSE(text.contains(u'\n'));
  EXPECT_EQ(text, base64(data));
  EXPECT_EQ(base64Decoded(text.toLatin1()), data);
  EXPECT_EQ(base64Encoded(QByteArray()), "");
  // Text that is not Base64 decodes to an empty array.
  EXPECT_TRUE(base64Decoded("!!!!").isEmpty());
}

TEST(DataAes, MatchesTheStandardCipherAndRoundTrips) {
  // AES-256-CBC, key "secret" zero-padded, zero IV, PKCS#7: the form of existing cipher files.
  const std::optional<QByteArray> encrypted = AES256EncryptWithKey("Hello, world!", "secret");
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(hexStringValue(*encrypted), "8b1d742e7eb0018bb18d1ea8cb5898f7");
  EXPECT_EQ(AES256DecryptWithKey(*encrypted, "secret"), QByteArray("Hello, world!"));

  // PKCS#7 always adds padding: a whole 16-byte block gains a full block of it, and empty input
  // becomes one block.
  EXPECT_EQ(AES256EncryptWithKey(QByteArray(16, 'a'), "k")->size(), 32);
  EXPECT_EQ(AES256EncryptWithKey(QByteArray(), "k")->size(), 16);

  // A 32-character key fills the whole 256-bit key, so no zero padding is added.
  const QString key32 = QString(32, u'k');
  const std::optional<QByteArray> full = AES256EncryptWithKey("data", key32);
  ASSERT_TRUE(full);
  EXPECT_EQ(AES256DecryptWithKey(*full, key32), QByteArray("data"));
}

// A wrong key may still leave valid-looking padding, so the test accepts either a refusal or bytes
// that differ from the plain text.
TEST(DataAes, WrongKeyOrDamagedDataNeverGivesThePlainText) {
  const QByteArray plain("a secret message that spans blocks");
  const QByteArray encrypted = *AES256EncryptWithKey(plain, "right");
  for (const QString& key : {QStringLiteral("wrong"), QStringLiteral(""), QStringLiteral("righ")}) {
    const std::optional<QByteArray> result = AES256DecryptWithKey(encrypted, key);
    EXPECT_TRUE(!result || *result != plain) << key.toStdString();
  }
  // Losing one byte leaves a length that is not a whole number of 16-byte blocks, which is
  // refused, as is empty input.
  EXPECT_FALSE(AES256DecryptWithKey(encrypted.left(encrypted.size() - 1), "right"));
  EXPECT_FALSE(AES256DecryptWithKey(QByteArray(), "right"));
}

TEST(DataAes, KeyLongerThan32BytesIsRefused) {
  CapturedLog log;
  // 33 ASCII bytes, and 17 two-byte characters (34 UTF-8 bytes in 17 characters).
  EXPECT_FALSE(AES256EncryptWithKey("data", QString(33, u'k')));
  EXPECT_FALSE(AES256DecryptWithKey(QByteArray(16, 'x'), QString(17, QChar(0xE9))));
  // Each refusal writes one log line.
  EXPECT_EQ(log.lines().size(), 2);
}

// The conversion answers nullopt when the bytes are not valid in the encoding: a lone 0xC3 starts
// a UTF-8 sequence with nothing after it, while Latin-1 takes every byte as one character.
TEST(DataText, DecodesOnlyValidText) {
  EXPECT_EQ(dataAsStringWithEncoding("h\xC3\xA9", QStringConverter::Utf8), QStringLiteral("hé"));
  EXPECT_FALSE(dataAsStringWithEncoding("\xC3", QStringConverter::Utf8));
  EXPECT_EQ(dataAsStringWithEncoding("\xE9", QStringConverter::Latin1), QStringLiteral("é"));
}

// A null pattern or a zero length never matches, and a pattern longer than the data is no suffix
// of it.
TEST(DataPrefix, PrefixAndSuffixBytes) {
  const QByteArray data("\x89PNG....IEND", 12);
  EXPECT_TRUE(hasPrefixBytes(data, "\x89PNG", 4));
  EXPECT_FALSE(hasPrefixBytes(data, "PNG", 3));
  EXPECT_TRUE(hasSuffixBytes(data, "IEND", 4));
  EXPECT_FALSE(hasSuffixBytes(data, "IEN", 3));
  EXPECT_FALSE(hasPrefixBytes(data, nullptr, 4));
  EXPECT_FALSE(hasPrefixBytes(data, "\x89", 0));
  EXPECT_FALSE(hasSuffixBytes("ab", "xab", 3));
}

// dataWithFirstBytes reads at most the count asked for: a count far past the ten bytes written
// still gives just those ten, and 0 gives an empty array, not nullopt.
TEST(DataFile, FirstBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("f.bin");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("0123456789");
  file.close();

  EXPECT_EQ(dataWithFirstBytes(4, path), QByteArray("0123"));
  EXPECT_EQ(dataWithFirstBytes(1ull << 62, path), QByteArray("0123456789"));
  EXPECT_EQ(dataWithFirstBytes(0, path), QByteArray(""));

  CapturedLog log;
  // A missing file answers nullopt and logs nothing.
  EXPECT_FALSE(dataWithFirstBytes(4, dir.filePath("missing")));
  EXPECT_TRUE(log.lines().isEmpty());
}

// ---- multipart

namespace {

// One form field with CRLF line ends, closed by the boundary followed by "--".
const QByteArray kOnePart =
    "--XYZ\r\n"
    "Content-Disposition: form-data; name=\"field\"\r\n"
    "\r\n"
    "value\r\n"
    "--XYZ--\r\n";

}  // namespace

// With no boundary given, multipartArray takes it from the first line. Each part comes back as a
// map holding the header values, the Content-Disposition parameters such as name as keys of their
// own, the content under "data" without the line break before the next boundary, and under
// "endOfPart" the offset where that boundary starts.
TEST(DataMultipart, OnePartWithBoundaryFromFirstLine) {
  const std::optional<QVariantList> parts = multipartArray(kOnePart);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1);
  const QVariantMap part = parts->first().toMap();
  EXPECT_EQ(part.value("name").toString(), "field");
  EXPECT_EQ(part.value("Content-Disposition").toString(), "form-data");
  EXPECT_EQ(part.value("data").toByteArray(), "value");
  EXPECT_EQ(part.value("endOfPart").toLongLong(), kOnePart.indexOf("--XYZ--"));
}

// Given as "XYZ" without its hyphens, the boundary still cuts the content before the line break
// and "--", and the out argument receives the offset just past "value", its index plus 5.
TEST(DataMultipart, BareBoundaryCutsHyphensAndLineBreak) {
  qint64 latest = -1;
  const std::optional<QVariantList> parts = multipartArrayWithBoundary(kOnePart, "XYZ", &latest);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1);
  EXPECT_EQ(parts->first().toMap().value("data").toByteArray(), "value");
  EXPECT_EQ(latest, kOnePart.indexOf("value") + 5);
}

// Text before the first boundary is ignored, a filename parameter and a Content-Type header land
// in the part's map, and parts keep their order.
TEST(DataMultipart, SeveralPartsInOrderWithFileHeaders) {
  const QByteArray body =
      "preamble\r\n"
      "--b\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png\r\n"
      "\r\n"
      "\x89PNG\r\n"
      "--b\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n"
      "\r\n"
      "hello\r\n"
      "--b--\r\n";
  const std::optional<QVariantList> parts = multipartArrayWithBoundary(body, "--b");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2);
  const QVariantMap file = parts->at(0).toMap();
  EXPECT_EQ(file.value("name").toString(), "file");
  EXPECT_EQ(file.value("filename").toString(), "a.png");
  EXPECT_EQ(file.value("Content-Type").toString(), "image/png");
  EXPECT_EQ(file.value("data").toByteArray(), "\x89PNG");
  EXPECT_EQ(parts->at(1).toMap().value("data").toByteArray(), "hello");
}

TEST(DataMultipart, ContentLengthSkipsABoundaryInsideTheContent) {
  QByteArray body =
      "--XYZ\r\n"
      "Content-Length: NN\r\n"
      "\r\n"
      "before --XYZ inside\r\n"
      "--XYZ--\r\n";
  const qsizetype fake = body.indexOf("--XYZ", 1);
  // The content starts at offset 29 and the inner "--XYZ" sits at 36, so the header reads 32: two
  // digits like "NN", which keeps every offset as computed, and a count that runs past the inner
  // boundary text.
  body.replace("NN", QByteArray::number(fake - 5 + 1));
  const std::optional<QVariantList> parts = multipartArrayWithBoundary(body, "--XYZ");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1);
  EXPECT_EQ(parts->first().toMap().value("data").toByteArray(), "before --XYZ inside");
}

// Each value, negative, past 32 bits, huge, the int maximum or not a number, goes into the one
// part as a Content-Length header, and parsing must still end with a list of at most one part.
TEST(DataMultipart, HostileContentLengthStillEnds) {
  for (const QByteArray length : {"-100", "-2147483649", "99999999999999", "2147483647", "x"}) {
    QByteArray body = kOnePart;
    body.replace("Content-Disposition", "Content-Length: " + length + "\r\nContent-Disposition");
    const std::optional<QVariantList> parts = multipartArray(body);
    ASSERT_TRUE(parts) << length.constData();
    EXPECT_LE(parts->size(), 1) << length.constData();
  }
}

// Without a usable boundary the answer is nullopt: an empty boundary, a body that is nothing but
// the boundary, a body whose first line is empty or holds a NUL or bytes outside ASCII, and an
// empty body.
TEST(DataMultipart, NoUsableBoundary) {
  EXPECT_FALSE(multipartArrayWithBoundary(kOnePart, ""));
  EXPECT_FALSE(multipartArrayWithBoundary("--XYZ", "--XYZ"));
  EXPECT_FALSE(multipartArray("\r\nabc"));
  EXPECT_FALSE(multipartArray(QByteArray("\0abc", 4)));
  EXPECT_FALSE(multipartArray("\xFF\xFE\r\n--"));
  EXPECT_FALSE(multipartArray(QByteArray()));
}

TEST(DataMultipart, TruncatedBodiesGiveThePartsCompleteSoFar) {
  // Every prefix of a valid body, under the sanitizers: no read outside the input, and never
  // more parts than the full body has.
  for (qsizetype n = 0; n <= kOnePart.size(); ++n) {
    // Every length from 0 to the full body is cut off and parsed.
    const std::optional<QVariantList> parts = multipartArrayWithBoundary(kOnePart.left(n), "--XYZ");
    if (parts) {
      EXPECT_LE(parts->size(), 1) << n;
    }
  }
  // A closing boundary cut off by the end of the body still closes the part.
  const std::optional<QVariantList> cut =
      multipartArrayWithBoundary(kOnePart.left(kOnePart.indexOf("--XYZ--") + 3), "--XYZ");
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->size(), 1);
  EXPECT_EQ(cut->first().toMap().value("data").toByteArray(), "value");
}

TEST(DataMultipart, HostileBodiesAreScannedOnce) {
  // Shapes that make a naive scan quadratic: boundaries back to back with one far header end,
  // and a long near-miss of a long boundary. Both must finish (in a blink) with no parts.
  const QByteArray packed = QByteArray("--b").repeated(300000) + "\r\n\r\nX";
  const std::optional<QVariantList> none = multipartArrayWithBoundary(packed, "--b");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());

  const QString longBoundary = QString(2000, u'a') + u'b';
  const std::optional<QVariantList> nearMiss =
      multipartArrayWithBoundary(QByteArray(1 << 20, 'a'), longBoundary);
  ASSERT_TRUE(nearMiss);
  EXPECT_TRUE(nearMiss->isEmpty());
}

// parseHeaders reads "name: value" lines split by CRLF; the parameters after ";" in a value become
// keys of their own with their quotes removed, so this block gives four entries.
TEST(DataMultipart, HeaderBlocks) {
  const QByteArray block =
      "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png";
  const QVariantMap headers = parseHeaders(block.constData(), block.size());
  EXPECT_EQ(headers.size(), 4);
  EXPECT_EQ(headers.value("Content-Disposition").toString(), "form-data");
  EXPECT_EQ(headers.value("name").toString(), "file");
  EXPECT_EQ(headers.value("filename").toString(), "a.png");
  EXPECT_EQ(headers.value("Content-Type").toString(), "image/png");

  // A null value in the table means the name must be absent from the map.
  const struct {
    const char* block;
    const char* name;
    const char* value;  // nullptr: absent
  } cases[] = {
      {"a=\"", "a", "\""},              // one quotation mark is no quoted value
      {"a=\"\"", "a", ""},              // two are
      {"a:1\r\nb:2\r\na:3", "a", "3"},  // a later name replaces an earlier one
      {"junk-without-separator", "junk-without-separator", nullptr},
      {"a: x\r\ntrailing", "a", "x"},
  };
  for (const auto& c : cases) {
    const QVariantMap h = parseHeaders(c.block, qsizetype(qstrlen(c.block)));
    if (c.value) {
      EXPECT_EQ(h.value(c.name).toString(), QString::fromLatin1(c.value)) << c.block;
    } else {
      EXPECT_FALSE(h.contains(c.name)) << c.block;
    }
  }
  // An empty block gives an empty map.
  EXPECT_TRUE(parseHeaders("", 0).isEmpty());
}
