// Reading DICOM files into the database next to DCMTK's own tools, every side a whole process
// from its start to its end (loading its libraries and dictionaries included):
//   - on 10,000 small synthetic MR images (50 studies of 200 slices, 8 x 8, as index_bench's
//     larger corpus):
//     - a database folder opened without its index file (every header read, the index file
//       written again), next to `dcmdump` over the same files (one process scanning the folder);
//     - an import of the folder into a new database (files copied in, headers read, the index
//       written), next to `cp -r` of the folder followed by `dcmdump` over the copy;
//     - the same opening of a database of one file, next to `dcmdump` of that file: what is left
//       is mostly each program's start (its libraries and DCMTK's dictionary);
//   - File > Import as users run it, on 2,000 and 20,000 synthetic MR images of 256 x 256
//     (20 studies; --imports and --size choose others): the program's database window (offscreen)
//     importing the folder into a new database on its import thread, the window's event loop
//     turning meanwhile, next to `cp -r` of the folder alone, `cp -r` followed by `dcmdump` over
//     the copy, and the durable anchor: `cp -r`, `dcmdump` and `sync -f` of the copy (the
//     import's copies are on the disk once it is done, `cp`'s only in memory; `sync -f` flushes
//     the copy's file system, not the whole machine's writes). The whole
//     process is timed (its start, the window, the import, its end), and of it the import as it
//     runs in the program: from the command to the end the user sees (the list filled again),
//     with the processor time of every thread meanwhile. The longest turn of the window's event
//     loop while it imports is printed too (a timer asks for a turn every 5 ms: the longest gap
//     between its ticks).
// Our side is this program started again as a child (--child-open DIR COUNT, --child-import FROM
// DIR, --child-window-import FROM DIR COUNT) that does what the host does at open or import, with
// the host library, and ends. `dcmdump` is DCMTK's own reading of every whole file: it prints
// only the SOP instance UID (`+P SOPInstanceUID`), as printing every element would cost it far
// more than the reading.
//   - with --accessor-waits: the longest wait of a record accessor on the GUI thread (a study's
//     and its series' fields, the database's lists, asked for every 2 ms, each call timed) while
//     File > Import's thread imports 3 files of 200 MB and 20,000 files of 64 x 64 (--waits-only
//     3x200MB or 20000 for one of them), next to the same asking for as long without an import;
//     the goal is at most 10 ms. The asking thread runs at real-time priority where the
//     process may (root, or CAP_SYS_NICE), so that a busy machine's scheduling is not counted.
// Rounds are interleaved (anchor, then ours, again and again) so that a change of the machine's
// speed touches both alike; medians are printed with the lowest and highest round and the ratio
// to the anchor taken round by round, for wall time and for processor time (all threads, user +
// system, from wait4), beside the machine's load average at the start and the end. The first
// round warms the page cache and is not counted.
//
//   host_dicomread_bench [--runs N] [--work DIR]   (DIR keeps the corpora for later calls)
//                        [--imports 2000,20000] [--size 256] [--imports-only]
//                        [--busy B]   (B ordinary busy programs on the same processors)
//                        [--accessor-waits [--waits-only 3x200MB|20000]]
//   host_dicomread_bench --help   (prints this, and nothing is written)

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <spawn.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "BenchChild.h"
#include "DatabaseWindow.h"
#include "foundation/Log.h"
#include "host/BrowserController.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SyntheticStudyGenerator.h"

