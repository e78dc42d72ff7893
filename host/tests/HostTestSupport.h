#pragma once
// Fixtures shared by the host tests: a temporary database with the synthetic study, and the
// external DICOM checkers (dicom3tools' dciodvfy, DCMTK's dcmdump and dsrdump).

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/Log.h"
#include "foundation/testing/QStringPrinting.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/SyntheticStudyGenerator.h"

namespace hosttest {

struct ToolResult {
  int exitCode = -1;
  QString output;  // standard output and error together
};

inline ToolResult runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  ToolResult r;
  if (!p.waitForFinished(60000)) {
    r.output = QStringLiteral("%1 did not run: %2").arg(program, p.errorString());
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.output = QString::fromLocal8Bit(p.readAll());
  return r;
}

// The "Error" lines dciodvfy reports for a file (empty when it is valid), or a line saying the
// checker could not run.
inline QStringList dciodvfyErrors(const QString& path) {
  const ToolResult r = runTool(QStringLiteral("dciodvfy"), {path});
  if (r.exitCode < 0) return {r.output};
  QStringList errors;
  for (const QString& line : r.output.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("Error"))) errors << line;
  }
  return errors;
}

// Writes a small synthetic study (4 slices of 64 x 64) into `dir`; returns its files.
inline QStringList writeSmallStudy(const QString& dir, int slices = 4) {
  SyntheticStudyGenerator::Options o;
  o.slices = slices;
  o.size = 64;
  return SyntheticStudyGenerator::write(dir, o);
}

// A fresh database in a temporary folder holding one small study of two slices.
class SmallStudyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    const QString source = QDir(tmp.path()).filePath(QStringLiteral("source"));
    ASSERT_EQ(writeSmallStudy(source, 2).size(), 2);
    db = std::make_unique<DicomDatabase>(QDir(tmp.path()).filePath(QStringLiteral("db")));
    db->addFilesAtPaths({source});
    ASSERT_EQ(db->studies().size(), 1);
    study = db->studies().first();
  }

  QTemporaryDir tmp;
  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
};

// Holds the worker thread of a database opened with OpenMode::ReadIndexLater as it reads the index
// (at its first debug line) until let go; other log lines go to `log`. `onReached`, when given, is
// called on the worker as it arrives.
class IndexReadGate {
 public:
  explicit IndexReadGate(QStringList* log = nullptr, std::function<void()> onReached = {}) {
    n2::N2Debug::setActive(true);
    previous = n2::setLogSink([this, log, onReached](const QString& line) {
      std::unique_lock lock(mutex);
      if (line.startsWith(QStringLiteral("database open:"))) {
        if (onReached) onReached();
        reached = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
      } else if (log != nullptr) {
        log->append(line);
      }
    });
  }
  ~IndexReadGate() {
    letGo();
    n2::N2Debug::setActive(false);
    n2::setLogSink(previous);
  }
  void waitUntilHeld() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return reached; });
  }
  // Whether the worker arrives within `ms` (the event loop does not run meanwhile).
  bool heldWithin(int ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return reached; });
  }
  void letGo() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false, open = false;
  n2::LogSink previous;
};

}  // namespace hosttest
