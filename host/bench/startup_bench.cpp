// The program's start-up as a user sees it: from starting `corvia` to its database window on
// screen and answering ("--- database window shown", said once the window's first frame is out and
// the event loop has turned after it), to its database's studies in that window and usable
// ("--- database loaded"), and to its plug-ins loaded ("--- plug-ins loaded"), on an empty
// database and on synthetic databases of 10,000 and 100,000 images, next to a bare Qt window
// program (host_bare_window) that says the same line at the same point of its own start. Both are
// whole processes started the same way. Runs are interleaved (bare, then each database, again and
// again), so that a change of the machine's speed touches every figure alike; medians are
// printed with the spread (lowest-highest), the ratios to the bare window taken run by run. CPU
// time is the process's (user + system, all threads) until what is measured: the process is
// killed as soon as its line comes (one run stops at the window, one once the database is loaded,
// one at the plug-ins), so work after that point counts for neither side. The libraries the
// process maps when the window line comes are counted too.
//
// The databases are made by this program (small MR images written with DCMTK straight into
// DATABASE/<study>/<series>/, as imports leave them; 50 images a series, 4 series a study), and
// their index file is written once before the runs, as a first run of the program would.
//
// Given several processors (taskset), the benchmark reads on the first and runs the programs on the
// others: `taskset -c 5,6,7` measures them on two. `--before` names another build of the program
// (an earlier commit's) that runs to its window in the same rounds, so that a change is timed
// against what it changes under the same conditions, not in a run of its own.
//
//   host_startup_bench [--program PATH] [--bare PATH] [--before PATH] [--runs N]
//                      [--images 0,10000,100000]
//                      [--work DIR]   (keeps the databases there for later calls)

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
#include "foundation/Log.h"
#include "host/DicomDatabase.h"

namespace {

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
  int libraries = 0;  // shared objects mapped when the last awaited line came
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

// The processors the measured programs run on, and the one this program reads their output on.
// Given more than one, the reader keeps the first to itself: sharing a processor with the program
// it measures, it would be woken only when the scheduler takes the program off it, and the
// program's work after its line (reading its index, loading its plug-ins) would count as if done
// before.
struct Processors {
  cpu_set_t programs;
  cpu_set_t reader;
  bool split = false;
};

Processors splitProcessors() {
  Processors p;
  CPU_ZERO(&p.programs);
  CPU_ZERO(&p.reader);
  if (::sched_getaffinity(0, sizeof p.programs, &p.programs) != 0 || CPU_COUNT(&p.programs) < 2)
    return p;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &p.programs)) {
      CPU_CLR(cpu, &p.programs);
      CPU_SET(cpu, &p.reader);
      break;
    }
  p.split = ::sched_setaffinity(0, sizeof p.reader, &p.reader) == 0;
  return p;
}

