#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (coverage, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs every harness for the given number of
# seconds, all at the same time; exits non-zero when any of them finds a
# crash, a leak, a hang (an input running over 20 s), an out-of-memory
# (2 GB resident, or one allocation over 1 GB: a bomb is a finding) or a
# failed check.
#   scripts/fuzz.sh [seconds]        (default 30)
# A finding is written to build/fuzz-run/findings/<harness>-<kind>-<hash>;
# once fixed, copy it to fuzz/regressions/<harness>/ so that the test suite
# replays it.
set -euo pipefail
seconds=${1:-30}
src=$(cd "$(dirname "$0")/.." && pwd)
out=${MPR_BUILD_ROOT:-$src/build}
build=$out/fuzz
work=$out/fuzz-run
jobs=$(nproc 2>/dev/null || echo 2)

mapfile -t harnesses < <(cd "$src/fuzz/corpus" && ls -d -- */ | tr -d /)
targets=()
for h in "${harnesses[@]}"; do
  targets+=("mpr_fuzz_$h")
done

echo "== building ${targets[*]} with clang"
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DMPR_BUILD_FUZZERS=ON -DMPR_BUILD_TESTS=OFF -DMPR_BUILD_TOOLS=OFF -DMPR_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

mkdir -p "$work/findings"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "== running ${#harnesses[@]} harnesses for ${seconds} s each"
pids=()
for h in "${harnesses[@]}"; do
  # New inputs go to the first folder, outside the repository; the seeds and
  # the regression cases are read from the repository's.
  mkdir -p "$work/$h/corpus"
  inputs=("$work/$h/corpus" "$src/fuzz/corpus/$h")
  if [ -d "$src/fuzz/regressions/$h" ]; then
    inputs+=("$src/fuzz/regressions/$h")
  fi
  "$build/fuzz/mpr_fuzz_$h" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$h-" "${inputs[@]}" >"$work/$h.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  status=ok
  if ! wait "${pids[$i]}"; then
    status=FAILED
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$h.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$h.log" | tail -1)
  printf '%-10s %-7s %12s executions %8s exec/s   log: %s\n' "$h" "$status" "${runs:-?}" "${rate:-?}" "$work/$h.log"
done

if [ "$failed" -ne 0 ]; then
  for h in "${harnesses[@]}"; do
    if grep -qE '^SUMMARY|ERROR: libFuzzer|fuzz check failed' "$work/$h.log"; then
      echo "== $h"
      grep -E -B2 -A30 'ERROR:|fuzz check failed|runtime error' "$work/$h.log" | head -60
    fi
  done
  echo "findings: $work/findings" >&2
  exit 1
fi
echo "no findings"
