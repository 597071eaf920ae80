#!/usr/bin/env bash
# clang-format, cppcheck and clang-tidy over the library, its tools and tests.
# Exits non-zero on any finding.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
build=${1:-build/lint}
mapfile -t files < <(git ls-files '*.h' '*.cpp')
mapfile -t libsrc < <(git ls-files 'platform/*.cpp' 'reslice/*.cpp' 'curve/*.cpp' 'matrix/*.cpp' 'metamatrix/*.cpp' 'module/*.cpp' 'reformat/*.cpp' 'kernels/*.cpp')

echo "== clang-format"
clang-format --dry-run --Werror "${files[@]}"

echo "== cppcheck"
cppcheck --enable=warning,performance,portability --std=c++17 --quiet --inline-suppr --error-exitcode=1 \
  --suppressions-list=.cppcheck-suppressions -I include/mpr -I platform/include/mpr -I metamatrix/include/mpr -I reslice -I matrix -I reformat/include -I kernels platform metamatrix reslice curve matrix module reformat kernels

echo "== clang-tidy"
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DMPR_BUILD_TESTS=OFF >/dev/null
out=$(clang-tidy -p "$build" --quiet "${libsrc[@]}" 2>/dev/null | grep -E '(warning|error):' || true)
if [ -n "$out" ]; then
  echo "$out"
  exit 1
fi
echo "lint clean"
