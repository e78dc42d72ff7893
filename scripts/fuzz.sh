#!/usr/bin/env bash
# Runs every libFuzzer target of a build folder for a bounded time each, as many at once as
# there are cores. Usage: scripts/fuzz.sh <build-dir> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
seconds=${2:-20}
jobs=$(nproc)
mapfile -t fuzzers < <(find "$dir" -type f -executable -name '*_fuzz' | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "no fuzzers built in $dir"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One fuzzer: its own corpus folder (seeded from fuzz-seeds/<name> when present) and log.
run_one() {
  local f=$1 name corpus args
  name=$(basename "$f")
  corpus="$work/$name"
  mkdir -p "$corpus"
  args=("$corpus")
  [ -d "fuzz-seeds/$name" ] && args+=("fuzz-seeds/$name")
  if ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       "${args[@]}" >"$work/$name.log" 2>&1; then
    touch "$work/$name.ok"
  fi
}

running=0
for f in "${fuzzers[@]}"; do
  run_one "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  if [ -e "$work/$name.ok" ]; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED"
    tail -40 "$work/$name.log"
    failed=$((failed + 1))
  fi
done
echo "fuzzers without a finding: $((${#fuzzers[@]} - failed)) of ${#fuzzers[@]}"
[ "$failed" -eq 0 ]
