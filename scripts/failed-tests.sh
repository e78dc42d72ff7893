#!/usr/bin/env bash
# Prints what the tests that failed in a build folder's last CTest run printed: each one's
# failure lines (GoogleTest's "Failure" and the lines after it) and the end of its output, read
# from the run's own log. The test command calls it after a test stage that failed, so that the
# reason stands at the end of a long CI log, where a reader looks first.
# Usage: scripts/failed-tests.sh <build-dir> [most tests shown, default 8]
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
most=${2:-8}
[ -f "$log" ] || { echo "no test log in $1"; exit 0; }
awk -v most="$most" '
  function flush() {
    if (name == "" || !failed) return
    if (++shown > most) { if (shown == most + 1) print "(more failed tests: see the log above)"; return }
    print "--- " name " (failed after " seconds " s)"
    # The failure lines with what GoogleTest prints under them, then the last lines of the output.
    printed = 0; last = 0
    for (i = 1; i <= n && printed < 40; ++i) {
      if (lines[i] ~ /Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error:|Segmentation|Aborted|terminate called/) {
        for (j = i; j <= n && j < i + 8 && printed < 40; ++j) { print "  " lines[j]; ++printed }
        last = j - 1; i = last
      }
    }
    from = n > 12 ? n - 11 : 1
    if (from <= last) from = last + 1
    else if (last > 0 || from > 1) print "  ..."
    for (i = from; i <= n; ++i) print "  " lines[i]
  }
  /^[0-9]+\/[0-9]+ Testing: / { flush(); name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
                                 n = 0; inOutput = 0; failed = 0; seconds = "?"; next }
  /^Output:$/ { inOutput = 1; getline; next }
  /^<end of output>$/ { inOutput = 0; next }
  inOutput { lines[++n] = $0; next }
  /^Test Failed/ { failed = 1 }
  /^Test time/ { seconds = $4 }
  END { flush() }
' "$log"