namespace {

constexpr int kDatabaseImages = 10000;

struct Timing {
  double wallMs = -1;
  double cpuMs = -1;
};

double cpuOf(const rusage& u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Runs `argv` to its end with its output thrown away (or, with `output`, read into it). Negative
// times when it fails.
Timing runTool(const std::vector<std::string>& argv, std::string* output = nullptr) {
  if (output != nullptr) {
    Timing t;
    QElapsedTimer clock;
    clock.start();
    const benchchild::Child child = benchchild::startWithOutput(argv, {}, false);
    if (child.pid < 0) {
      std::fprintf(stderr, "cannot start %s\n", argv[0].c_str());
      return t;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(child.output, buffer, sizeof buffer)) != 0;) {
      if (n > 0)
        output->append(buffer, size_t(n));
      else if (errno != EINTR)
        break;
    }
    ::close(child.output);
    int status = 0;
    rusage usage{};
    while (::wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
      return t;
    }
    t.wallMs = double(clock.nsecsElapsed()) / 1e6;
    t.cpuMs = cpuOf(usage);
    return t;
  }
  Timing t;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    return t;
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0], status);
    return t;
  }
  t.wallMs = double(clock.nsecsElapsed()) / 1e6;
  t.cpuMs = cpuOf(usage);
  return t;
}

using benchchild::median;

QString option(const QStringList& args, const QString& name, const QString& fallback) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

void removeIndexFile(const QString& base) {
  for (const QString& f : QDir(base).entryList({QStringLiteral("Index.sqlite*")}))
    QFile::remove(QDir(base).filePath(f));
}

struct Series {
  std::vector<double> wall, cpu, ratioWall, ratioCpu;
  void add(const Timing& t, const Timing& anchor) {
    wall.push_back(t.wallMs);
    cpu.push_back(t.cpuMs);
    ratioWall.push_back(t.wallMs / anchor.wallMs);
    ratioCpu.push_back(t.cpuMs / anchor.cpuMs);
  }
};

// One row: wall and processor time, median [lowest-highest] of the rounds, and (`anchor` false)
// the ratios to the row's anchor, round by round.
void printRow(const char* name, const Series& s, bool anchor) {
  using benchchild::spread;
  std::printf("%-44s %-26s %-26s", name, spread(s.wall, 1).c_str(), spread(s.cpu, 1).c_str());
  if (anchor)
    std::printf(" %-18s %s\n", "1", "1");
  else
    std::printf(" %-18s %s\n", spread(s.ratioWall, 2).c_str(), spread(s.ratioCpu, 2).c_str());
}

void printHeader() {
  std::printf("%-44s %-26s %-26s %-18s %s\n", "", "wall", "CPU", "wall/", "CPU/");
}

// The children: what the host does when it opens a database folder, or imports a folder into
// one, and nothing else. They fail (status 1) when not every image is there.
int childOpen(const QString& base, int images) {
  DicomDatabase db(base);
  db.flushIndexFile();
  return db.numberOfImages() == images ? 0 : 1;
}

int childImport(const QString& from, const QString& base) {
  DicomDatabase db(base);
  const bool all = db.addFilesAtPaths({from}).size() == kDatabaseImages;
  db.flushIndexFile();
  return all ? 0 : 1;
}

// File > Import as the program runs it: its database window on a new database imports `from`
// on its import thread. Prints the longest turn of the window's event loop meanwhile.
int childWindowImport(int argc, char** argv, const QString& from, const QString& base, int images) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  n2::setLogSink([](const QString&) {});
  DicomDatabase db(base);
  BrowserController::currentBrowser()->setDatabase(&db);
  int added = -1;
  qint64 worstTurnMs = 0;
  // From the command to the end the user sees (the list filled again), and the processor time
  // of every thread meanwhile: File > Import as it runs in the program, without this process's
  // own start and end.
  QElapsedTimer importing;
  double importMs = -1, importCpuMs = -1, cpuAtStart = 0;
  const auto cpuNow = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return cpuOf(u);
  };
  {
    DatabaseWindow window(&db);
    window.show();
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { worstTurnMs = std::max(worstTurnMs, sinceTick.restart()); });
    QObject::connect(&window, &DatabaseWindow::importFinished,
                     [&](const QList<DicomImage*>& imported) {
                       // The turn that ends the import (the list filled again) counts too.
                       QTimer::singleShot(0, &app, [&] {
                         worstTurnMs = std::max(worstTurnMs, sinceTick.elapsed());
                         importMs = double(importing.nsecsElapsed()) / 1e6;
                         importCpuMs = cpuNow() - cpuAtStart;
                         app.quit();
                       });
                       added = int(imported.size());
                     });
    QTimer::singleShot(0, &app, [&] {
      sinceTick.start();
      ticker.start();
      cpuAtStart = cpuNow();
      importing.start();
      window.startImport({from});
    });
    app.exec();
  }
  db.flushIndexFile();
  BrowserController::currentBrowser()->setDatabase(nullptr);
  std::printf("worst turn %lld\nin the program %.1f %.1f\n", static_cast<long long>(worstTurnMs),
              importMs, importCpuMs);
  return added == images ? 0 : 1;
}

