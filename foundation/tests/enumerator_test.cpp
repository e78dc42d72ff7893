/*
 * Exercises N2DirectoryEnumerator and the fm enumerator factories over a small tree that
 * EnumeratorTree builds afresh for each test. Entries come back as paths relative to the root,
 * depth first, with symbolic links listed but never entered. The tests cover the files-only and
 * recursive modes, a bound on the count, skipping a folder's contents, the depth level, and the
 * attributes of the current entry.
 */
#include "foundation/N2DirectoryEnumerator.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/FileManagerExtensions.h"
#include "foundation/testing/TestFiles.h"

using namespace n2;

namespace {

using n2::testing::writeFile;

// Sibling order is not fixed, so lists are sorted before they are compared.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

// a/b/c.txt, d/ (empty), e.txt, and a link to a/ that must never be entered.
class EnumeratorTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    writeFile(path("a/b/c.txt"));
    writeFile(path("e.txt"));
    ASSERT_TRUE(QDir().mkpath(path("d")));
    // The link points at a, so entering it would list a's contents a second time.
    ASSERT_TRUE(QFile::link(path("a"), path("link")));
  }
  QString path(const QString& rel) const { return dir.path() + "/" + rel; }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(EnumeratorTree, WalksWholeTreeDepthFirstWithoutFollowingLinks) {
  N2DirectoryEnumerator e(dir.path());
  const QStringList all = e.allObjects();
  // The link appears once, but nothing under it does.
  EXPECT_EQ(sorted(all), sorted({"a", "a/b", "a/b/c.txt", "d", "e.txt", "link"}));
  // Depth first: a folder's contents come right after it.
  const qsizetype a = all.indexOf("a");
  EXPECT_EQ(all.indexOf("a/b"), a + 1);
  EXPECT_EQ(all.indexOf("a/b/c.txt"), a + 2);
  EXPECT_TRUE(e.nextObject().isNull());
}

// In files-only mode folders are left out while the link is kept, and without recursion only the
// top level is listed.
TEST_F(EnumeratorTree, ModesAndBound) {
  struct Case {
    bool filesOnly, recursive;
    QStringList expected;
  } cases[] = {
      {true, true, {"a/b/c.txt", "e.txt", "link"}},
      {false, false, {"a", "d", "e.txt", "link"}},
      {true, false, {"e.txt", "link"}},
  };
  for (const Case& c : cases) {
    auto e = fm::enumeratorAtPath(dir.path(), c.filesOnly, c.recursive);
    EXPECT_EQ(sorted(e->allObjects()), sorted(c.expected))
        << "filesOnly " << c.filesOnly << " recursive " << c.recursive;
  }

  // A bound of 3 stops after three entries, and a bound of 0 lists nothing.
  auto bounded = fm::enumeratorAtPathLimitTo(dir.path(), 3);
  EXPECT_EQ(bounded->allObjects().size(), 3);
  EXPECT_TRUE(bounded->nextObject().isNull());
  EXPECT_TRUE(fm::enumeratorAtPathLimitTo(dir.path(), 0)->allObjects().isEmpty());
}

// Only the file comes back, none of a, a/b or the empty d.
TEST_F(EnumeratorTree, FilesOnlyRecursiveReturnsOnlyFiles) {
  QTemporaryDir other;
  writeFile(other.path() + "/a/b/c.txt");
  QDir().mkpath(other.path() + "/d");
  EXPECT_EQ(fm::enumeratorAtPath(other.path(), true)->allObjects(), QStringList{"a/b/c.txt"});
}

// level is the depth of the current entry, 1 for a top-level item; after skipDescendants on "a" it
// falls back to 0 and nothing under a is visited, while the walk goes on with the other entries.
TEST_F(EnumeratorTree, AttributesAndSkipDescendants) {
  N2DirectoryEnumerator e(dir.path());
  EXPECT_EQ(e.level(), 0u);
  QStringList seen;
  for (QString p = e.nextObject(); !p.isNull(); p = e.nextObject()) {
    seen << p;
    if (p == "a") {
      EXPECT_TRUE(e.fileAttributes().isDir());
      EXPECT_EQ(e.directoryAttributes().filePath(), e.fileAttributes().filePath());
      struct stat st;
      ASSERT_EQ(e.stat(&st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(e.level(), 1u);
      e.skipDescendants();
      EXPECT_EQ(e.level(), 0u);
    }
    // The link is reported as a link, not as the folder it points to.
    if (p == "link") {
      EXPECT_TRUE(e.fileAttributes().isSymLink());
    }
  }
  EXPECT_FALSE(seen.contains("a/b"));
  EXPECT_TRUE(seen.contains("e.txt"));
}

// A missing root gives no entries, a level of 0, and stat answering -1.
TEST(Enumerator, MissingFolderYieldsNothing) {
  QTemporaryDir dir;
  N2DirectoryEnumerator e(dir.path() + "/missing");
  EXPECT_TRUE(e.nextObject().isNull());
  EXPECT_EQ(e.level(), 0u);
  struct stat st;
  EXPECT_EQ(e.stat(&st), -1);
}
