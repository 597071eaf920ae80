import os
import subprocess
import sys

import pytest

# The tests import the package from the build tree (PYTHONPATH, set by CTest)
# and must never pick up an installed copy by accident.
import mpr

BUILD_PACKAGE = os.path.dirname(mpr.__file__)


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
        pytest.skip("MPR_WRITE_SERIES is not set (ctest sets it where GDCM is found)")

    def write(folder, columns=20, rows=16, slices=6, spacing=2.5, pixel_spacing=(0.8, 0.6), options=()):
        folder.mkdir(parents=True, exist_ok=True)
        args = [program, folder, columns, rows, slices, spacing, *pixel_spacing, *options]
        subprocess.run([str(a) for a in args], check=True)
        return folder

    return write