// The corpus of `images` synthetic MR images of `size` x `size` (20 studies) in `folder`,
// written unless it is there whole.
bool importCorpus(const QString& folder, int images, int size) {
  const QString done = folder + QStringLiteral(".complete");
  if (QFileInfo::exists(done)) return true;
  QDir(folder).removeRecursively();
  SyntheticStudyGenerator::Options o;
  o.studies = 20;
  o.slices = images / 20;
  o.size = size;
  QString error;
  if (SyntheticStudyGenerator::write(folder, o, &error).size() != images) {
    std::fprintf(stderr, "cannot write the corpus: %s\n", qPrintable(error));
    return false;
  }
  return QFile(done).open(QIODevice::WriteOnly);
}

// File > Import of each corpus, round by round, beside `cp -r` of the folder alone, `cp -r` +
// `dcmdump` over the copy (the anchor of the reading, its copies left in memory) and the durable
// anchor `cp -r` + `dcmdump` + `sync -f` (the copy flushed to the disk with its file system, as
// the import's copies are before it ends; `sync -f` flushes that file system only). The three
// anchors are one copy timed step by step.
int benchWindowImports(const std::string& self, const QString& work, const QList<int>& counts,
                       int size, int runs) {
  const std::string dcmdump = "/usr/bin/dcmdump";
  const std::string cp = "/bin/cp";
  const std::string sync = "/bin/sync";
  const QString copies = QDir(work).filePath(QStringLiteral("copies"));
  QDir().mkpath(copies);
  for (const int images : counts) {
    const QString source =
        QDir(work).filePath(QStringLiteral("import-%1-%2").arg(images).arg(size));
    if (!importCorpus(source, images, size)) return 1;
    const std::string loadAtStart = benchchild::loadAverage();
    // Each row beside each anchor: [0] cp -r, [1] cp -r + dcmdump, [2] the durable anchor.
    Series copied[3], imported[3], inProgram[3];
    std::vector<double> worstTurns;
    for (int r = -1; r < runs; ++r) {  // the first round warms up
      const QString copy = QDir(copies).filePath(QStringLiteral("copy"));
      QDir(copy).removeRecursively();
      // What is left of a removed copy goes to the disk before the next is timed.
      runTool({sync, "-f", copies.toStdString()});
      const Timing c = runTool({cp, "-r", source.toStdString(), copy.toStdString()});
      const Timing cd = runTool({dcmdump, "+sd", "+r", "+P", "SOPInstanceUID", copy.toStdString()});
      const Timing flushed = runTool({sync, "-f", copy.toStdString()});
      const Timing anchors[3] = {
          c,
          {c.wallMs + cd.wallMs, c.cpuMs + cd.cpuMs},
          {c.wallMs + cd.wallMs + flushed.wallMs, c.cpuMs + cd.cpuMs + flushed.cpuMs}};
      QDir(copy).removeRecursively();
      runTool({sync, "-f", copies.toStdString()});

      const QString into = QDir(copies).filePath(QStringLiteral("imported"));
      QDir(into).removeRecursively();
      std::string said;
      const Timing i = runTool({self, "--child-window-import", source.toStdString(),
                                into.toStdString(), std::to_string(images)},
                               &said);
      QDir(into).removeRecursively();
      if (c.wallMs < 0 || cd.wallMs < 0 || flushed.wallMs < 0 || i.wallMs < 0) {
        std::fprintf(stderr, "round %d of %d files failed\n", r, images);
        return 1;
      }
      const QString told = QString::fromStdString(said);
      const double worst = told.section(QStringLiteral("worst turn "), 1)
                               .section(QLatin1Char('\n'), 0, 0)
                               .toDouble();
      const QStringList programSaid = told.section(QStringLiteral("in the program "), 1)
                                          .section(QLatin1Char('\n'), 0, 0)
                                          .split(QLatin1Char(' '));
      Timing p;
      if (programSaid.size() == 2) p = {programSaid[0].toDouble(), programSaid[1].toDouble()};
      std::printf(
          "%d files, round %d: cp -r %.0f ms, + dcmdump %.0f ms (CPU %.0f), + sync -f %.0f ms; "
          "File > Import %.0f ms (CPU %.0f; %.2fx the durable anchor), of it in the program "
          "%.0f ms (%.2fx), longest turn %.0f ms (load %s)\n",
          images, r, c.wallMs, anchors[1].wallMs, anchors[1].cpuMs, anchors[2].wallMs, i.wallMs,
          i.cpuMs, i.wallMs / anchors[2].wallMs, p.wallMs, p.wallMs / anchors[2].wallMs, worst,
          benchchild::loadAverage().c_str());
      std::fflush(stdout);
      if (r < 0) continue;
      for (int a = 0; a < 3; ++a) {
        copied[a].add(anchors[a], anchors[a]);
        imported[a].add(i, anchors[a]);
        inProgram[a].add(p, anchors[a]);
      }
      worstTurns.push_back(worst);
    }
    std::printf(
        "\n%d files of %d x %d, %d interleaved rounds, median [lowest-highest] (ms; ratios to the "
        "anchor above, round by round); load average %s at the start, %s at the end\n",
        images, size, size, runs, loadAtStart.c_str(), benchchild::loadAverage().c_str());
    printHeader();
    const char* const anchorNames[3] = {"cp -r", "cp -r + dcmdump over the copy",
                                        "cp -r + dcmdump + sync -f (durable)"};
    for (int a : {2, 1, 0}) {
      printRow(anchorNames[a], copied[a], true);
      printRow("  File > Import into a new database", imported[a], false);
      printRow("    of it, in the program", inProgram[a], false);
    }
    std::printf("longest turn of the window's event loop: %s ms\n\n",
                benchchild::spread(worstTurns).c_str());
  }
  return 0;
}

