#!/usr/bin/env bash
# Runs the whole test suite of a Release build with debug information under
# valgrind memcheck (ctest -T memcheck, one valgrind per test); exits non-zero
# on any memory error or any block definitely lost. The install and
# exported-symbol checks run other programs (cmake, nm) rather than the
# library, the Python tests an interpreter, and the viewer's browser test
# Python and Chromium, so they are left out (the viewer's server tests stay in).
#   scripts/valgrind.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${MPR_BUILD_ROOT:-$src/build}
build=$out/valgrind
jobs=$(nproc 2>/dev/null || echo 2)

"$src/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g
rm -f "$build"/Testing/Temporary/MemoryChecker.*.log
status=0
ctest --test-dir "$build" -T memcheck --parallel "$jobs" -E '^(Install|ExportedSymbols|Python)\.|^mpr_view_browser$' \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite "MemoryCheckCommandOptions=--error-exitcode=97 --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30 --suppressions=$src/scripts/valgrind.supp" ||
  status=$?
if [ "$status" -ne 0 ]; then
  # The first reports, each naming the test that made it.
  shown=0
  for log in "$build"/Testing/Temporary/MemoryChecker.*.log; do
    if [ "$shown" -lt 3 ] && ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
      echo "== $log"
      head -80 "$log"
      shown=$((shown + 1))
    fi
  done
fi
exit "$status"
