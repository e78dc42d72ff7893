// The request parameter block, the scrambling, and the dates and names the block carries.

#include "AccountTestSupport.h"

#include "foundation/StringEscaping.h"

#include <QLocale>

using namespace quillon;
using namespace quillon::testing;

namespace {

class RegistrationBlockTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Pins the default locale after the base set-up, so every parameter text ends with the
    // predictable locale=en.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  // What the server reads: the block percent-decoded, base64-decoded and unscrambled.
  static QString opened(const QString& block) {
    // Reverses the client's steps in order: percent-decode, then strict base64, so one bad
    // character makes the decode fail instead of being skipped.
    const auto bytes = QByteArray::fromBase64Encoding(
        QByteArray::fromPercentEncoding(block.toLatin1()), QByteArray::AbortOnBase64DecodingErrors);
    // A failed decode fails the test but still goes on, opening an empty array.
    EXPECT_TRUE(bool(bytes));
    return QString::fromUtf8(Registration::decodeData(bytes ? *bytes : QByteArray()));
  }
};

TEST_F(RegistrationBlockTest, EntriesStartWithTheActionAndEndWithTheLocale) {
  const QVariantMap yes{{"action", "return_yes"}};
  EXPECT_EQ(registration().plainParameterText(yes, false, true), "action=return_yes&locale=en");
  // The GET form adds the current time between the two.
  const QString timestamp = QString::number(quint64(clock.load() + kReferenceDateOffset));
  EXPECT_EQ(registration().plainParameterText(yes, false, false),
            "action=return_yes&timestamp=" + timestamp + "&locale=en");
  // Other entries come in key order after the action; a value that is not a text (a number)
  // is sent empty; an empty key is left out.
  const QVariantMap mixed{{"zeta", "z"}, {"count", 3}, {"action", "login"}, {"", "x"}};
  // The map iterates in key order ("", action, count, zeta); action is moved to the front, the
  // empty key is dropped and the integer 3 becomes an empty value, giving
  // action=login&count=&zeta=z&locale=en.
  EXPECT_EQ(registration().plainParameterText(mixed, false, true),
            "action=login&count=&zeta=z&locale=en");
}

TEST_F(RegistrationBlockTest, UrlEncodedValuesEscapeBlanksAmpersandsAndTheHostNameTwice) {
  // The Registration::null() marker is replaced by the host name, which is already URL-encoded
  // once when it is filled in.
  const QVariantMap parameters{{"action", "a b&c"}, {"cname", Registration::null()}};
  const QString once = n2::string::urlEncodedString(Registration::currentHostName());
  // With URL encoding on, blank and ampersand become %20 and %26 and the filled-in host name is
  // encoded a second time.
  EXPECT_EQ(registration().plainParameterText(parameters, true, true),
            "action=a%20b%26c&cname=" + n2::string::urlEncodedString(once) + "&locale=en");
  // With encoding off, values go in raw, so a & inside a value is indistinguishable from a
  // separator; the host name keeps its single encoding.
  EXPECT_EQ(registration().plainParameterText(parameters, false, true),
            "action=a b&c&cname=" + once + "&locale=en");
}

TEST_F(RegistrationBlockTest, TheBlockOpensToItsTextAndDiffersAtEveryCall) {
  const QVariantMap parameters{{"action", "login"}, {"password", "pä ss/+="}};
  const QString first = registration().encodedStringWithParameters(parameters, true, true);
  const QString second = registration().encodedStringWithParameters(parameters, true, true);
  EXPECT_NE(first, second);  // random filler bytes
  // Opening the block gives exactly the plain text, which shows the filler bytes are dropped on
  // decoding.
  EXPECT_EQ(opened(first), registration().plainParameterText(parameters, true, true));
  // Both calls open to the same text, so the difference between them lies only in the random
  // filler.
  EXPECT_EQ(opened(second), opened(first));
  // The finished block is URL-safe: base64's "+", "/" and "=" are escaped.
  EXPECT_FALSE(first.contains('+') || first.contains('/') || first.contains('='));
}

// Each plain byte takes two bytes in the scrambled form, so the size doubles (0 to 0, 1 to 2, 3 to
// 6), and decoding restores the input exactly, including zero and 0xff bytes.
TEST_F(RegistrationBlockTest, ScramblingRoundTripsAndOddLengthsKeepTheirLastByte) {
  for (const QByteArray& plain : {QByteArray(), QByteArray("x"), QByteArray("1700000000###yes"),
                                  QByteArray("\0\xff\x5a", 3)}) {
    const QByteArray scrambled = Registration::encodeData(plain);
    EXPECT_EQ(scrambled.size(), plain.size() * 2);
    EXPECT_EQ(Registration::decodeData(scrambled), plain);
  }
  const QByteArray odd("\x3b\x00\x3e", 3);  // 'a' ^ key, filler, 'd' ^ key
  // Pins the key so the literal bytes above keep their meaning: decoding XORs the first and third
  // bytes with the key and skips the second, and the lone third byte of an odd-length input is
  // still decoded.
  static_assert(Registration::kScramblingByte == 0x5A);
  EXPECT_EQ(Registration::decodeData(odd), "ad");
}

