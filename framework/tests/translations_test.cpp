// Every text a window, menu, toolbar or alert of the program may show has an entry in each
// language its bundle is translated into: a French session never meets a text in English that
// the program could have given in French. The texts are found where they are named: the lookups
// in the sources (a plug-in's own and those compiled into it), its Designer files, its report
// templates and its English table. What a plug-in looks up in the host's bundle is checked
// against the host's tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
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

// The files of `folder` (and below) with one of `patterns`, tests, benchmarks and fuzzers left
// out: what the program itself is made of.
QStringList programFiles(const QString& folder, const QStringList& patterns) {
  static const QRegularExpression aside(
      QStringLiteral("/(tests|testing|tools|bench|fuzz|fuzzing)/"));
  QStringList files;
  QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (!aside.match(file.mid(folder.size())).hasMatch()) files << file;
  }
  files.sort();
  return files;
}

// A C++ literal's text: adjacent pieces joined, its escapes read.
QString literalText(const QString& pieces) {
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  static const QRegularExpression escape(QStringLiteral(R"re(\\(u[0-9A-Fa-f]{4}|.))re"));
  QString text;
  for (auto part = literal.globalMatch(pieces); part.hasNext();) {
    const QString piece = part.next().captured(1);
    qsizetype from = 0;
    for (auto code = escape.globalMatch(piece); code.hasNext();) {
      const auto m = code.next();
      text += piece.mid(from, m.capturedStart() - from);
      const QString e = m.captured(1);
      if (e.size() == 5)
        text += QChar(char16_t(e.mid(1).toUShort(nullptr, 16)));
      else
        text += e == QLatin1String("n")   ? QStringLiteral("\n")
                : e == QLatin1String("t") ? QStringLiteral("\t")
                                          : e;
      from = m.capturedEnd();
    }
    text += piece.mid(from);
  }
  return text;
}

// The keys looked up by literal in `files`: those of the host's bundle (Bundle::main(),
// HostApplication) apart from the others.
struct Lookups {
  QSet<QString> own;
  QSet<QString> host;
};

Lookups lookupsIn(const QStringList& files, bool allHost) {
  static const QRegularExpression lookup(QStringLiteral(
      R"re((Bundle::main\(\)\s*\.\s*|HostApplication::)?(?:[lL]ocalizedString|reportLanguageString)\(\s*((?:n2::)?Bundle::main\(\)\s*,\s*|[\w:.>()-]+\s*,\s*)?QStringLiteral\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\))re"));
  Lookups keys;
  for (const QString& file : files) {
    const QString text = QString::fromUtf8(readAll(file));
    for (auto match = lookup.globalMatch(text); match.hasNext();) {
      const auto m = match.next();
      const bool host = allHost || !m.captured(1).isEmpty() ||
                        m.captured(2).contains(QLatin1String("Bundle::main()"));
      (host ? keys.host : keys.own).insert(literalText(m.captured(3)));
    }
  }
  return keys;
}

// The texts a Designer file gives its widgets, menus and actions (words only: "?" and arrows
// are no texts to translate).
QSet<QString> designerTexts(const QStringList& files) {
  static const QSet<QString> shown{"text",        "title",           "toolTip",
                                   "windowTitle", "placeholderText", "statusTip"};
  static const QRegularExpression word(QStringLiteral("[A-Za-z]"));
  QSet<QString> texts;
  for (const QString& file : files) {
    QXmlStreamReader xml(readAll(file));
    QString property;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("property"))
        property = xml.attributes().value(QLatin1String("name")).toString();
      else if (xml.isEndElement() && xml.name() == QLatin1String("property"))
        property.clear();
      else if (xml.isStartElement() && xml.name() == QLatin1String("string") &&
               shown.contains(property)) {
        const QString text = xml.readElementText();
        if (text.contains(word)) texts.insert(text);
      }
    }
    EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString();
  }
  return texts;
}

