// What a restore could not read is written back as it was until the user changes that field,
// a top-level list that is missing, no list or holds what is no dictionary, and the numbers that
// refuse a whole state.
#include "kit/SavedState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Log.h"

namespace {

// One log line for each expected text, each holding its text.
bool logLinesHold(const QStringList& log, const QStringList& expected) {
  if (log.size() != expected.size()) return false;
  for (int i = 0; i < log.size(); ++i)
    if (!log[i].contains(expected[i])) return false;
  return true;
}

TEST(UnreadValues, WritesBackWhatWasNotReadUntilTheFieldChanges) {
  kit::UnreadValues unread;
  unread.notRead("score", QStringLiteral("4"), "a text is not a number");  // mistyped
  unread.notRead("flag", QVariant(), "missing");                           // missing
  unread.carry("later", 7);                                                // unknown key
  EXPECT_TRUE(unread.hasNotRead());
  EXPECT_EQ(unread.descriptions(),
            (QStringList{"\"score\" a text is not a number", "\"flag\" missing"}));

  // Before it is settled, everything goes back as stored.
  QVariantMap early{{"score", 1}, {"flag", false}};
  unread.mergeInto(early);
  EXPECT_EQ(early, (QVariantMap{{"score", QStringLiteral("4")}, {"later", 7}}));

  // Read as: the score not set (left out), the flag not set (left out).
  unread.settle({{"kept", 1}});
  struct Case {
    const char* name;
    QVariantMap now;
    QVariantMap written;
  } cases[] = {
      {"nothing changed",
       {{"kept", 1}},
       {{"kept", 1}, {"score", QStringLiteral("4")}, {"later", 7}}},
      {"the score set", {{"kept", 1}, {"score", 3}}, {{"kept", 1}, {"score", 3}, {"later", 7}}},
      {"the flag set",
       {{"kept", 1}, {"flag", true}},
       {{"kept", 1}, {"flag", true}, {"score", QStringLiteral("4")}, {"later", 7}}},
      // A key the model now writes with the value it read is unchanged (1 == 1.0).
      {"a later key written by the model",
       {{"later", 7.0}},
       {{"later", 7}, {"score", QStringLiteral("4")}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QVariantMap written = test.now;
    unread.mergeInto(written);
    EXPECT_EQ(written, test.written);
  }
}

TEST(UnreadValues, ACarriedKeyAloneIsNoPartialRead) {
  kit::UnreadValues unread;
  unread.carry("later", QStringLiteral("x"));
  EXPECT_FALSE(unread.hasNotRead());
  EXPECT_FALSE(unread.isEmpty());
}

// A stored list that cannot be read whole: what is not read is kept for the next save and
// noted for the user's alert once, with one log line each.
TEST(SavedStateReader, AListMissingNotAListOrWithOtherEntriesIsKeptAsStored) {
  const QVariantMap lesion{{"type", 1}};
  struct Case {
    const char* name;
    QVariantMap state;
    QVariantList list;     // what storedList returns
    QVariantList carried;  // entries carried back
    QStringList unread;    // the descriptions kept for the write-back
    QStringList notRead;   // after storedList and dictionaries
    int entries;           // the dictionaries read
    QStringList log;       // the ends of the log lines
  } cases[] = {
      {"missing",
       {{"version", 1}},
       {},
       {},
       {"\"lesions\" missing"},
       {"\"lesions\" missing"},
       0,
       {"Owner: saved state without \"lesions\""}},
      {"not a list",
       {{"version", 1}, {"lesions", QStringLiteral("x")}},
       {},
       {},
       {"\"lesions\" a text (\"x\") is not a list"},
       {"\"lesions\" a text (\"x\") is not a list"},
       0,
       {"Owner: saved \"lesions\" is not a list (a text); no lesion restored"}},
      {"a list with an entry that is no dictionary",
       {{"version", 1}, {"lesions", QVariantList{lesion, 7, lesion}}},
       {lesion, 7, lesion},
       {7},
       {},
       {"lesion 2: not a dictionary"},
       2,
       {"Owner: saved lesion 2 not restored: not a dictionary"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QStringList log;
    const n2::LogSink previous = n2::setLogSink([&](const QString& line) { log << line; });
    kit::SavedStateReader reader(test.state, "Owner");
    kit::UnreadValues unread;
    QVariantList carried{QStringLiteral("before")};
    const QVariantList list = reader.storedList("lesions", unread, carried);
    const int entries = int(reader.dictionaries("lesions", "lesion").size());
    n2::setLogSink(previous);
    EXPECT_EQ(list, test.list);
    EXPECT_EQ(carried, QVariantList{QStringLiteral("before")} + test.carried);
    EXPECT_EQ(unread.descriptions(), test.unread);
    EXPECT_EQ(reader.notRead(), test.notRead);
    EXPECT_EQ(entries, test.entries);
    EXPECT_TRUE(logLinesHold(log, test.log)) << log.join('\n').toStdString();
    // The next save writes back the stored value, or leaves the key out when it was missing.
    QVariantMap written{{"lesions", QVariantList{}}};
    unread.mergeInto(written);
    if (!test.unread.isEmpty()) {
      EXPECT_EQ(written.value("lesions"), test.state.value("lesions"));
    }
  }
}

// A top-level text that is missing or of another type reads as none and is kept as stored.
TEST(SavedStateReader, ATextMissingOrOfAnotherTypeIsKeptAsStored) {
  struct Case {
    const char* name;
    QVariant stored;
    std::optional<QString> text;
    QStringList notRead;
    QStringList log;  // what each log line says
  } cases[] = {
      {"a text", QStringLiteral("Benign."), QStringLiteral("Benign."), {}, {}},
      {"missing",
       QVariant(),
       std::nullopt,
       {"\"conclusion\" missing"},
       {"Owner: saved state without \"conclusion\""}},
      {"a number",
       7,
       std::nullopt,
       {"\"conclusion\" a number (7) is not a text"},
       {"Owner: saved \"conclusion\" is not text; not restored"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QVariantMap state{{"version", 1}};
    if (test.stored.isValid()) state.insert("conclusion", test.stored);
    QStringList log;
    const n2::LogSink previous = n2::setLogSink([&](const QString& line) { log << line; });
    kit::SavedStateReader reader(state, "Owner");
    kit::UnreadValues unread;
    EXPECT_EQ(reader.topText("conclusion", unread), test.text);
    n2::setLogSink(previous);
    EXPECT_EQ(reader.notRead(), test.notRead);
    EXPECT_EQ(unread.descriptions(), test.notRead);
    EXPECT_TRUE(logLinesHold(log, test.log)) << log.join('\n').toStdString();
    QVariantMap written{{"conclusion", QStringLiteral("")}};
    unread.mergeInto(written);
    EXPECT_EQ(written.value("conclusion"), test.text ? QVariant(QStringLiteral("")) : test.stored);
  }
}

// A free text past its bound (a conclusion's, a lesion comment's) is cut there for the window,
// never inside a surrogate pair, and the reason names the bound.
// A key stored more than once, and entries past a cap: each told once in the log and in what was
// not read, in the user's words.
TEST(SavedStateReader, RepeatedKeysAndEntriesPastTheCapAreToldOnce) {
  QStringList log;
  const n2::LogSink previous = n2::setLogSink([&log](const QString& line) { log << line; });
  n2::PropertyListReading reading;
  using Step = n2::PropertyListStep;
  reading.repeatedKeys = {
      {{Step{"lesions", -1}}, 2},
      {{Step{"lesions", -1}, Step{QString(), 2}, Step{"scoreT2", -1}}, 3},
      {{Step{"stents", -1}, Step{QString(), 0}, Step{"frame", -1}, Step{"x", -1}}, 2},
      {{Step{"other", -1}, Step{QString(), 4}, Step{"y", -1}}, 2},
  };
  reading.unlisted = 7;
  kit::SavedStateReader reader({{"lesions", QVariantList{}}}, "Owner", reading,
                               {{"lesions", "lesion"}, {"stents", "stent"}});
  reader.notePastTheCap("lesions", 4, 99);
  reader.notePastTheCap("stents", 0, 20);
  const QStringList expected = {
      "\"lesions\" stored 2 times; the first value read",
      "lesion 3: \"scoreT2\" stored 3 times; the first value read",
      "stent 1 \"frame\": \"x\" stored 2 times; the first value read",
      "\"other\" 5: \"y\" stored 2 times; the first value read",
      "7 more keys stored more than once; the first value of each read",
      "4 lesions past the limit of 99",
  };
  EXPECT_EQ(reader.notRead().join('\n').toStdString(), expected.join('\n').toStdString());
  EXPECT_TRUE(logLinesHold(
      log, {"Owner: saved state: \"lesions\" stored 2 times; the first value read",
            "Owner: saved state: lesion 3: \"scoreT2\" stored 3 times",
            "Owner: saved state: stent 1", "Owner: saved state: \"other\" 5",
            "Owner: saved state: 7 more keys", "Owner: 4 saved lesions beyond 99 not restored"}))
      << log.join('\n').toStdString();
  n2::setLogSink(previous);

  // Nothing repeated: nothing noted.
  EXPECT_TRUE(kit::repeatedKeysNotRead({}, "Owner").isEmpty());
}

TEST(CutForShowing, CutsAtTheBoundButNeverInsideASurrogatePair) {
  const QString face = QString::fromUtf16(u"\U0001F600");
  struct Case {
    const char* name;
    QString text;
    qsizetype bound;
    qsizetype kept;
  } cases[] = {
      {"at the bound", QString(8, QLatin1Char('a')), 8, 8},
      {"past it", QString(9, QLatin1Char('a')), 8, 8},
      {"a pair across it", QString(7, QLatin1Char('a')) + face, 8, 7},
      {"a pair before it", QString(6, QLatin1Char('a')) + face + face, 8, 8},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QString text = test.text;
    EXPECT_EQ(kit::cutForShowing(text, test.bound), test.kept < test.text.size());
    EXPECT_EQ(text, test.text.left(test.kept));
  }
  QString conclusion(kit::kMaximumShownTextLength + 1, QLatin1Char('c'));
  EXPECT_TRUE(kit::cutForShowing(conclusion));
  EXPECT_EQ(conclusion.size(), kit::kMaximumShownTextLength);
  EXPECT_EQ(kit::cutForShowingReason(), "longer than 65536 characters; cut there");
  EXPECT_EQ(kit::cutForShowingReason(kit::kMaximumShownCommentLength),
            "longer than 4096 characters; cut there");
}

TEST(InvalidStoredNumber, RefusesWhatCannotBeTrueAndLeavesOtherTypesToTheReader) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const QList<kit::NumberRule> rules = {{"size", 0, 1e6}, {"score", 1, 5, true}};
  struct Case {
    const char* name;
    QVariantMap record;
    const char* why;  // nullptr: valid
  } cases[] = {
      {"sound", {{"size", 12.5}, {"score", 3}}, nullptr},
      {"absent", {}, nullptr},
      {"a text", {{"size", QStringLiteral("-4")}}, nullptr},
      {"a boolean", {{"score", true}}, nullptr},
      {"negative", {{"size", -0.5}}, "\"size\" is -0.5, outside 0..1e+06"},
      {"huge", {{"size", 1e300}}, "\"size\" is 1e+300, outside 0..1e+06"},
      {"huge integer", {{"score", qint64(4'000'000'000'000'000'000)}}, "outside 1..5"},
      {"not a number", {{"size", nan}}, "not a finite number"},
      {"infinite", {{"size", -inf}}, "not a finite number"},
      {"not whole", {{"score", 2.5}}, "\"score\" is 2.5, not a whole number"},
      // Told with every digit it needs: never "3, not a whole number".
      {"not whole by a hair",
       {{"score", 3.0000000000000004}},
       "\"score\" is 3.0000000000000004, not a whole number"},
      {"beyond the bound by a hair",
       {{"size", 1000000.0000000001}},
       "is 1000000.0000000001, outside"},
      {"beyond its scale", {{"score", 7}}, "\"score\" is 7, outside 1..5"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<QString> why = kit::invalidStoredNumber(test.record, rules);
    if (!test.why) {
      EXPECT_FALSE(why) << why->toStdString();
    } else {
      EXPECT_TRUE(why && why->contains(QString::fromUtf8(test.why)))
          << (why ? why->toStdString() : "valid");
    }
  }
}

// Alerts and log lines name a stored value in the user's words, never by the program's types.
TEST(StoredValues, AreNamedInTheUsersWordsAndUnknownUnitsAreNotGuessed) {
  const struct {
    QVariant value;
    const char* text;
  } named[] = {
      {qlonglong(42), "a number (42)"},
      {2.5, "a number (2.5)"},
      {QStringLiteral("3"), "a text (\"3\")"},
      {true, "a true/false value (true)"},
      {QVariantMap{{"a", 1}}, "a dictionary"},
      {QVariantList{1}, "a list"},
      {QByteArray("x"), "data"},
      {QVariant(), "nothing"},
  };
  for (const auto& c : named) {
    EXPECT_EQ(kit::storedValueText(c.value), QString::fromUtf8(c.text)) << c.text;
    if (c.value.isValid()) {
      EXPECT_FALSE(kit::storedValueText(c.value).contains(QLatin1String(c.value.typeName())))
          << c.text;
    }
  }
  QString why;
  EXPECT_FALSE(kit::storedNumber(2.0000000000000004, 0, 5, true, &why));
  EXPECT_EQ(why, "2.0000000000000004 is not a whole number");
  EXPECT_FALSE(kit::storedNumber(5.000000000000001, 0, 5, false, &why));
  EXPECT_EQ(why, "5.000000000000001 is outside 0..5");
  EXPECT_FALSE(kit::storedText(qlonglong(42), &why));
  EXPECT_EQ(why, "a number (42) is not a text");
  EXPECT_FALSE(kit::storedNumber(QVariantMap{}, 0, 1, false, &why));
  EXPECT_EQ(why, "a dictionary is not a number");

  // Units: "mm", "cm", or none (missing or empty); anything else cannot be read.
  const struct {
    QVariant stored;
    std::optional<QString> unit;
    const char* why;
  } units[] = {
      {QStringLiteral("mm"), QStringLiteral("mm"), ""},
      {QStringLiteral("cm"), QStringLiteral("cm"), ""},
      {QVariant(), QString(), ""},
      {QStringLiteral(""), QStringLiteral(""), ""},
      {QStringLiteral("in"), std::nullopt, "in the unknown unit \"in\""},
      {QStringLiteral("MM"), std::nullopt, "in the unknown unit \"MM\""},
      {10, std::nullopt, "the unit is a number (10), not a text"},
  };
  for (const auto& c : units) {
    why.clear();
    EXPECT_EQ(kit::storedUnit(c.stored, &why), c.unit) << c.why;
    EXPECT_EQ(why, QString::fromUtf8(c.why));
  }
}

}  // namespace