TEST_F(RegistrationBlockTest, NullMarkersAreFilledFromTheProgramTheMachineAndTheDefaults) {
  // The os-release text supplies the system version, which is written as "120" for VERSION_ID 12.
  QFile release(dir.filePath("os-release"));
  ASSERT_TRUE(release.open(QIODevice::WriteOnly));
  release.write("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  release.close();
  defaults->setValue("CorviaMiniEmailAddress", "doc@corvia.example");
  defaults->setValue("CurrentHostAddresses", QVariantList{"192.168.1.2", "10.0.0.5", "127.0.0.1"});
  const struct {
    const char* key;
    QString value;
  } cases[] = {
      {"pv", "14.0.1"},
      {"pb", "1401"},
      {"bn", "1401"},
      {"bundleid", "example.corvia.Quillon"},
      {"CorviaVersion", "140"},
      {"pn", "quillon"},
      {"CorviaName", "quillon"},
      {"installer_name", "quillon"},
      {"compilation_date", "2026-01-05"},
      {"installer_date", "2026-01-05"},
      {"ov", "120"},
      {"hw", "UnknownHardware"},
      {"ar", Registration::machineCPU()},
      {"loc_ip", "10.0.0.5,192.168.1.2"},
      {"email", "doc@corvia.example"},
      {"em", "doc@corvia.example"},
      {"anything", ""},
  };
  // SCOPED_TRACE names the key in any failure message; an unknown key such as "anything" yields
  // empty text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(registration().clientValueForKey(c.key), c.value);
  }
}

TEST(RegistrationNames, VersionsDatesAndInstallerNames) {
  // The major and minor parts are joined and the patch part dropped (14.0.1 gives 140); a version
  // with no dot gives empty text.
  EXPECT_EQ(Registration::corviaVersion("14.0.1"), "140");
  EXPECT_EQ(Registration::corviaVersion("14.4"), "144");
  EXPECT_EQ(Registration::corviaVersion("14"), "");

  // 2024 is a leap year, so its 29 February is accepted, while the same day in 2023 does not exist
  // and is rejected.
  EXPECT_EQ(Registration::dateFromYYYYMMDD("2024-02-29"), QDate(2024, 2, 29));
  for (const char* bad : {"", "2023-02-29", "29/02/2024", "2024-2-29x"})
    EXPECT_FALSE(Registration::dateFromYYYYMMDD(bad)) << bad;
  EXPECT_EQ(Registration::YYYYMMDDStringFromDate(QDate(2026, 1, 5)), "2026-01-05");
  // No date writes as empty text instead of a placeholder.
  EXPECT_EQ(Registration::YYYYMMDDStringFromDate(std::nullopt), "");

  // The compiler pads one-digit days with a blank.
  EXPECT_EQ(Registration::compilationDateFromText("Jan  5 2026"), QDate(2026, 1, 5));
  EXPECT_EQ(Registration::compilationDateFromText("Dec 12 2025"), QDate(2025, 12, 12));
  // An unknown month abbreviation gives no date.
  EXPECT_FALSE(Registration::compilationDateFromText("Foo 12 2025"));

  EXPECT_EQ(Registration::installerNameForExecutable("Corvia Prime"), "Corvia Prime Installer");
  // From these examples: " Installer" is appended to the multi-word names, the trailing "2" is
  // dropped first, and "quillon" comes back unchanged.
  EXPECT_EQ(Registration::installerNameForExecutable("Corvia Lite 2"), "Corvia Lite Installer");
  EXPECT_EQ(Registration::installerNameForExecutable("quillon"), "quillon");
}

TEST(RegistrationNames, TextBooleansReadAsThePlatformReadsThem) {
  // True when the first non-blank character is Y, y, T or t, or the text is a signed or
  // zero-padded number other than zero ("+7", "-0009", "007").
  for (const char* yes : {"yes", "Y", " true", "T", "1", "+7", "-0009", "007"})
    EXPECT_TRUE(Registration::boolValueOfText(yes)) << yes;
  // Empty text, blanks alone, a lone sign, other letters and any spelling of zero read as false.
  for (const char* no : {"", "no", "false", "0", "000", " ", "x", "-"})
    EXPECT_FALSE(Registration::boolValueOfText(no)) << no;
}

}  // namespace
