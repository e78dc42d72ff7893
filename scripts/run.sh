#!/usr/bin/env bash
# Installs what is missing, builds, makes the bundled synthetic study and opens the host
# program on it. Usage: scripts/run.sh [extra arguments for the program]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh build/release
if [ -x build/release/host/corvia ]; then
  data="${CORVIA_DATA:-$PWD/build/demo-database}"
  if [ ! -d "$data/DATABASE" ]; then
    build/release/host/corvia-synth --out "$PWD/build/demo-study"
    exec build/release/host/corvia --database "$data" --import "$PWD/build/demo-study" "$@"
  fi
  exec build/release/host/corvia --database "$data" "$@"
fi
exec build/release/foundation/foundation_demo "$@"
