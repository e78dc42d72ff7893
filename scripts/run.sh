#!/usr/bin/env bash
# Installs what is missing, builds what it runs (the program, its plug-ins and corvia-synth; not
# the tests), makes the bundled synthetic studies (a prostate MR and a CT angiography for TAVI
# planning) and opens the host program on them (a database of its own under build/, so the user's
# database is untouched).
# Usage: scripts/run.sh [extra arguments for the program]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh build/release --target corvia_run
study="$PWD/build/demo-study"
data="${CORVIA_DATA:-$PWD/build/demo-database}"
cta="$PWD/build/demo-cta"
[ -d "$study" ] || build/release/host/corvia-synth --out "$study"
[ -d "$cta" ] || build/release/host/corvia-synth --kind cta --out "$cta"
# The reports render in Qt's web engine, whose sandbox refuses to start for root: the program
# would stop at the first report. Without the sandbox there, as the tests run it.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# Importing again is harmless: instances already in the database are skipped.
exec build/release/host/corvia --database "$data" --import "$study" --import "$cta" \
  --plugins "$PWD/build/release/plugins" "$@"