// Asks every record of `db` on this (the GUI) thread, each accessor call timed: the longest call
// in nanoseconds.
qint64 askRecords(DicomDatabase& db) {
  qint64 longest = 0;
  QElapsedTimer call;
  const auto timed = [&](auto&& f) {
    call.start();
    f();
    longest = std::max(longest, call.nsecsElapsed());
  };
  QList<DicomStudy*> studies;
  timed([&] { studies = db.studies(); });
  for (DicomStudy* study : studies) {
    timed([&] { (void)study->name(); });
    timed([&] { (void)study->studyName(); });
    timed([&] { (void)study->numberOfImages(); });
    QList<DicomSeries*> series;
    timed([&] { series = study->series(); });
    for (DicomSeries* s : series) timed([&] { (void)s->numberOfImages(); });
  }
  timed([&] { (void)db.numberOfImages(); });
  return longest;
}

// The longest accessor wait on the GUI thread, asked every 2 ms: while File > Import's thread
// imports `from` into the database at `base` (which holds `seed` already), or, without `from`,
// for `ms` milliseconds. Prints "longest wait <ns> ns in <ms> ms".
int childAccessorWaits(int argc, char** argv, const QString& seed, const QString& from,
                       const QString& base, qint64 ms) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  n2::setLogSink([](const QString&) {});
  // The asking thread is scheduled before every other of the machine where it may be (real-time
  // priority), so that what it waits for is the database, not its turn on a busy processor.
  sched_param realTime{};
  realTime.sched_priority = 1;
  const bool firstInTurn = pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0;
  DicomDatabase db(base);
  if (db.addFilesAtPaths({seed}).isEmpty()) return 1;
  qint64 longest = 0;
  QElapsedTimer clock;
  QTimer asker;
  asker.setInterval(2);
  QObject::connect(&asker, &QTimer::timeout, [&] { longest = std::max(longest, askRecords(db)); });
  std::thread importing;
  bool ok = true;
  QTimer::singleShot(0, &app, [&] {
    clock.start();
    asker.start();
    if (from.isEmpty()) {
      QTimer::singleShot(int(ms), &app, &QCoreApplication::quit);
      return;
    }
    // As File > Import runs it: on a thread of its own, journaled.
    importing = std::thread([&] {
      DicomImportOptions options;
      options.journal = true;
      ok = !db.addFilesAtPaths({from}, options).isEmpty();
      QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
  });
  app.exec();
  if (importing.joinable()) importing.join();
  std::printf("longest wait %lld ns in %lld ms%s\n", static_cast<long long>(longest),
              static_cast<long long>(clock.elapsed()),
              firstInTurn ? "" : " (the asking thread at the usual priority)");
  return ok ? 0 : 1;
}

// The corpus of three files of 200 MiB (10240 x 10240 16-bit images, one study each), written
// unless it is there whole: synthetic images of the generator, their pixels made that large.
bool largeCorpus(const QString& folder) {
  const QString done = folder + QStringLiteral(".complete");
  if (QFileInfo::exists(done)) return true;
  QDir(folder).removeRecursively();
  SyntheticStudyGenerator::Options o;
  o.studies = 3;
  o.slices = 1;
  o.size = 64;
  QString error;
  const QStringList files = SyntheticStudyGenerator::write(folder, o, &error);
  if (files.size() != 3) {
    std::fprintf(stderr, "cannot write the corpus: %s\n", qPrintable(error));
    return false;
  }
  constexpr Uint16 kSide = 10240;
  std::vector<Uint16> pixels(size_t(kSide) * kSide);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = Uint16((i * 2654435761u) >> 20);
  for (const QString& file : files) {
    DcmFileFormat ff;
    const QByteArray local = QFile::encodeName(file);
    if (ff.loadFile(local.constData()).bad()) return false;
    DcmDataset* ds = ff.getDataset();
    ds->putAndInsertUint16(DCM_Rows, kSide);
    ds->putAndInsertUint16(DCM_Columns, kSide);
    ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(),
                                static_cast<unsigned long>(pixels.size()));
    QFile::remove(file);
    if (ff.saveFile(local.constData(), EXS_LittleEndianExplicit).bad()) {
      std::fprintf(stderr, "cannot write %s\n", local.constData());
      return false;
    }
  }
  return QFile(done).open(QIODevice::WriteOnly);
}

