#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tools and the tests use.
# Run it as root, or as a user who may use sudo: it asks sudo for root
# itself. With --with-vtk it also installs VTK, which the speed benchmark
# compares with (scripts/bench.sh); it is large and no test needs it.
set -euo pipefail

with_vtk=0
for arg in "$@"; do
  case "$arg" in
    --with-vtk) with_vtk=1 ;;
    *)
      echo "install-deps.sh: unknown option $arg (known: --with-vtk)" >&2
      exit 2
      ;;
  esac
done

packages=(
  build-essential cmake pkg-config git
  libgtest-dev googletest
  libgdcm-dev libgdcm-tools libpng-dev
  # dciodvfy, which the tool tests run on every DICOM file they make
  dicom3tools
  g++-mingw-w64-i686
  # scripts/fuzz.sh (clang with libFuzzer and the sanitizer runtimes) and
  # scripts/valgrind.sh
  clang libclang-rt-14-dev valgrind
  # scripts/lint.sh, the first step of scripts/test.sh
  clang-format clang-tidy cppcheck
  # the speed benchmark (bench/), which the Release test build compiles
  libbenchmark-dev
  # series reading and writing: NIfTI next to DICOM
  libnifti2-dev
  # the command lines of mpr-reslice and mpr-view
  libcli11-dev
  # the Python module, its tests and examples (Debian's own python3)
  pybind11-dev python3-dev python3-numpy python3-pytest python3-scipy python3-nibabel
  python3-dask python3-distributed python3-matplotlib
  # the viewer's server and its browser test
  libcpp-httplib-dev nlohmann-json3-dev chromium chromium-driver python3-selenium
  # reading from a PACS: a real DICOMweb server for the tests, and a DICOM
  # validator for derived images
  orthanc orthanc-dicomweb dicom3tools
  # the packages: dpkg-shlibdeps for the .deb, unzip to check the Windows zip
  dpkg-dev file unzip
)
# Wine runs the 32-bit Windows build's tests; it is installed with its
# recommended packages, as it was tested.
wine_packages=(wine wine32:i386)

if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: run it as root (no sudo on this machine)" >&2
    exit 2
  fi
  exec sudo bash "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
apt-get install -y -q "${wine_packages[@]}"
if [ "$with_vtk" -eq 1 ]; then
  apt-get install -y -q libvtk9-dev
fi
