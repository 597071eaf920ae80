#!/usr/bin/env bash
# Cross-builds libmpr as 32-bit Windows DLLs with mingw-w64 and runs the whole
# test suite under Wine.
#
# Debian packages it needs:
#   dpkg --add-architecture i386 && apt-get update
#   apt-get install -y cmake g++-mingw-w64-i686 googletest wine wine32:i386
#
# Environment: MPR_WINDOWS_BUILD_DIR (default build-windows), MPR_BUILD_TYPE
# (default Release), MPR_JOBS (default: all cores). Wine runs in a prefix of
# its own inside the build folder, so the user's ~/.wine is left alone.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MPR_WINDOWS_BUILD_DIR:-$root/build-windows}
build_type=${MPR_BUILD_TYPE:-Release}
jobs=${MPR_JOBS:-$(nproc)}

for tool in i686-w64-mingw32-g++ wine wineboot wineserver cmake ctest; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "test-windows.sh: $tool not found (see the package list at the top of this script)" >&2
    exit 2
  fi
done

mkdir -p "$build"
export WINEPREFIX=$build/wineprefix
export WINEARCH=win32
export WINEDEBUG=-all
# No offer to install Mono or Gecko into a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

# One persistent wine server for the whole run: each test process then starts
# in a fraction of a second. Wine's helper processes get no file descriptors
# of ours, so that CTest and the caller are not left waiting on a pipe.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
start=$(date +%s)
mkdir -p "$WINEPREFIX"
wineserver --persistent </dev/null >/dev/null 2>&1
wineboot --init </dev/null >/dev/null 2>&1
echo "test-windows.sh: wine prefix ready in $(($(date +%s) - start)) s"

# The command-line tools read DICOM with the host's GDCM and are not part of
# the Windows build.
cmake -S "$root" -B "$build" --toolchain "$root/cmake/toolchain-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE="$build_type" -DMPR_WERROR=ON -DMPR_BUILD_TOOLS=OFF
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300 </dev/null
echo "test-windows.sh: Windows build and tests took $(($(date +%s) - start)) s"
