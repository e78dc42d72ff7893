// The report window's own texts (its questions, alerts and buttons) are looked up in the
// plug-in's bundle: every plug-in built on the window carries them in each of its languages,
// so a French window never shows one of them in English; and the texts every report plug-in
// has read alike in each.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include "foundation/Bundle.h"

namespace {

QString sourceDir() {
  return QStringLiteral(CORVIA_SOURCE_DIR);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys the framework's sources look up, with adjacent literals joined and \uXXXX read.
QSet<QString> frameworkKeys() {
  static const QRegularExpression lookup(QStringLiteral(
      R"re(localizedString\(\s*QStringLiteral\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\))re"));
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  static const QRegularExpression escape(QStringLiteral(R"re(\\u([0-9A-Fa-f]{4}))re"));
  QSet<QString> keys;
  const QDir dir(sourceDir() + QStringLiteral("/framework"));
  for (const QString& name : dir.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
    const QString text = QString::fromUtf8(readAll(dir.filePath(name)));
    for (auto match = lookup.globalMatch(text); match.hasNext();) {
      QString key;
      for (auto part = literal.globalMatch(match.next().captured(1)); part.hasNext();)
        key += part.next().captured(1);
      QString decoded;
      qsizetype from = 0;
      for (auto code = escape.globalMatch(key); code.hasNext();) {
        const auto m = code.next();
        decoded += key.mid(from, m.capturedStart() - from);
        decoded += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
      }
      keys.insert(decoded + key.mid(from));
    }
  }
  return keys;
}

TEST(ReportWindowTexts, EveryPluginTranslatesTheWindowsOwnTexts) {
  const QSet<QString> keys = frameworkKeys();
  ASSERT_GT(keys.size(), 10) << "the framework's lookups were not found";
  for (const char* plugin : {"breast", "coronary", "liver", "prostate", "tavi"}) {
    const QDir resources(sourceDir() + QStringLiteral("/plugins/%1/resources").arg(plugin));
    for (const QString& language :
         resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (language == QLatin1String("en.lproj")) continue;  // the keys are the English texts
      QString error;
      const auto table = n2::parseStringsFile(
          readAll(resources.filePath(language + "/Localizable.strings")), &error);
      ASSERT_TRUE(table) << plugin << "/" << language.toStdString() << ": " << error.toStdString();
      for (const QString& key : keys)
        EXPECT_TRUE(table->contains(key))
            << plugin << "/" << language.toStdString() << " lacks \"" << key.toStdString() << "\"";
    }
  }
}

// A word every report plug-in has (the study's fields, the window's own texts) reads the same in
// each of a language's tables, so that reports printed side by side use one vocabulary.
TEST(ReportWindowTexts, EveryReportWordsTheTextsTheyAllHaveAlike) {
  const QStringList plugins{"breast", "coronary", "liver", "prostate", "tavi"};
  const QDir first(sourceDir() + QStringLiteral("/plugins/breast/resources"));
  for (const QString& language :
       first.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    QMap<QString, QHash<QString, QString>> tables;
    for (const QString& plugin : plugins) {
      QString error;
      const auto table = n2::parseStringsFile(
          readAll(
              sourceDir() +
              QStringLiteral("/plugins/%1/resources/%2/Localizable.strings").arg(plugin, language)),
          &error);
      ASSERT_TRUE(table) << plugin.toStdString() << "/" << language.toStdString() << ": "
                         << error.toStdString();
      tables.insert(plugin, *table);
    }
    int shared = 0;
    for (auto key = tables.first().cbegin(); key != tables.first().cend(); ++key) {
      if (!std::all_of(plugins.cbegin(), plugins.cend(),
                       [&](const QString& p) { return tables[p].contains(key.key()); }))
        continue;
      ++shared;
      for (const QString& plugin : plugins)
        EXPECT_EQ(tables[plugin].value(key.key()), key.value())
            << language.toStdString() << " \"" << key.key().toStdString()
            << "\": " << plugin.toStdString() << " differs from breast";
    }
    EXPECT_GT(shared, 10) << language.toStdString();
  }
}

}  // namespace
