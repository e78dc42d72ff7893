// The program's start-up as a user sees it: from starting `corvia` to its database window on
// screen and answering ("--- database window shown", said once the window's first frame is out and
// the event loop has turned after it), to its database's studies in that window and usable
// ("--- database loaded"), and to its plug-ins loaded ("--- plug-ins loaded"), on an empty
// database and on synthetic databases of 10,000 and 100,000 images, next to a bare Qt window
// program with a GL context (host_bare_window) that says the same line at the same point of its
// own start. Both are whole processes started the same way, as users run them: under the X window
// system (xcb) on an X server of the benchmark's own (Xvfb), on every processor this benchmark
// may use. Runs are interleaved (bare, then each database, again and again), so that a change of
// the machine's speed touches every figure alike; medians are printed with the spread
// (lowest-highest), the ratios to the bare window taken run by run. CPU time is the process's
// (user + system, all threads) until what is measured: the process is killed as soon as its line
// comes (one run stops at the window, one once the database is loaded, one at the plug-ins), so
// work after that point counts for neither side. The libraries the process maps when the window
// line comes are counted too.
//
// The benchmark is the X server's window manager (a minimal one: it maps and configures windows
// as asked), and as window managers do it pings a window (_NET_WM_PING, answered by the program's
// event loop): the worst turn is the longest a user would wait for an answer between the window's
// first frame and the database and plug-ins both loaded, pinged every few milliseconds. Pinged
// only in the run to the plug-ins (the bare window in a run of its own, for as long after its
// frame), so that the other runs' figures are the program's alone.
//
// The databases are made by this program (small MR images written with DCMTK straight into
// DATABASE/<study>/<series>/, as imports leave them; 50 images a series, 4 series a study), and
// their index file is written once before the runs, as a first run of the program would.
//
// `taskset -c 4-7` measures on those processors only (the X server runs there too). `--before`
// names another build of the program (an earlier commit's) that runs to its window in the same
// rounds, so that a change is timed against what it changes under the same conditions, not in a
// run of its own. Needs Xvfb.
//
// With `--import SLICES` it times `corvia --import` instead (importFlow below).
//
//   host_startup_bench [--program PATH] [--bare PATH] [--before PATH] [--runs N]
//                      [--images 0,10000,100000]
//                      [--work DIR]   (keeps the databases there for later calls)
//   host_startup_bench --import SLICES [--import-size S] [--program PATH] [--bare PATH]
//                      [--runs N] [--work DIR]

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchChild.h"
#include "WindowManager.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "host/DicomDatabase.h"
#include "host/SyntheticStudyGenerator.h"

namespace {

using benchchild::WindowManager;

constexpr int kImagesPerSeries = 50;
constexpr int kSeriesPerStudy = 4;

// Writes `images` small MR images into base/DATABASE. False when a file cannot be written.
bool writeSyntheticDatabase(const QString& base, int images) {
  const QString data = QDir(base).filePath(QStringLiteral("DATABASE"));
  QDir().mkpath(data);
  DcmFileFormat file;
  DcmDataset* ds = file.getDataset();
  ds->putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
  ds->putAndInsertString(DCM_Modality, "MR");
  ds->putAndInsertString(DCM_StudyDescription, "MR Pelvis");
  ds->putAndInsertString(DCM_StudyTime, "101500");
  ds->putAndInsertString(DCM_PatientSex, "M");
  ds->putAndInsertString(DCM_PatientBirthDate, "19600101");
  ds->putAndInsertUint16(DCM_Rows, 8);
  ds->putAndInsertUint16(DCM_Columns, 8);
  ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
  ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
  ds->putAndInsertUint16(DCM_BitsAllocated, 16);
  ds->putAndInsertUint16(DCM_BitsStored, 12);
  ds->putAndInsertUint16(DCM_HighBit, 11);
  ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
  std::vector<Uint16> pixels(64, 500);
  ds->putAndInsertUint16Array(DCM_PixelData, pixels.data(), 64);
  const int perStudy = kImagesPerSeries * kSeriesPerStudy;
  for (int i = 0; i < images; ++i) {
    const int study = i / perStudy + 1, series = (i % perStudy) / kImagesPerSeries + 1,
              image = i % kImagesPerSeries + 1;
    const std::string studyUID = "2.25.7100" + std::to_string(study);
    const std::string seriesUID = studyUID + "." + std::to_string(series);
    const std::string sopUID = seriesUID + "." + std::to_string(image);
    const std::string n = std::to_string(study);
    ds->putAndInsertString(DCM_PatientName, ("SYNTHETIC^PATIENT " + n).c_str());
    ds->putAndInsertString(DCM_PatientID, ("SYN-" + n).c_str());
    ds->putAndInsertString(DCM_StudyDate, ("2023" + std::to_string(1001 + study % 300)).c_str());
    ds->putAndInsertString(DCM_StudyInstanceUID, studyUID.c_str());
    ds->putAndInsertString(DCM_SeriesInstanceUID, seriesUID.c_str());
    ds->putAndInsertString(DCM_SOPInstanceUID, sopUID.c_str());
    ds->putAndInsertString(DCM_SeriesNumber, std::to_string(series).c_str());
    ds->putAndInsertString(DCM_SeriesDescription, ("T2 " + std::to_string(series)).c_str());
    ds->putAndInsertString(DCM_InstanceNumber, std::to_string(image).c_str());
    const QString dir =
        QStringLiteral("%1/%2/%3")
            .arg(data, QString::fromStdString(studyUID), QString::fromStdString(seriesUID));
    if (image == 1) QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(sopUID) + ".dcm";
    if (file.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit).bad())
      return false;
  }
  return true;
}