// Starts `argv` with `env` added, reads its output until every line of `awaited` (a prefix) has
// come, then stops it there and kills it. Times from the start.
Run runProgram(const Processors& cpus, const std::vector<std::string>& argv,
               const std::vector<std::string>& env, const std::vector<std::string>& awaited,
               int timeoutMs = 120000) {
  Run run;
  QElapsedTimer clock;
  clock.start();
  // The program inherits the processors this thread has when it starts it.
  if (cpus.split) ::sched_setaffinity(0, sizeof cpus.programs, &cpus.programs);
  const benchchild::Child child = benchchild::startWithOutput(argv, env, true);
  if (cpus.split) ::sched_setaffinity(0, sizeof cpus.reader, &cpus.reader);
  if (child.pid < 0) {
    std::fprintf(stderr, "cannot start %s\n", argv.front().c_str());
    return run;
  }
  std::string pending;
  std::string transcript;
  while (run.wallMs.size() < awaited.size() && clock.elapsed() < timeoutMs) {
    pollfd p{child.output, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(child.output, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended
    const double at = double(clock.nsecsElapsed()) / 1e6;
    pending.append(buffer, size_t(n));
    transcript.append(buffer, size_t(n));
    size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      for (const std::string& a : awaited)
        if (line.rfind(a, 0) == 0 && !run.wallMs.count(a)) run.wallMs[a] = at;
    }
    // Stopped at once: its processor time is taken up to here (the libraries are read next).
    if (run.wallMs.size() == awaited.size()) ::kill(child.pid, SIGSTOP);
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

std::string option(const QStringList& args, const QString& name, const QString& fallback) {
  const qsizetype at = args.indexOf(name);
  return (at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  n2::setLogSink([](const QString&) {});
  const QStringList args = app.arguments();
  const QString here = QCoreApplication::applicationDirPath();
  const std::string program = option(args, "--program", here + "/corvia");
  const std::string bare = option(args, "--bare", here + "/host_bare_window");
  const std::string before = option(args, "--before", QString());
  const int runs = std::stoi(option(args, "--runs", "7"));
  std::vector<int> sizes;
  for (const QString& s :
       QString::fromStdString(option(args, "--images", "0,10000,100000")).split(QLatin1Char(',')))
    sizes.push_back(s.toInt());

  QTemporaryDir tmp;
  const QString work = QString::fromStdString(option(args, "--work", tmp.path()));
  const QString xdg = QDir(tmp.path()).filePath("xdg");
  QDir().mkpath(xdg + "/runtime");
  QFile::setPermissions(xdg + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "QTWEBENGINE_DISABLE_SANDBOX=1",
                                        "CORVIA_PLUGIN_PATH=",
                                        "XDG_DATA_HOME=" + (xdg + "/data").toStdString(),
                                        "XDG_CONFIG_HOME=" + (xdg + "/config").toStdString(),
                                        "XDG_CACHE_HOME=" + (xdg + "/cache").toStdString(),
                                        "XDG_RUNTIME_DIR=" + (xdg + "/runtime").toStdString()};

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

  const Processors cpus = splitProcessors();
  const std::string shown = "--- database window shown";
  const std::string filled = "--- database loaded";
  const std::string loaded = "--- plug-ins loaded";
  std::vector<double> bareWall, bareCpu, bareLibraries;
  std::vector<std::vector<double>> shownWall(sizes.size()), pluginsWall(sizes.size()),
      cpu(sizes.size()), ratioWall(sizes.size()), ratioCpu(sizes.size()), filledWall(sizes.size()),
      filledCpu(sizes.size()), filledRatioWall(sizes.size()), filledRatioCpu(sizes.size()),
      libraries(sizes.size());
  std::vector<std::vector<double>> beforeWall(sizes.size()), beforeCpu(sizes.size()),
      beforeRatioWall(sizes.size()), beforeRatioCpu(sizes.size());
  for (int r = -1; r < runs; ++r) {  // the first round warms up
    const Run b = runProgram(cpus, {bare}, env, {shown});
    if (!b.ok) return 1;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::vector<std::string> command = {program, "--database", databases[i].toStdString()};
      // Stopped at the window (its CPU time is the window's), then once the database is in it,
      // then again at the plug-ins.
      const Run p = runProgram(cpus, command, env, {shown});
      const Run f = runProgram(cpus, command, env, {filled});
      const Run q = runProgram(cpus, command, env, {loaded});
      if (!p.ok || !f.ok || !q.ok) return 1;
      if (!before.empty()) {
        const Run o =
            runProgram(cpus, {before, "--database", databases[i].toStdString()}, env, {shown});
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
      cpu[i].push_back(p.cpuMs);
      ratioWall[i].push_back(p.wallMs.at(shown) / b.wallMs.at(shown));
      ratioCpu[i].push_back(p.cpuMs / b.cpuMs);
      libraries[i].push_back(p.libraries);
    }
    if (r < 0) continue;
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
  std::printf("programs on %d processor(s), %s\n", CPU_COUNT(&cpus.programs),
              cpus.split ? "read from another" : "read from the same");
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
  return 0;
}