// The longest wait of each run ("longest wait <ns> ns in <ms> ms"): milliseconds, and the run's
// length.
std::pair<double, double> waitOf(const std::string& said) {
  const QString text = QString::fromStdString(said);
  const double ns = text.section(QStringLiteral("longest wait "), 1).section(' ', 0, 0).toDouble();
  const double ms = text.section(QStringLiteral(" in "), 1).section(' ', 0, 0).toDouble();
  return {ns / 1e6, ms};
}

// The accessor waits of each corpus during its import, next to the same asking without one.
int benchAccessorWaits(const std::string& self, const QString& work, const QString& only,
                       int runs) {
  const QString seed = QDir(work).filePath(QStringLiteral("waits-seed"));
  if (!importCorpus(seed, 20, 64)) return 1;
  struct Corpus {
    QString name, folder;
  };
  std::vector<Corpus> corpora;
  if (only.isEmpty() || only == QLatin1String("3x200MB")) {
    corpora.push_back(
        {QStringLiteral("3 files of 200 MB"), QDir(work).filePath(QStringLiteral("waits-large"))});
    if (!largeCorpus(corpora.back().folder)) return 1;
  }
  if (only.isEmpty() || only == QLatin1String("20000")) {
    corpora.push_back({QStringLiteral("20,000 files of 64 x 64"),
                       QDir(work).filePath(QStringLiteral("waits-small"))});
    if (!importCorpus(corpora.back().folder, 20000, 64)) return 1;
  }
  const QString base = QDir(work).filePath(QStringLiteral("waits-db"));
  for (const Corpus& corpus : corpora) {
    std::vector<double> during, without, lengths;
    for (int r = -1; r < runs; ++r) {  // the first round warms up
      QDir(base).removeRecursively();
      std::string said;
      if (runTool({self, "--child-accessor-waits", seed.toStdString(), corpus.folder.toStdString(),
                   base.toStdString(), "0"},
                  &said)
              .wallMs < 0)
        return 1;
      const auto [wait, ms] = waitOf(said);
      QDir(base).removeRecursively();
      said.clear();
      if (runTool({self, "--child-accessor-waits", seed.toStdString(), "", base.toStdString(),
                   std::to_string(qint64(ms))},
                  &said)
              .wallMs < 0)
        return 1;
      const double alone = waitOf(said).first;
      std::printf(
          "%s, round %d: import %.0f ms, longest wait %.2f ms; without an import %.2f ms%s\n",
          qPrintable(corpus.name), r, ms, wait, alone,
          said.find("usual priority") != std::string::npos ? " (not real-time)" : "");
      std::fflush(stdout);
      if (r < 0) continue;
      during.push_back(wait);
      without.push_back(alone);
      lengths.push_back(ms);
    }
    QDir(base).removeRecursively();
    std::printf(
        "\n%s, %d interleaved rounds: the longest wait of a record accessor on the GUI thread\n"
        "  during the import (median %.0f ms long): median %.2f ms, at most %.2f ms\n"
        "  as long without an import:              median %.2f ms, at most %.2f ms\n\n",
        qPrintable(corpus.name), runs, median(lengths), median(during),
        *std::max_element(during.begin(), during.end()), median(without),
        *std::max_element(without.begin(), without.end()));
  }
  return 0;
}

