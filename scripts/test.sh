#!/usr/bin/env bash
# Builds and runs every test: the lint (clang-format, cppcheck, clang-tidy),
# a Release build with warnings as errors (with the speed benchmark, so that
# it keeps building; its suite installs the build and the .deb and builds
# consumers against them), then a
# Debug build under AddressSanitizer and UndefinedBehaviorSanitizer that stops
# at the first report (LeakSanitizer included), then the 32-bit Windows build
# under Wine (its zip and a consumer built against it included), every
# fuzzing harness for 30 seconds, and the Release suite under valgrind
# memcheck.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${MPR_BUILD_ROOT:-$src/build}
jobs=$(nproc 2>/dev/null || echo 2)

echo "== lint"
bash "$src/scripts/lint.sh" "$out/lint"

echo "== Release build, -Werror (the speed benchmark is built, not run)"
"$src/scripts/build.sh" "$out/release" -DCMAKE_BUILD_TYPE=Release -DMPR_WERROR=ON -DMPR_BUILD_BENCHMARKS=ON
ctest --test-dir "$out/release" --output-on-failure --parallel "$jobs"

echo "== Debug build, AddressSanitizer + UndefinedBehaviorSanitizer"
"$src/scripts/build.sh" "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DMPR_WERROR=ON -DMPR_SANITIZE=ON
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$out/asan" --output-on-failure --parallel "$jobs"

echo "== 32-bit Windows build under Wine"
MPR_WINDOWS_BUILD_DIR="$out/windows" bash "$src/scripts/test-windows.sh"

echo "== libFuzzer harnesses, 30 s each"
bash "$src/scripts/fuzz.sh" 30

echo "== the test suite under valgrind memcheck"
bash "$src/scripts/valgrind.sh"
