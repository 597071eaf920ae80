import os
import subprocess
import sys

import pytest

# The tests import the package from the build tree (PYTHONPATH, set by CTest)
# and must never pick up an installed copy by accident.
import mpr

BUILD_PACKAGE = os.path.dirname(mpr.__file__)

# The compiled helpers and programs: named by CTest in the build tree; in an
# installed tree (<prefix>/share/libmpr/python/tests) the helpers lie beside
# the tests and the programs in <prefix>/bin.
TESTS = os.path.dirname(os.path.abspath(__file__))
PREFIX_BIN = os.path.join(TESTS, os.pardir, os.pardir, os.pardir, os.pardir, "bin")
for variable, installed in [
    ("MPR_WRITE_SERIES", os.path.join(TESTS, "helpers", "mpr_python_write_series")),
    ("MPR_LINE_MPR16_REFERENCE", os.path.join(TESTS, "helpers", "mpr_python_line_mpr16_reference")),
    ("MPR_RESLICE", os.path.join(PREFIX_BIN, "mpr-reslice")),
    ("MPR_VIEW", os.path.join(PREFIX_BIN, "mpr-view")),
]:
    if not os.environ.get(variable) and os.access(installed, os.X_OK):
        os.environ[variable] = installed


def pytest_report_header(config):
    return f"mpr from {BUILD_PACKAGE}, python {sys.executable}"


@pytest.fixture
def write_series():
    """Writes a DICOM series (signed values x + 2 y + 3 k - 50, slice k at
    z = 10 + k * spacing) with the tool tests' writer; returns the folder.
    options go to the writer as they are (--uid, --name, --scout,
    --multiframe: see write_series.cpp)."""
    program = os.environ.get("MPR_WRITE_SERIES")
    if not program:
        pytest.skip("needs the compiled series writer: MPR_WRITE_SERIES is not set and none is installed in tests/helpers")

    def write(folder, columns=20, rows=16, slices=6, spacing=2.5, pixel_spacing=(0.8, 0.6), options=()):
        folder.mkdir(parents=True, exist_ok=True)
        args = [program, folder, columns, rows, slices, spacing, *pixel_spacing, *options]
        subprocess.run([str(a) for a in args], check=True)
        return folder

    return write