const char kUsage[] =
    "usage: host_dicomread_bench [--runs N] [--work DIR] [--imports 2000,20000] [--size 256]\n"
    "                            [--imports-only] [--busy B]\n"
    "       host_dicomread_bench [--runs N] [--work DIR] --accessor-waits\n"
    "                            [--waits-only 3x200MB|20000]\n"
    "Times the database's opening and import beside DCMTK's dcmdump and cp -r; with\n"
    "--accessor-waits, the longest wait of a record accessor on the GUI thread during an import\n"
    "beside the same without one. DIR keeps the corpora for later runs (a temporary folder\n"
    "otherwise). --busy B runs B ordinary busy programs (sha256sum /dev/zero) on the same\n"
    "processors throughout, as a user's other work. On two processors: taskset -c 0,1\n"
    "host_dicomread_bench ...\n";

}  // namespace

int main(int argc, char** argv) {
  if (benchchild::askedForHelp(argc, argv, kUsage)) return 0;
  for (int i = 1; i + 4 < argc; ++i) {
    if (std::strcmp(argv[i], "--child-accessor-waits") == 0)
      return childAccessorWaits(argc, argv, QString::fromLocal8Bit(argv[i + 1]),
                                QString::fromLocal8Bit(argv[i + 2]),
                                QString::fromLocal8Bit(argv[i + 3]), std::atoll(argv[i + 4]));
  }
  for (int i = 1; i + 3 < argc; ++i) {
    if (std::strcmp(argv[i], "--child-window-import") == 0)
      return childWindowImport(argc, argv, QString::fromLocal8Bit(argv[i + 1]),
                               QString::fromLocal8Bit(argv[i + 2]), std::atoi(argv[i + 3]));
  }
  QCoreApplication app(argc, argv);
  n2::setLogSink([](const QString&) {});
  const QStringList args = app.arguments();
  if (args.contains(QStringLiteral("--child-open"))) {
    const qsizetype at = args.indexOf(QStringLiteral("--child-open"));
    return childOpen(args.value(at + 1), args.value(at + 2).toInt());
  }
  if (args.contains(QStringLiteral("--child-import"))) {
    const qsizetype at = args.indexOf(QStringLiteral("--child-import"));
    return childImport(args.value(at + 1), args.value(at + 2));
  }
  if (benchchild::wrongOption(argc, argv,
                              {"--runs", "--work", "--imports", "--size", "--waits-only", "--busy"},
                              {"--imports-only", "--accessor-waits"}, kUsage))
    return 2;
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("5")).toInt();
  QTemporaryDir tmp;
  const QString work = option(args, QStringLiteral("--work"), tmp.path());
  QList<int> importCounts;
  for (const QString& n : option(args, QStringLiteral("--imports"), QStringLiteral("2000,20000"))
                              .split(QLatin1Char(','), Qt::SkipEmptyParts))
    importCounts << n.toInt();
  const int importSize = option(args, QStringLiteral("--size"), QStringLiteral("256")).toInt();
  const int busyCount = option(args, QStringLiteral("--busy"), QStringLiteral("0")).toInt();
  const benchchild::BusyPrograms busy(busyCount);
  if (busyCount > 0) {
    if (!busy.running()) {
      std::fprintf(stderr, "cannot run sha256sum, the busy programs\n");
      return 1;
    }
    std::printf("with %d busy programs (sha256sum /dev/zero) on the same processors throughout\n",
                busyCount);
  }
  if (args.contains(QStringLiteral("--imports-only")))
    return benchWindowImports(self, work, importCounts, importSize, runs);
  if (args.contains(QStringLiteral("--accessor-waits")))
    return benchAccessorWaits(self, work, option(args, QStringLiteral("--waits-only"), QString()),
                              runs);
  const std::string dcmdump = "/usr/bin/dcmdump";
  const std::string cp = "/bin/cp";

  // The corpus, and a database made of it (its index file is removed before each opening).
  const QString source = QDir(work).filePath(QStringLiteral("source"));
  const QString base = QDir(work).filePath(QStringLiteral("db"));
  const QString done = QDir(work).filePath(QStringLiteral(".corpus-complete"));
  if (!QFileInfo::exists(done)) {
    QDir(source).removeRecursively();
    QDir(base).removeRecursively();
    SyntheticStudyGenerator::Options o;
    o.studies = 50;
    o.slices = 200;
    o.size = 8;
    QString error;
    if (SyntheticStudyGenerator::write(source, o, &error).size() != kDatabaseImages) {
      std::fprintf(stderr, "cannot write the corpus: %s\n", qPrintable(error));
      return 1;
    }
    DicomDatabase db(base);
    if (db.addFilesAtPaths({source}).size() != kDatabaseImages) {
      std::fprintf(stderr, "cannot make the database\n");
      return 1;
    }
    db.flushIndexFile();
    QFile(done).open(QIODevice::WriteOnly);
  }
  const QString data = QDir(base).filePath(QStringLiteral("DATABASE"));
  // A database of one file of the corpus (its index file too is removed before each opening).
  const QString one = QDir(work).filePath(QStringLiteral("one"));
  const QString oneFile = QDir(one).filePath(QStringLiteral("DATABASE/IM1.dcm"));
  if (!QFileInfo::exists(oneFile)) {
    QDirIterator it(data, QDir::Files, QDirIterator::Subdirectories);
    if (!QDir().mkpath(QFileInfo(oneFile).path()) || !it.hasNext() ||
        !QFile::copy(it.next(), oneFile)) {
      std::fprintf(stderr, "cannot make the database of one file\n");
      return 1;
    }
  }
  const std::string images = std::to_string(kDatabaseImages);
  const QString copies = QDir(work).filePath(QStringLiteral("copies"));
  QDir().mkpath(copies);

  const std::string loadAtStart = benchchild::loadAverage();
  Series dump, open, copyDump, import, dumpOne, openOne;
  for (int r = -1; r < runs; ++r) {  // the first round warms up
    const Timing d = runTool({dcmdump, "+sd", "+r", "+P", "SOPInstanceUID", data.toStdString()});
    removeIndexFile(base);
    const Timing o = runTool({self, "--child-open", base.toStdString(), images});

    const QString copy = QDir(copies).filePath(QStringLiteral("copy"));
    QDir(copy).removeRecursively();
    Timing c = runTool({cp, "-r", source.toStdString(), copy.toStdString()});
    const Timing cd = runTool({dcmdump, "+sd", "+r", "+P", "SOPInstanceUID", copy.toStdString()});
    c.wallMs += cd.wallMs;
    c.cpuMs += cd.cpuMs;
    QDir(copy).removeRecursively();

    const QString imported = QDir(copies).filePath(QStringLiteral("imported"));
    QDir(imported).removeRecursively();
    const Timing i =
        runTool({self, "--child-import", source.toStdString(), imported.toStdString()});
    QDir(imported).removeRecursively();

    const Timing d1 = runTool({dcmdump, "+P", "SOPInstanceUID", oneFile.toStdString()});
    removeIndexFile(one);
    const Timing o1 = runTool({self, "--child-open", one.toStdString(), "1"});

    if (d.wallMs < 0 || o.wallMs < 0 || c.wallMs < 0 || cd.wallMs < 0 || i.wallMs < 0 ||
        d1.wallMs < 0 || o1.wallMs < 0) {
      std::fprintf(stderr, "round %d failed\n", r);
      return 1;
    }
    std::printf(
        "round %d: dcmdump %.0f ms (CPU %.0f), open %.0f ms (CPU %.0f; %.2fx, %.2fx); "
        "cp+dcmdump %.0f ms (CPU %.0f), import %.0f ms (CPU %.0f; %.2fx, %.2fx)\n",
        r, d.wallMs, d.cpuMs, o.wallMs, o.cpuMs, o.wallMs / d.wallMs, o.cpuMs / d.cpuMs, c.wallMs,
        c.cpuMs, i.wallMs, i.cpuMs, i.wallMs / c.wallMs, i.cpuMs / c.cpuMs);
    std::fflush(stdout);
    if (r < 0) continue;
    dump.add(d, d);
    open.add(o, d);
    copyDump.add(c, c);
    import.add(i, c);
    dumpOne.add(d1, d1);
    openOne.add(o1, d1);
  }
  std::printf(
      "\n%d files, %d interleaved rounds, median [lowest-highest] (ms; ratios to the anchor "
      "above, round by round); load average %s at the start, %s at the end\n",
      kDatabaseImages, runs, loadAtStart.c_str(), benchchild::loadAverage().c_str());
  printHeader();
  printRow("dcmdump over the files", dump, true);
  printRow("database open without its index", open, false);
  printRow("cp -r + dcmdump over the copy", copyDump, true);
  printRow("import into a new database", import, false);
  printRow("dcmdump of one file", dumpOne, true);
  printRow("database of one file opened", openOne, false);
  std::printf("\n");
  return benchWindowImports(self, work, importCounts, importSize, runs);
}
