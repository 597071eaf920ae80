#!/usr/bin/env bash
# Configures and builds one flavour: scripts/build.sh DIR [cmake options...]
set -euo pipefail
dir=$1
shift
src=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$src" -B "$dir" "$@"
cmake --build "$dir" --parallel "$jobs"
