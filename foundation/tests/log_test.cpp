/*
 * Each test makes its own CapturedLog before logging and checks the lines read back from it
 * against exact texts. The error lines carry a function, details and source place, and the
 * exception lines a name, place, message and, when asked, the recorded stack. Stack traces, the
 * geometry strings, the debug switch and the quoting of outside bytes are checked the same way.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>
#include <QMutex>
#include <QThread>
#include <stdexcept>
#include <vector>

#include "foundation/testing/CapturedLog.h"

using namespace n2;

namespace {

using n2::testing::CapturedLog;

}  // namespace

TEST(Log, ErrorLines) {
  CapturedLog log;
  N2LogErrorImpl("-[A b]", "/src/widget", 12, QString("count %1").arg(3));
  // Both a null QVariant and a non-string QVariant(42) are written as "no details", as the
  // expectations below show.
  N2LogErrorImpl("f", "g.cpp", 1, QVariant());
  N2LogErrorImpl("f", "g.cpp", 2, QVariant(42));
  // The macro records the line it stands on, so this must be one less than the macro's line;
  // putting anything between the two breaks the endsWith check.
  const int macroLine = __LINE__ + 1;
  N2LogError("from a macro");
  // Details and names holding "%1" or a percent-encoded URL are written as they are.
  N2LogErrorImpl("f%1", "%2F.cpp", 7, QString("GET /a%2Fb %1"));
  const QStringList lines = log.lines();
  // Five calls give five lines, so each call writes exactly one line entry even when it holds
  // newlines.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[4], "Error in f%1: GET /a%2Fb %1 (%2F.cpp:7)");
  EXPECT_EQ(lines[0], "Error in -[A b]: count 3 (/src/widget:12)");
  EXPECT_EQ(lines[1], "Error in f: no details (g.cpp:1)");
  EXPECT_EQ(lines[2], "Error in f: no details (g.cpp:2)");
  EXPECT_TRUE(lines[3].startsWith("Error in ")) << lines[3].toStdString();
  // The macro fills in the enclosing function's name, which the compiler spells in its own way, so
  // only the TestBody part is checked.
  EXPECT_TRUE(lines[3].contains("TestBody")) << lines[3].toStdString();
  EXPECT_TRUE(lines[3].contains(": from a macro (")) << lines[3].toStdString();
  EXPECT_TRUE(lines[3].endsWith(QString("log_test.cpp:%1)").arg(macroLine)))
      << lines[3].toStdString();
}

TEST(Log, ExceptionLines) {
  CapturedLog log;
  try {
    throw Exception("Bad", "broken");
  } catch (const Exception& e) {
    N2LogExceptionImpl(e, false, "-[A b]");
    // With true, the stack recorded by the exception follows the message after a newline, hence
    // the startsWith and the count of newlines below.
    N2LogExceptionImpl(e, true, "-[A b]");
    N2LogExceptionVImpl(e, false, "-[A b]", QString("item %1").arg(4));
    EXPECT_STREQ(e.what(), "broken");
    EXPECT_FALSE(e.stackTrace().isEmpty());
  }
  N2LogExceptionImpl(std::runtime_error("plain"), true, "where");
  N2LogExceptionVImpl(Exception("B", "GET /a%2Fb"), false, "w%1", "m%1%2F");
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[4], "m%1%2F (in w%1): GET /a%2Fb");
  EXPECT_EQ(lines[0], "Bad (in -[A b]): broken");
  EXPECT_TRUE(lines[1].startsWith("Bad (in -[A b]): broken\n")) << lines[1].toStdString();
  // More than one newline: the one after the message plus at least one between stack frames.
  EXPECT_GT(lines[1].count('\n'), 1);
  EXPECT_EQ(lines[2], "item 4 (in -[A b]): broken");
  // A standard exception: its type as the name, no recorded stack.
  EXPECT_EQ(lines[3], "std::runtime_error (in where): plain\n");
}

TEST(Log, StackTraces) {
  CapturedLog log;
  N2LogStackTrace(QString("no item %1").arg(4));
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 1);
  // N2LogStackTrace gives an empty place, "(in )", and an empty message after the colon before the
  // newline and stack.
  EXPECT_TRUE(lines[0].startsWith("no item 4 (in ): \n")) << lines[0].toStdString();
  const QString stack = N2StackTraceString();
  EXPECT_FALSE(stack.isEmpty());
  // Frames are demangled (the test program exports its symbols).
  EXPECT_TRUE(stack.contains("Log_StackTraces_Test::TestBody()")) << stack.toStdString();
}

TEST(Log, ExceptionLinesFromManyThreadsStayWhole) {
  CapturedLog log;
  const Exception e("Bad", "broken");
  std::vector<QThread*> threads;
  for (int t = 0; t < 8; ++t) {
    // 8 threads times 50 calls give the 400 lines checked below; any line mixed with another
    // thread's text would differ from the expected one.
    threads.push_back(QThread::create([&] {
      for (int i = 0; i < 50; ++i) N2LogExceptionImpl(e, true, "thread");
    }));
    threads.back()->start();
  }
  for (QThread* thread : threads) {
    thread->wait();
    delete thread;
  }
  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 400);
  // The stack comes from e.stackTrace(), recorded once when e was made, so every thread writes the
  // same text.
  const QString expected = "Bad (in thread): broken\n" + e.stackTrace();
  for (const QString& line : lines) ASSERT_EQ(line, expected);
}

TEST(Log, GeometryTextsAndDebugSwitch) {
  EXPECT_EQ(RectString(1, 2, 3, 4), "[1.000000,2.000000,3.000000,4.000000]");
  EXPECT_EQ(PointString(0.5, -1), "[0.500000,-1.000000]");
  // The switch is expected off at the start and is turned off again at the end, leaving it as the
  // other tests find it.
  EXPECT_FALSE(N2Debug::isActive());
  N2Debug::setActive(true);
  EXPECT_TRUE(N2Debug::isActive());
  N2Debug::setActive(false);
  EXPECT_FALSE(N2Debug::isActive());
}

// Outside text quoted in a log line: what cannot be seen is written out, so that two texts that
// differ never read alike (a greeting with one byte more, a reply with a zero-width space).
TEST(Log, QuotedOutsideTextShowsWhatCannotBeSeen) {
  const struct {
    QByteArray bytes;
    QString quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain text, kept", R"("plain text, kept")"},
      {QByteArray("helper 3\0", 9), R"("helper 3\x00")"},
      {"tab\there\r\nDEL\x7f", R"("tab\x09here\x0D\x0ADEL\x7F")"},
      {"say \"hi\" \\ back", R"("say \"hi\" \\ back")"},
      {"zero\xe2\x80\x8bwidth", R"("zero\u{200B}width")"},
      {"no\xc2\xa0"
       "break",
       R"("no\u{00A0}break")"},
      {"right\xe2\x80\xaeleft", R"("right\u{202E}left")"},
      {"C1\xc2\x85", R"("C1\u{0085}")"},
      {"private\xee\x80\x80", R"("private\u{E000}")"},
      {"variation\xef\xb8\x8f joiner\xcd\x8f filler\xe3\x85\xa4 \xf3\xa0\x84\x80",
       R"("variation\u{FE0F} joiner\u{034F} filler\u{3164} \u{E0100}")"},
      {"\xc3\xa9t\xc3\xa9 \xd0\x9f \xf0\x9f\x98\x80", QString::fromUtf8("\"été П 😀\"")},
      {"not UTF-8 \xff", R"("not UTF-8 \xFF")"},
      {"cut \xe2\x80", R"("cut \xE2\x80")"},
      {"overlong \xc0\xaf", R"("overlong \xC0\xAF")"},
      {"surrogate \xed\xa0\x80", R"("surrogate \xED\xA0\x80")"},
      {"beyond \xf4\x90\x80\x80", R"("beyond \xF4\x90\x80\x80")"},
  };
  for (const auto& c : cases) {
    // Names the failing input when a case does not match.
    SCOPED_TRACE(c.bytes.toStdString());
    // Compared as std::string so that gtest prints both texts on a mismatch.
    EXPECT_EQ(quotedForLog(c.bytes).toStdString(), c.quoted.toStdString());
  }
}
