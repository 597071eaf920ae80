#!/usr/bin/env bash
# Builds the Release flavour and runs the main job on its built-in default.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${MPR_BUILD_ROOT:-$src/build}
"$src/scripts/build.sh" "$out/release" -DCMAKE_BUILD_TYPE=Release
"$out/release/examples/reslice_example" section.pgm
