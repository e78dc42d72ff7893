// Texts with code extensions as the header reader decodes them: where an escape sequence's set
// ends (at a delimiter, where the declared sets return) and what follows one that DICOM does not
// define. The names every window shows alike are in host/testing/PatientNameCases.h.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>

#include "foundation/Log.h"
#include "foundation/testing/QStringPrinting.h"
#include "host/DicomHeaderReader.h"
#include "host/testing/StudyFixture.h"

namespace {

struct NameCase {
  const char* label;
  QByteArray characterSet;
  QByteArray bytes;
  QString shown;
  bool undecodable;  // told in the log
};

TEST(DicomTextsTest, EscapeSequencesHoldUpToTheNextDelimiter) {
  const QString r(QChar(0xFFFD));
  const NameCase cases[] = {
      // A designation does not outlive its component or group: a name that does not designate
      // again after "^" or "=" reads the declared sets there.
      {"G1 designation ends at ^", "ISO 2022 IR 100\\ISO 2022 IR 144",
       "\x1B-L\xB8\xD2\xD0\xDD^J\xE9r\xF4me", QStringLiteral("Иван Jérôme"), false},
      {"G1 designation ends at =", "ISO 2022 IR 100\\ISO 2022 IR 144",
       "\x1B-L\xB8\xD2\xD0\xDD=J\xE9r\xF4me", QStringLiteral("Иван (Jérôme)"), false},
      {"KS X 1001 not designated again after ^", "\\ISO 2022 IR 149",
       "Hong^Gildong=\x1B$)C\xFB\xF3^\xD1\xCE\xD4\xD7",
       QStringLiteral("Hong Gildong (洪 ") + r + r + r + r + QStringLiteral(")"), true},
      {"G0 designation ends at ^", "\\ISO 2022 IR 87", "Sato\x1B(J~^Ken~",
       QStringLiteral("Sato\u203E Ken~"), false},
      {"G0 designation ends at =", "\\ISO 2022 IR 87", "Sato\x1B(J~=Ken~",
       QStringLiteral("Sato\u203E (Ken~)"), false},
      // What an escape sequence DICOM does not define designates is unknown: the sequence and
      // every byte after it are replacement characters, up to a delimiter or a known one.
      {"unknown escape to the value's end", "\\ISO 2022 IR 87", "Sato^Ken=\x1B$Z;3ED",
       QStringLiteral("Sato Ken (") + QString(5, QChar(0xFFFD)) + QStringLiteral(")"), true},
      {"unknown escape to a delimiter", "\\ISO 2022 IR 87", "\x1B$Z;3^Ken",
       r + r + r + QStringLiteral(" Ken"), true},
      {"unknown escape to a known one", "\\ISO 2022 IR 87", "Sato^\x1B$Z;3\x1B$B;3ED\x1B(B",
       QStringLiteral("Sato ") + r + r + r + QStringLiteral("山田"), true},
      {"unknown escape without a final byte", "\\ISO 2022 IR 87", "Sato^Ken\x1B$",
       QStringLiteral("Sato Ken") + r, true},
  };
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  QTemporaryDir dir;
  int n = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    log.clear();
    hosttesting::StudySpec spec;
    spec.characterSet = c.characterSet;
    spec.patientNameBytes = c.bytes;
    const QStringList files = hosttesting::writeStudy(dir.filePath(QString::number(n++)), spec);
    ASSERT_EQ(files.size(), 1);
    DicomHeaderFields h;
    QString error;
    ASSERT_TRUE(DicomHeaderReader::readFile(files[0], &h, &error)) << error.toStdString();
    EXPECT_EQ(h.patientName, c.shown);
    const bool told = std::any_of(log.cbegin(), log.cend(), [](const QString& line) {
      return line.contains(QLatin1String("replacement characters"));
    });
    EXPECT_EQ(told, c.undecodable) << log.join(QLatin1Char('\n')).toStdString();
  }
  n2::setLogSink(previous);
}

}  // namespace
