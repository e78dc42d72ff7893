#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   release    everything built with gcc (no debug information: this is a cold build that nobody
#              debugs; test code unoptimised; programs and libraries linked with gold), every
#              test; the 3D viewer's picture tests (label vtk-render) again on a private X server
#              under xvfb-run.
#   sanitizers clang with AddressSanitizer + UndefinedBehaviorSanitizer (linked with lld, in
#              half the time of the default linker) over the code that reads outside input:
#              the tests labelled "input" (DICOM files and the database index, property lists
#              and string tables, saved states and stored records, archives, the account
#              service's replies) and every fuzzer, each run for a bounded time.
# Every stage runs even when one before it failed; the script fails at the end if any did, after
# repeating what the failed tests printed (scripts/failed-tests.sh), so the reason ends the log.
# 24 to 26 minutes on two quiet cores from a clean clone with nothing cached (about 2,850 to
# 3,000 processor-seconds; the release build about half of the time); about an hour with the other
# cores busy.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh || exit 1

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
jobs=$(nproc)
# Many tests wait on timers, child programs and the web engine: twice as many at once as there
# are cores keeps the cores busy (the tests hold under load).
test_jobs=$((2 * jobs))
failed=()
started=$SECONDS
# What the failed tests printed, gathered after each test stage and repeated at the end.
failures=$(mktemp)
trap 'rm -f "$failures"' EXIT

# stage <name> <command...>: runs one stage and records whether it failed, with its time.
stage() {
  local name=$1 begin=$SECONDS
  shift
  echo "== $name"
  if "$@"; then
    echo "== $name: passed ($((SECONDS - begin)) s)"
  else
    echo "== $name: FAILED ($((SECONDS - begin)) s)"
    failed+=("$name")
    return 1
  fi
}

xvfb() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
}

# tests [xvfb] <build-dir> <ctest options...>: one CTest run (on a private X server with xvfb);
# what its failed tests printed is kept for the end.
tests() {
  local runner=()
  if [ "$1" = xvfb ]; then
    runner=(xvfb)
    shift
  fi
  local dir=$1
  shift
  "${runner[@]}" ctest --test-dir "$dir" --output-on-failure "$@" && return 0
  { echo "== $dir: ctest $*"; bash scripts/failed-tests.sh "$dir"; } >>"$failures"
  return 1
}

sanitizer_env() {
  ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1 "$@"
}

# Both builds compile each target's sources as one translation unit (CMake's unity build): the
# Qt, DCMTK and GoogleTest headers are read once per library or test program, not once per file.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0)

if stage "release build" bash scripts/build.sh build/release "${unity[@]}" -DCORVIA_DEBUG_INFO=none \
     -DCORVIA_OPTIMIZE_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold \
     -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=gold; then
  stage "release tests" tests build/release --parallel "$test_jobs" --timeout 300
  # The 3D viewer's pictures need a display: they skip above and run here.
  stage "release 3D pictures" tests xvfb build/release --timeout 300 -L vtk-render
fi

if stage "sanitizer build" env CC=clang CXX=clang++ bash scripts/build.sh build/sanitize \
     --target corvia_input_checks "${unity[@]}" -DCORVIA_SANITIZE=ON -DCORVIA_FUZZ=ON -DCORVIA_BENCH=OFF \
     -DCORVIA_DEBUG_INFO=lines -DCORVIA_OPTIMIZE_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
     -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld; then
  # 8 s each: the twenty fuzzers take a minute and a half of the 25 a cold run may take on two
  # cores.
  stage "fuzzers" bash scripts/fuzz.sh build/sanitize "${CORVIA_FUZZ_SECONDS:-8}"
  stage "sanitizer tests" sanitizer_env tests build/sanitize --parallel "$test_jobs" --timeout 600 \
    -L input
fi

if [ -s "$failures" ]; then
  echo "== what the failed tests printed (each one's failure lines and the end of its output)"
  cat "$failures"
fi
echo "== all stages: $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed: ${failed[*]}"
  exit 1
fi