// The items a plug-in's entry lists in the host's Plugins menu, which shows them in the user's
// language.
QSet<QString> menuTitles(const QStringList& files) {
  static const QRegularExpression entry(
      QStringLiteral(R"re(CORVIA_PLUGIN_ENTRY\([^,]+,\s*"[^"]*"((?:\s*,\s*"[^"]*")*)\))re"));
  static const QRegularExpression title(QStringLiteral(R"re("([^"]*)")re"));
  QSet<QString> titles;
  for (const QString& file : files)
    for (auto m = entry.globalMatch(QString::fromUtf8(readAll(file))); m.hasNext();)
      for (auto t = title.globalMatch(m.next().captured(1)); t.hasNext();)
        titles.insert(t.next().captured(1));
  return titles;
}

// The {{L10N:key}} markers of a folder's report templates.
QSet<QString> templateKeys(const QString& folder) {
  static const QRegularExpression marker(QStringLiteral(R"re(\{\{L10N:([^}]*)\}\})re"));
  QSet<QString> keys;
  for (const QString& file : programFiles(folder, {QStringLiteral("*.html")}))
    for (auto m = marker.globalMatch(QString::fromUtf8(readAll(file))); m.hasNext();)
      keys.insert(m.next().captured(1));
  return keys;
}

std::optional<QHash<QString, QString>> table(const QString& path) {
  QString error;
  auto parsed = n2::parseStringsFile(readAll(path), &error);
  EXPECT_TRUE(parsed) << path.toStdString() << ": " << error.toStdString();
  return parsed;
}

// For each translation of the bundle whose tables lie in `resources` (English aside: its keys are
// the English texts), the keys of `needed` it lacks, one line each.
QStringList missingKeys(const QString& resources, const QSet<QString>& needed) {
  QStringList missing;
  const QDir dir(resources);
  for (const QString& language :
       dir.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (language == QLatin1String("en.lproj")) continue;
    const auto strings = table(dir.filePath(language + QStringLiteral("/Localizable.strings")));
    if (!strings) continue;
    QStringList lacking;
    for (const QString& key : needed)
      if (!strings->contains(key)) lacking << QStringLiteral("  \"%1\"").arg(key);
    lacking.sort();
    if (!lacking.isEmpty())
      missing << resources.mid(sourceDir().size() + 1) + QLatin1Char('/') + language +
                     QLatin1Char(':')
              << lacking;
  }
  return missing;
}

QSet<QString> keysOf(const QString& stringsFile) {
  QSet<QString> keys;
  if (const auto strings = table(stringsFile))
    for (auto it = strings->cbegin(); it != strings->cend(); ++it) keys.insert(it.key());
  return keys;
}

TEST(ProgramTexts, EveryTranslationHoldsEveryTextItsWindowsMenusAndAlertsUse) {
  const QString plugins = sourceDir() + QStringLiteral("/plugins");
  const QString framework = sourceDir() + QStringLiteral("/framework");
  const QStringList sources{QStringLiteral("*.cpp"), QStringLiteral("*.h")};
  // What every report plug-in has compiled in or linked: the framework's window and the kit.
  const Lookups frameworkLookups = lookupsIn(programFiles(framework, sources), false);
  const QSet<QString> frameworkTexts =
      designerTexts(programFiles(framework, {QStringLiteral("*.ui")}));
  ASSERT_TRUE(frameworkLookups.own.contains(QStringLiteral("The report could not be written.")))
      << "the framework's lookups were not found";
  ASSERT_TRUE(frameworkTexts.contains(QStringLiteral("PDF Report")))
      << "the framework's menus were not found";

  QStringList missing;
  QSet<QString> hostNeeded =
      lookupsIn(programFiles(sourceDir() + QStringLiteral("/host"), sources), true).host +
      lookupsIn(programFiles(sourceDir() + QStringLiteral("/foundation"), sources), true).host +
      frameworkLookups.host;
  int found = 0;
  for (const QString& name : QDir(plugins).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString folder = plugins + QLatin1Char('/') + name;
    const QString resources = folder + QStringLiteral("/resources");
    if (!QFileInfo::exists(resources + QStringLiteral("/en.lproj/Localizable.strings"))) continue;
    ++found;
    const bool report = readAll(folder + QStringLiteral("/window/CMakeLists.txt"))
                            .contains("corvia_add_report_plugin");
    const QStringList files = programFiles(folder, sources);
    const Lookups own = lookupsIn(files, false);
    hostNeeded += own.host;
    const QSet<QString> titles = menuTitles(files);
    EXPECT_FALSE(titles.isEmpty()) << name.toStdString() << ": its menu items were not found";
    QSet<QString> needed = own.own + titles +
                           designerTexts(programFiles(folder, {QStringLiteral("*.ui")})) +
                           templateKeys(resources) +
                           keysOf(resources + QStringLiteral("/en.lproj/Localizable.strings"));
    if (report) needed += frameworkLookups.own + frameworkTexts;
    missing << missingKeys(resources, needed);
  }
  EXPECT_GE(found, 6) << "the plug-ins' tables were not found";
  ASSERT_TRUE(hostNeeded.contains(QStringLiteral("OK"))) << "the host's lookups were not found";
  const QString host = sourceDir() + QStringLiteral("/host/resources");
  missing << missingKeys(
      host, hostNeeded + keysOf(host + QStringLiteral("/en.lproj/Localizable.strings")));
  EXPECT_TRUE(missing.isEmpty()) << "Texts without a translation:\n"
                                 << missing.join(QLatin1Char('\n')).toStdString();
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
