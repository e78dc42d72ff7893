#!/usr/bin/env bash
# Installs what is missing, builds, makes the bundled synthetic prostate study and opens the
# host program on it (a database of its own under build/, so the user's database is untouched).
# Usage: scripts/run.sh [extra arguments for the program]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh build/release
study="$PWD/build/demo-study"
data="${CORVIA_DATA:-$PWD/build/demo-database}"
[ -d "$study" ] || build/release/host/corvia-synth --out "$study"
# Importing again is harmless: instances already in the database are skipped.
exec build/release/host/corvia --database "$data" --import "$study" \
  --plugins "$PWD/build/release/plugins" "$@"
