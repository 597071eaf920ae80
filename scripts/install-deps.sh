#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tools and the tests use.
# Run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev
  # scripts/fuzz.sh (clang with libFuzzer and the sanitizer runtimes) and
  # scripts/valgrind.sh
  clang libclang-rt-14-dev valgrind
)

if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
