// The request parameter block, the scrambling of requests and replies, and the dates and names
// the block carries.

#include "account/AccountContext.h"
#include "account/Registration.h"

#include "foundation/Log.h"
#include "foundation/StringEscaping.h"
#include "foundation/UserDefaults.h"

#include <QLocale>
#include <QRandomGenerator>

namespace quillon {

// A QVariant holding nullptr marks a parameter whose value the client fills in itself; see
// plainParameterText and clientValueForKey.
QVariant Registration::null() {
  return QVariant::fromValue(nullptr);
}

bool Registration::isNull(const QVariant& value) {
  // The test is by meta type, so an invalid QVariant or an empty string is not null in this sense.
  return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QByteArray Registration::encodeData(const QByteArray& data) {
  // Every plain byte becomes two: the byte XORed with kScramblingByte, then a random filler byte.
  // So 3 bytes give 6, and the same input scrambles differently on each call.
  QByteArray scrambled(data.size() * 2, Qt::Uninitialized);
  QRandomGenerator* random = QRandomGenerator::global();
  for (qsizetype i = 0; i < data.size(); ++i) {
    scrambled[2 * i] = char(quint8(data[i]) ^ kScramblingByte);
    scrambled[2 * i + 1] = char(random->generate() & 0xFF);
  }
  return scrambled;
}

QByteArray Registration::decodeData(const QByteArray& data) {
  // Reads only the even positions and drops the filler. An odd length is rounded up, so 5 bytes
  // give 3, the last taken from position 4.
  QByteArray plain((data.size() + 1) / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < plain.size(); ++i)
    plain[i] = char(quint8(data[2 * i]) ^ kScramblingByte);
  return plain;
}

QString Registration::currentLanguageCode() {
  const QLocale locale;
  // The C locale has no language code of its own, so it is reported as en.
  if (locale.language() == QLocale::C) return QStringLiteral("en");
  return QLocale::languageToCode(locale.language());
}

QString Registration::clientValueForKey(const QString& key) const {
  const ProgramInfo& program = m_context.program();
  if (key == QLatin1String("timestamp"))
    return QString::number(quint64(m_context.now() + kReferenceDateOffset));
  if (key == QLatin1String("pv")) return program.shortVersion;
  if (key == QLatin1String("pb") || key == QLatin1String("bn")) return program.bundleVersion;
  if (key == QLatin1String("bundleid")) return program.bundleIdentifier;
  if (key == QLatin1String("CorviaVersion")) return corviaVersion(program.shortVersion);
  if (key == QLatin1String("pn") || key == QLatin1String("CorviaName"))
    return program.executableName;
  if (key == QLatin1String("installer_name")) return getInstallerName();
  if (key == QLatin1String("compilation_date") || key == QLatin1String("installer_date"))
    return YYYYMMDDStringFromDate(compilationDate());
  if (key == QLatin1String("ov")) return OSXVersion();
  if (key == QLatin1String("hw")) return machineModel();
  if (key == QLatin1String("ar")) return machineCPU();
  if (key == QLatin1String("loc_ip")) return IPv4AddressAsString();
  if (key == QLatin1String("cname")) return n2::string::urlEncodedString(currentHostName());
  if (key == QLatin1String("email") || key == QLatin1String("em"))
    return m_context.defaults().stringForKey(QStringLiteral("CorviaMiniEmailAddress"));
  // A key with no client value gives an empty value, which is still sent as key=.
  return QString();
}

QString Registration::plainParameterText(const QVariantMap& given, bool urlEncoded,
                                         bool postMethod) const {
  QVariantMap parameters = given;
  // For GET, a timestamp is always added as a client value unless the caller gave one. POST blocks
  // carry none.
  if (!postMethod && !parameters.contains(QStringLiteral("timestamp")))
    parameters.insert(QStringLiteral("timestamp"), null());
  QStringList entries;
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
    if (it.key().isEmpty()) continue;
    // A value that is neither text nor the null marker is sent empty.
    QString value;
    if (it.value().typeId() == QMetaType::QString)
      value = it.value().toString();
    else if (isNull(it.value()))
      value = clientValueForKey(it.key());
    if (urlEncoded) value = n2::string::urlEncodedString(value);
    const QString entry = it.key() + QLatin1Char('=') + value;
    // action always comes first, the other entries follow the map's sorted key order, and locale
    // comes last when known. Example: {pv: null, action: "x"} sent by GET gives action=x&pv=<short
    // version>&timestamp=<seconds>&locale=<code>.
    if (it.key() == QLatin1String("action"))
      entries.prepend(entry);
    else
      entries.append(entry);
  }
  QString language = currentLanguageCode();
  if (!language.isEmpty()) {
    if (urlEncoded) language = n2::string::urlEncodedString(language);
    entries.append(QStringLiteral("locale=") + language);
  }
  return entries.join(QLatin1Char('&'));
}

QString Registration::encodedStringWithParameters(const QVariantMap& parameters, bool urlEncoded,
                                                  bool postMethod) const {
  const QByteArray text = plainParameterText(parameters, urlEncoded, postMethod).toUtf8();
  // The UTF-8 text is scrambled, base64-encoded and then URL-encoded as a whole, since base64
  // output can contain + and /.
  const QByteArray base64 = encodeData(text).toBase64();
  return n2::string::urlEncodedString(QString::fromLatin1(base64));
}

std::optional<QDate> Registration::dateFromYYYYMMDD(const QString& text) {
  // Only the yyyy-MM-dd form is accepted. An empty text or an impossible day gives no date.
  if (text.isEmpty()) return std::nullopt;
  const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!date.isValid()) return std::nullopt;
  return date;
}

