// The host's database record and DCMTK's image class share the global name DicomImage. They can
// live in one process only while no exported symbol of one equals a symbol of the other;
// otherwise the dynamic linker would bind DCMTK's calls to the host's code (or back).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>

namespace {

QSet<QString> dicomImageSymbols(const QString& library) {
  QProcess nm;
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                  QStringLiteral("--format=posix"), library});
  EXPECT_TRUE(nm.waitForFinished(30000)) << library.toStdString();
  QSet<QString> symbols;
  for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n')) {
    const QString name = line.section(' ', 0, 0);
    if (name.contains(QStringLiteral("10DicomImage"))) symbols.insert(name);
  }
  return symbols;
}

QString dcmtkImageLibrary() {
  const QStringList candidates = QDir(QStringLiteral("/usr/lib/x86_64-linux-gnu"))
                                     .entryList({QStringLiteral("libdcmimgle.so.*")}, QDir::Files);
  return candidates.isEmpty() ? QString()
                              : QStringLiteral("/usr/lib/x86_64-linux-gnu/") + candidates.first();
}

}  // namespace

TEST(HostSymbolsTest, DatabaseImageRecordNeverMeetsDcmtkImageClass) {
  const QString host = QStringLiteral(CORVIA_BINARY_DIR "/host/libcorviahost.so");
  ASSERT_TRUE(QFile::exists(host));
  const QString dcmtk = dcmtkImageLibrary();
  if (dcmtk.isEmpty()) GTEST_SKIP() << "DCMTK's image library is not installed here";

  const QSet<QString> ours = dicomImageSymbols(host);
  const QSet<QString> theirs = dicomImageSymbols(dcmtk);
  ASSERT_FALSE(theirs.isEmpty()) << "nm found no DicomImage symbols in " << dcmtk.toStdString();
  const QSet<QString> shared = ours & theirs;
  EXPECT_TRUE(shared.isEmpty()) << "shared symbols, e.g. "
                                << shared.values().value(0).toStdString();
}
