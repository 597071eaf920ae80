import os
import sys

# The tests import the package from the build tree (PYTHONPATH, set by CTest)
# and must never pick up an installed copy by accident.
import mpr

BUILD_PACKAGE = os.path.dirname(mpr.__file__)


def pytest_report_header(config):
    return f"mpr from {BUILD_PACKAGE}, python {sys.executable}"
