#!/usr/bin/env bash
# Builds the Release flavour and runs the main job on its built-in default:
# mpr-reslice on its head phantom, writing section.png and overview.png here.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${MPR_BUILD_ROOT:-$src/build}
"$src/scripts/build.sh" "$out/release" -DCMAKE_BUILD_TYPE=Release
"$out/release/tools/mpr-reslice/mpr-reslice" --overview overview.png