QString Registration::YYYYMMDDStringFromDate(const std::optional<QDate>& date) {
  if (!date || !date->isValid()) return QString();
  return date->toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDate> Registration::compilationDateFromText(const QString& text) {
  // The compiler pads one-digit days with a blank ("Jan  5 2026").
  const QDate date = QLocale(QLocale::English, QLocale::UnitedStates)
                         .toDate(text.simplified(), QStringLiteral("MMM d yyyy"));
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<QDate> Registration::compilationDate() const {
  return compilationDateFromText(m_context.program().compilationDateText);
}

QString Registration::installerNameForExecutable(const QString& executableName) {
  // The host's editions and the installers that carry them.
  static const QList<QPair<QString, QString>> kExact = {
      {QStringLiteral("corvia"), QStringLiteral("Corvia Installer")},
      {QStringLiteral("Corvia"), QStringLiteral("Corvia Installer")},
      {QStringLiteral("Corvia Prime"), QStringLiteral("Corvia Prime Installer")},
  };
  static const QString kEditionPrefix = QStringLiteral("Corvia Lite");
  for (const auto& [edition, installer] : kExact) {
    if (executableName == edition) return installer;
  }
  // Exact names are checked before the prefix. Any name starting with kEditionPrefix maps to that
  // edition's installer, and an unknown name is returned unchanged.
  if (executableName.startsWith(kEditionPrefix)) return QStringLiteral("Corvia Lite Installer");
  return executableName;
}

QString Registration::getInstallerName() const {
  return installerNameForExecutable(m_context.program().executableName);
}

QString Registration::corviaVersion(const QString& shortVersion) {
  // Joins the first two dot-separated parts: 4.2.1 gives 42, and a version without a dot gives an
  // empty string.
  const QStringList parts = shortVersion.split(QLatin1Char('.'));
  if (parts.size() < 2) return QString();
  return parts[0] + parts[1];
}

bool Registration::boolValueOfText(const QString& text) {
  // Blanks, one sign and leading zeros are skipped. Then Y, y, T, t or a digit 1 to 9 means true.
  // Examples: yes and 007 are true; 0, no and an empty text are false.
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
  while (i < text.size() && text[i] == QLatin1Char('0')) ++i;
  if (i >= text.size()) return false;
  const QChar c = text[i];
  return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') ||
         c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

}  // namespace quillon
