#!/usr/bin/env bash
# Runs every libFuzzer target of a build folder for a bounded time each.
# Usage: scripts/fuzz.sh <build-dir> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
seconds=${2:-20}
mapfile -t fuzzers < <(find "$dir" -type f -executable -name '*_fuzz' | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzzers built in $dir"
  exit 0
fi
failed=0
passed=0
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  corpus=$(mktemp -d)
  seeds="fuzz-seeds/$name"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       "${args[@]}" >"$corpus.log" 2>&1; then
    echo "fuzz $name: ok"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FAILED"; tail -40 "$corpus.log"
    failed=$((failed + 1))
  fi
  rm -rf "$corpus" "$corpus.log"
done
echo "fuzzers without a finding: $passed of $((passed + failed))"
[ "$failed" -eq 0 ]