struct Run {
  std::map<std::string, double> wallMs;  // line awaited -> when it came
  double cpuMs = -1;
  double worstTurnMs = -1;                 // when pinged: the longest wait for an answer
  std::vector<WindowManager::Wait> waits;  // when pinged: every wait
  int libraries = 0;                       // shared objects mapped when the last awaited line came
  bool ok = false;
};

// The shared objects `pid` maps.
int mappedLibraries(pid_t pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  std::set<QString> files;
  QTextStream in(&maps);
  for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
    const qsizetype path = line.indexOf(QLatin1Char('/'));
    if (path >= 0 && line.indexOf(QStringLiteral(".so"), path) >= 0) files.insert(line.mid(path));
  }
  return int(files.size());
}

// Starts `argv` with `env` added, reads its output until every line of `awaited` (a prefix) has
// come, then stops it there and kills it, managing its windows all the while. Times from the
// start. When `pinging`, pings the program's window from its first frame (the first line awaited)
// on, and once every line has come goes on for `pingAfterMs` more.
Run runProgram(WindowManager& wm, const std::vector<std::string>& argv,
               const std::vector<std::string>& env, const std::vector<std::string>& awaited,
               bool pinging = false, double pingAfterMs = 0, int timeoutMs = 120000) {
  Run run;
  wm.reset(pinging);
  QElapsedTimer clock;
  clock.start();
  const benchchild::Child child = benchchild::startWithOutput(argv, env, true);
  if (child.pid < 0) {
    std::fprintf(stderr, "cannot start %s\n", argv.front().c_str());
    return run;
  }
  wm.watch(child.pid);
  const auto now = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
  std::string pending;
  std::string transcript;
  double allCameAt = -1;
  while (clock.elapsed() < timeoutMs) {
    if (allCameAt >= 0 && (!pinging || now() >= allCameAt + pingAfterMs)) break;
    pollfd p[2] = {{child.output, POLLIN, 0}, {wm.fd(), POLLIN, 0}};
    if (::poll(p, 2, std::min(100, wm.ping(now()))) <= 0) continue;
    if (p[1].revents) wm.read(now());
    if (!p[0].revents) continue;
    char buffer[4096];
    const ssize_t n = ::read(child.output, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended
    const double at = now();
    pending.append(buffer, size_t(n));
    transcript.append(buffer, size_t(n));
    size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      for (const std::string& a : awaited)
        if (line.rfind(a, 0) == 0 && !run.wallMs.count(a)) {
          run.wallMs[a] = at;
          if (a == awaited.front()) wm.startCounting();
        }
    }
    if (run.wallMs.size() == awaited.size() && allCameAt < 0) {
      allCameAt = at;
      // Stopped at once: its processor time is taken up to here (the libraries are read next).
      if (!pinging) ::kill(child.pid, SIGSTOP);
    }
  }
  if (pinging) {
    wm.read(now());
    run.worstTurnMs = wm.worstMs(now());
    run.waits = wm.waits(now());
    ::kill(child.pid, SIGSTOP);
  }
  if (run.wallMs.size() == awaited.size()) run.libraries = mappedLibraries(child.pid);
  ::kill(child.pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  ::close(child.output);
  run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  run.ok = run.wallMs.size() == awaited.size();
  if (!run.ok)
    std::fprintf(stderr, "the program did not say what was awaited:\n%s\n", transcript.c_str());
  return run;
}

using benchchild::median;

// "median [lowest-highest]"
std::string spread(const std::vector<double>& v, const char* format) {
  if (v.empty()) return "-";
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  char m[32], l[32], h[32], out[112];
  std::snprintf(m, sizeof m, format, median(v));
  std::snprintf(l, sizeof l, format, *low);
  std::snprintf(h, sizeof h, format, *high);
  std::snprintf(out, sizeof out, "%s [%s-%s]", m, l, h);
  return out;
}

// The longest of the waits that began in [from, to).
double worstBetween(const std::vector<WindowManager::Wait>& waits, double from, double to) {
  double worst = 0;
  for (const WindowManager::Wait& w : waits)
    if (w.sentMs >= from && w.sentMs < to) worst = std::max(worst, w.ms());
  return worst;
}

// `corvia --import FOLDER` on a new database, as the README runs it: a series of the synthetic
// CT angiography of `slices` slices of `size` x `size` (written once into the work folder),
// imported on the import's thread, then its viewer shown at once while it reads the series.
// Pinged from the window's first frame to the viewer's images in, the longest waits are told for
// the import ("--- imported") and for the reading and its end ("--- viewer ready"); beside them
// the bare window, pinged for as long after its first frame.
int importFlow(WindowManager& wm, const std::string& program, const std::string& bare,
               const std::vector<std::string>& env, const QString& work, int slices, int size,
               int runs) {
  const QString corpus =
      QDir(work).filePath(QStringLiteral("import-cta-%1-%2").arg(slices).arg(size));
  const QString done = corpus + QStringLiteral(".complete");
  if (!QFileInfo::exists(done)) {
    QDir(corpus).removeRecursively();
    SyntheticStudyGenerator::CTAOptions o;
    o.aorticRoot = false;
    o.aortoIliacSize = size;
    o.aortoIliacSlices = slices;
    QString error;
    std::printf("writing %d slices of %d x %d into %s\n", slices, size, size, qPrintable(corpus));
    std::fflush(stdout);
    if (SyntheticStudyGenerator::writeCTA(corpus, o, &error).size() != slices) {
      std::fprintf(stderr, "cannot write the series: %s\n", qPrintable(error));
      return 1;
    }
    QFile(done).open(QIODevice::WriteOnly);
  }
  const QString base = QDir(work).filePath(QStringLiteral("import-db"));
  const std::string shown = "--- database window shown", imported = "--- imported",
                    ready = "--- viewer ready";
  std::vector<double> toImported, toReady, importWorst, readWorst, worst, bareWorst;
  for (int r = -1; r < runs; ++r) {  // the first round warms the page cache
    QDir(base).removeRecursively();
    const Run p = runProgram(
        wm, {program, "--database", base.toStdString(), "--import", corpus.toStdString()}, env,
        {shown, imported, ready}, true, 0, 600000);
    if (!p.ok) return 1;
    const double from = p.wallMs.at(shown), mid = p.wallMs.at(imported), end = p.wallMs.at(ready);
    const Run b = runProgram(wm, {bare}, env, {shown}, true, end - from);
    if (!b.ok) return 1;
    std::printf(
        "round %d: imported %.0f ms, viewer ready %.0f ms after the window; longest wait for a "
        "ping: %.1f ms importing, %.1f ms reading (bare window %.1f ms)\n",
        r, mid - from, end - from, worstBetween(p.waits, from, mid),
        worstBetween(p.waits, mid, end + 1), b.worstTurnMs);
    std::fflush(stdout);
    if (r < 0) continue;
    toImported.push_back(mid - from);
    toReady.push_back(end - from);
    importWorst.push_back(worstBetween(p.waits, from, mid));
    readWorst.push_back(worstBetween(p.waits, mid, end + 1));
    worst.push_back(p.worstTurnMs);
    bareWorst.push_back(b.worstTurnMs);
  }
  QDir(base).removeRecursively();
  cpu_set_t processors;
  CPU_ZERO(&processors);
  ::sched_getaffinity(0, sizeof processors, &processors);
  const auto most = [](const std::vector<double>& v) {
    return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end());
  };
  std::printf(
      "\ncorvia --import of %d slices of %d x %d into a new database, %d runs under xcb on a "
      "private X server, on %d processor(s): median [lowest-highest], ms\n",
      slices, size, size, runs, CPU_COUNT(&processors));
  std::printf("  from the window's first frame to the import done   %s\n",
              spread(toImported, "%.0f").c_str());
  std::printf("  ... to the viewer's images in                      %s\n",
              spread(toReady, "%.0f").c_str());
  std::printf(
      "  longest wait for a ping (every %.0f ms; goal <= 100 ms), median [lowest-highest], the "
      "worst of all:\n",
      WindowManager::kPingIntervalMs);
  std::printf("    while importing                %-22s %.1f\n",
              spread(importWorst, "%.1f").c_str(), most(importWorst));
  std::printf("    while the viewer reads         %-22s %.1f\n", spread(readWorst, "%.1f").c_str(),
              most(readWorst));
  std::printf("    bare Qt window, as long        %-22s %.1f\n", spread(bareWorst, "%.1f").c_str(),
              most(bareWorst));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral(
      "Times the program's start on its own X server, beside a bare Qt window, with databases "
      "of several sizes; or corvia --import of a CT series, pinged until its viewer has read it."));
  const QCommandLineOption programOption(QStringLiteral("program"),
                                         QStringLiteral("The program (corvia beside this one)."),
                                         QStringLiteral("PATH"));
  const QCommandLineOption bareOption(
      QStringLiteral("bare"), QStringLiteral("The bare window (host_bare_window beside this one)."),
      QStringLiteral("PATH"));
  const QCommandLineOption beforeOption(
      QStringLiteral("before"), QStringLiteral("Another build of the program, timed beside it."),
      QStringLiteral("PATH"));
  const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Rounds (7)."),
                                      QStringLiteral("N"), QStringLiteral("7"));
  const QCommandLineOption imagesOption(
      QStringLiteral("images"), QStringLiteral("Images of each database (0,10000,100000)."),
      QStringLiteral("N,N,..."), QStringLiteral("0,10000,100000"));
  const QCommandLineOption workOption(QStringLiteral("work"),
                                      QStringLiteral("Keeps the databases there for later calls."),
                                      QStringLiteral("DIR"));
  const QCommandLineOption importOption(
      QStringLiteral("import"),
      QStringLiteral("corvia --import of a CT series of this many slices into a new database, "
                     "pinged from its window's first frame until its viewer has read the series."),
      QStringLiteral("SLICES"), QStringLiteral("0"));
  const QCommandLineOption importSizeOption(
      QStringLiteral("import-size"), QStringLiteral("The rows and columns of --import (512)."),
      QStringLiteral("S"), QStringLiteral("512"));
  commandLine.addOptions({programOption, bareOption, beforeOption, runsOption, imagesOption,
                          workOption, importOption, importSizeOption});
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  const std::optional<int> runCount = commandLine.wholeNumber(runsOption, 1);
  if (!runCount) return 2;
  const int runs = *runCount;
  const std::optional<int> importSlices = commandLine.wholeNumber(importOption, 0);
  const std::optional<int> importSize = commandLine.wholeNumber(importSizeOption, 1);
  if (!importSlices || !importSize) return 2;
  std::vector<int> sizes;
  for (const QString& s : commandLine.value(imagesOption).split(QLatin1Char(','))) {
    bool read = false;
    sizes.push_back(s.toInt(&read));
    if (!read || sizes.back() < 0)
      return commandLine.wrongUse(QStringLiteral("--images takes counts such as 0,10000"));
  }
  QCoreApplication app(argc, argv);
  n2::setLogSink([](const QString&) {});
  const QString here = QCoreApplication::applicationDirPath();
  auto pathOption = [&](const QCommandLineOption& o, const QString& fallback) {
    return (commandLine.isSet(o) ? commandLine.value(o) : fallback).toStdString();
  };
  const std::string program = pathOption(programOption, here + "/corvia");
  const std::string bare = pathOption(bareOption, here + "/host_bare_window");
  const std::string before = pathOption(beforeOption, QString());

  QTemporaryDir tmp;
  const QString work = QString::fromStdString(pathOption(workOption, tmp.path()));
  const QString xdg = QDir(tmp.path()).filePath("xdg");
  QDir().mkpath(xdg + "/runtime");
  QFile::setPermissions(xdg + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The programs' own X server, and this benchmark as its window manager.
  const benchchild::PrivateXServer xServer;
  if (xServer.display().empty()) {
    std::fprintf(stderr, "cannot start an X server (Xvfb)\n");
    return 1;
  }
  WindowManager wm(xServer.display());
  if (!wm.ok()) {
    std::fprintf(stderr, "cannot manage the windows of the X server %s\n",
                 xServer.display().c_str());
    return 1;
  }
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb",
                                        "DISPLAY=" + xServer.display(),
                                        "QTWEBENGINE_DISABLE_SANDBOX=1",
                                        "CORVIA_PLUGIN_PATH=",
                                        "XDG_DATA_HOME=" + (xdg + "/data").toStdString(),
                                        "XDG_CONFIG_HOME=" + (xdg + "/config").toStdString(),
                                        "XDG_CACHE_HOME=" + (xdg + "/cache").toStdString(),
                                        "XDG_RUNTIME_DIR=" + (xdg + "/runtime").toStdString()};
  if (*importSlices > 0)
    return importFlow(wm, program, bare, env, work, *importSlices, *importSize, runs);

  std::vector<QString> databases;
  for (int n : sizes) {
    const QString base = QDir(work).filePath(QStringLiteral("db-%1").arg(n));
    const QString done = QDir(base).filePath(".synthetic-complete");
    if (!QFileInfo::exists(done)) {
      QDir(base).removeRecursively();
      QElapsedTimer t;
      t.start();
      if (!writeSyntheticDatabase(base, n)) {
        std::fprintf(stderr, "cannot write the synthetic database %s\n", qPrintable(base));
        return 1;
      }
      QFile(done).open(QIODevice::WriteOnly);
      std::printf("wrote %d images in %.1f s\n", n, t.elapsed() / 1e3);
    }
    {
      // The index file as a first run leaves it (a program without one reads every header).
      DicomDatabase db(base);
      db.flushIndexFile();
      if (db.numberOfImages() != n) {
        std::fprintf(stderr, "%s holds %d images, not %d\n", qPrintable(base), db.numberOfImages(),
                     n);
        return 1;
      }
    }
    databases.push_back(base);
  }

  cpu_set_t processors;
  CPU_ZERO(&processors);
  ::sched_getaffinity(0, sizeof processors, &processors);
  const std::string shown = "--- database window shown";
  const std::string filled = "--- database loaded";
  const std::string loaded = "--- plug-ins loaded";
  std::vector<double> bareWall, bareCpu, bareLibraries, bareTurn;
  std::vector<std::vector<double>> shownWall(sizes.size()), pluginsWall(sizes.size()),
      cpu(sizes.size()), ratioWall(sizes.size()), ratioCpu(sizes.size()), filledWall(sizes.size()),
      filledCpu(sizes.size()), filledRatioWall(sizes.size()), filledRatioCpu(sizes.size()),
      libraries(sizes.size()), worstTurn(sizes.size());
  std::vector<std::vector<double>> beforeWall(sizes.size()), beforeCpu(sizes.size()),
      beforeRatioWall(sizes.size()), beforeRatioCpu(sizes.size());
  for (int r = -1; r < runs; ++r) {  // the first round warms up
    const Run b = runProgram(wm, {bare}, env, {shown});
    if (!b.ok) return 1;
    double longestPinged = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::vector<std::string> command = {program, "--database", databases[i].toStdString()};
      // Stopped at the window (its CPU time is the window's), then once the database is in it,
      // then again at the plug-ins and the database both, pinged from the window on.
      const Run p = runProgram(wm, command, env, {shown});
      const Run f = runProgram(wm, command, env, {filled});
      const Run q = runProgram(wm, command, env, {shown, filled, loaded}, true);
      if (!p.ok || !f.ok || !q.ok) return 1;
      longestPinged = std::max(
          longestPinged, std::max(q.wallMs.at(filled), q.wallMs.at(loaded)) - q.wallMs.at(shown));
      if (!before.empty()) {
        const Run o =
            runProgram(wm, {before, "--database", databases[i].toStdString()}, env, {shown});
        if (!o.ok) return 1;
        if (r >= 0) {
          beforeWall[i].push_back(o.wallMs.at(shown));
          beforeCpu[i].push_back(o.cpuMs);
          beforeRatioWall[i].push_back(o.wallMs.at(shown) / b.wallMs.at(shown));
          beforeRatioCpu[i].push_back(o.cpuMs / b.cpuMs);
        }
      }
      if (r < 0) continue;
      filledWall[i].push_back(f.wallMs.at(filled));
      filledCpu[i].push_back(f.cpuMs);
      filledRatioWall[i].push_back(f.wallMs.at(filled) / b.wallMs.at(shown));
      filledRatioCpu[i].push_back(f.cpuMs / b.cpuMs);
      shownWall[i].push_back(p.wallMs.at(shown));
      pluginsWall[i].push_back(q.wallMs.at(loaded));
      worstTurn[i].push_back(q.worstTurnMs);
      cpu[i].push_back(p.cpuMs);
      ratioWall[i].push_back(p.wallMs.at(shown) / b.wallMs.at(shown));
      ratioCpu[i].push_back(p.cpuMs / b.cpuMs);
      libraries[i].push_back(p.libraries);
    }
    // The bare window pinged for as long after its frame as the program was.
    const Run t = runProgram(wm, {bare}, env, {shown}, true, longestPinged);
    if (!t.ok) return 1;
    if (r < 0) continue;
    bareTurn.push_back(t.worstTurnMs);
    bareWall.push_back(b.wallMs.at(shown));
    bareCpu.push_back(b.cpuMs);
    bareLibraries.push_back(b.libraries);
  }

  const auto name = [&sizes](size_t i) {
    return sizes[i] == 0 ? std::string("empty database") : std::to_string(sizes[i]) + " images";
  };
  std::printf(
      "program: %s\n%d interleaved runs: median [lowest-highest]; ms, or the ratio to the "
      "bare window of the same round\n",
      program.c_str(), runs);
  std::printf("under xcb on a private X server (Xvfb %s), on %d processor(s)\n",
              xServer.display().c_str(), CPU_COUNT(&processors));
  std::printf("\nto the window's first frame, answering\n");
  std::printf("%-15s %-22s %-22s %-18s %-18s %s\n", "", "wall", "CPU", "wall/bare", "CPU/bare",
              "libraries");
  std::printf("%-15s %-22s %-22s %-18s %-18s %.0f\n", "bare Qt window",
              spread(bareWall, "%.1f").c_str(), spread(bareCpu, "%.1f").c_str(), "1", "1",
              median(bareLibraries));
  for (size_t i = 0; i < sizes.size(); ++i)
    std::printf("%-15s %-22s %-22s %-18s %-18s %.0f\n", name(i).c_str(),
                spread(shownWall[i], "%.1f").c_str(), spread(cpu[i], "%.1f").c_str(),
                spread(ratioWall[i], "%.2f").c_str(), spread(ratioCpu[i], "%.2f").c_str(),
                median(libraries[i]));
  if (!before.empty()) {
    std::printf("before: %s\n", before.c_str());
    for (size_t i = 0; i < sizes.size(); ++i)
      std::printf("%-15s %-22s %-22s %-18s %-18s\n", name(i).c_str(),
                  spread(beforeWall[i], "%.1f").c_str(), spread(beforeCpu[i], "%.1f").c_str(),
                  spread(beforeRatioWall[i], "%.2f").c_str(),
                  spread(beforeRatioCpu[i], "%.2f").c_str());
  }
  std::printf("\nto the database in the window; to the plug-ins loaded\n");
  std::printf("%-15s %-22s %-22s %-18s %-18s %s\n", "", "wall", "CPU", "wall/bare", "CPU/bare",
              "plug-ins wall");
  for (size_t i = 0; i < sizes.size(); ++i)
    std::printf("%-15s %-22s %-22s %-18s %-18s %s\n", name(i).c_str(),
                spread(filledWall[i], "%.1f").c_str(), spread(filledCpu[i], "%.1f").c_str(),
                spread(filledRatioWall[i], "%.2f").c_str(),
                spread(filledRatioCpu[i], "%.2f").c_str(), spread(pluginsWall[i], "%.1f").c_str());
  std::printf(
      "\nworst turn from the first frame to the database and plug-ins loaded (the longest wait for "
      "an answer to a ping every %.0f ms): median [lowest-highest], the worst of all\n",
      WindowManager::kPingIntervalMs);
  const auto worst = [](const std::vector<double>& v) {
    return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end());
  };
  std::printf("%-15s %-22s %.1f\n", "bare Qt window", spread(bareTurn, "%.1f").c_str(),
              worst(bareTurn));
  for (size_t i = 0; i < sizes.size(); ++i)
    std::printf("%-15s %-22s %.1f\n", name(i).c_str(), spread(worstTurn[i], "%.1f").c_str(),
                worst(worstTurn[i]));
  return 0;
}
