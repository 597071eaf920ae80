#!/usr/bin/env bash
# Builds the speed benchmark (Release, Google Benchmark, VTK where found) and
# runs it: every reslice entry on the benchmark cases next to vtkImageReslice
# and the in-house baselines, then the table of median ratios and the goals.
# Arguments go to the benchmark (e.g. --benchmark_repetitions=15 or
# --benchmark_filter=LineMPR16); MPR_BENCH_CPU=n pins it to one CPU.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${MPR_BUILD_ROOT:-$src/build}/bench
"$src/scripts/build.sh" "$out" -DCMAKE_BUILD_TYPE=Release -DMPR_BUILD_BENCHMARKS=ON -DMPR_BUILD_TESTS=OFF \
  >/dev/null
run=("$out/bench/mpr_bench" --benchmark_color=false "$@")
if [ -n "${MPR_BENCH_CPU:-}" ]; then
  run=(taskset -c "$MPR_BENCH_CPU" "${run[@]}")
fi
"${run[@]}"
