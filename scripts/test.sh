#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, once under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang), then each fuzzer for a bounded time.
# In both builds the 3D viewer's picture tests (label vtk-render) run again under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
jobs=$(nproc)

echo "== build and test (release)"
bash scripts/build.sh build/release
ctest --test-dir build/release --output-on-failure --parallel "$jobs" --timeout 300
# The 3D viewer's pictures need a display: they skip above and run here on a private X server.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build/release --output-on-failure --timeout 300 -L vtk-render

echo "== build and test (address + undefined sanitizers, fuzzers)"
CC=clang CXX=clang++ bash scripts/build.sh build/sanitize -DCORVIA_SANITIZE=ON -DCORVIA_FUZZ=ON -DCORVIA_BENCH=OFF

echo "== fuzz"
bash scripts/fuzz.sh build/sanitize "${CORVIA_FUZZ_SECONDS:-20}"

echo "== tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure --parallel "$jobs" --timeout 600
ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build/sanitize --output-on-failure --timeout 600 -L vtk-render
