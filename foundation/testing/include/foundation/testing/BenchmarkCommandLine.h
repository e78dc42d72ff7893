#pragma once
// The command line of a Google Benchmark program, read before anything else happens: the
// library's own flags (--benchmark_filter=..., --benchmark_repetitions=...), and the options of
// `commandLine` (the program's own, Qt's for a program with windows). --help prints both
// usages and ends with 0; a wrong use prints what is wrong and both usages on standard error
// and ends with 2. Nothing is set up, written or measured before.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

#include <unistd.h>

#include "foundation/CommandLine.h"

namespace n2::testing {

// The library's usage (it prints it on standard output) on standard error.
inline void printBenchmarkUsageOnStandardError() {
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(2, 1);
  benchmark::PrintDefaultHelp();
  std::fflush(stdout);
  if (saved >= 0) {
    ::dup2(saved, 1);
    ::close(saved);
  }
}

// `Application` makes the list of Qt's options for --help-all (QApplication, QGuiApplication);
// a program without windows gives none and takes no Qt options.
template <class Application = void>
std::optional<int> readBenchmarkCommandLine(n2::CommandLine& commandLine, int* argc, char** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      char help[] = "--help";
      char* helpOnly[] = {argv[0], help, nullptr};
      commandLine.read(2, helpOnly);  // the program's usage
      std::fputs("\nGoogle Benchmark's options:\n", stdout);
      benchmark::PrintDefaultHelp();
      return 0;
    }
  }
  // Takes the library's flags out of argv, leaving the program's own.
  benchmark::Initialize(argc, argv);
  std::optional<int> ended;
  if constexpr (std::is_void_v<Application>) {
    ended = commandLine.read(*argc, argv);
  } else {
    commandLine.acceptQtOptions();
    ended = commandLine.template readWithQtOptions<Application>(*argc, argv);
  }
  if (ended && *ended != 0) {
    std::fputs("\nGoogle Benchmark's options:\n", stderr);
    printBenchmarkUsageOnStandardError();
  }
  return ended;
}

// The whole main of a benchmark program that needs no application object.
inline int runBenchmarks(int argc, char** argv, const QString& description) {
  n2::CommandLine commandLine(description);
  if (const std::optional<int> ended = readBenchmarkCommandLine<>(commandLine, &argc, argv))
    return *ended;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace n2::testing
