"""mpr.load_dicom: the tool's series reading and refusals, in Python."""

import os
import subprocess
import sys

import numpy as np
import pytest

import mpr
from mpr import _build

pytestmark = pytest.mark.skipif(not _build.HAVE_DICOM, reason="built without GDCM")


@pytest.mark.parametrize("isolated", [True, False])
def test_a_series_reads_back_with_its_geometry(tmp_path, write_series, isolated):
    folder = write_series(tmp_path / "series")
    (folder / "notes.txt").write_text("not an image")
    series = mpr.load_dicom(folder, isolated=isolated)
    k, y, x = np.meshgrid(np.arange(6), np.arange(16), np.arange(20), indexing="ij")
    assert series.volume.dtype == np.int16
    assert np.array_equal(series.volume, x + 2 * y + 3 * k - 50)
    assert series.pixel_spacing == pytest.approx((0.8, 0.6))
    assert series.slice_spacing == pytest.approx(2.5)
    assert np.allclose(series.slice_positions, 10 + 2.5 * np.arange(6))
    assert series.skipped == 1


def test_refusals_name_the_reason(tmp_path, write_series):
    broken = write_series(tmp_path / "gap")
    os.remove(broken / "slice003.dcm")  # one slice missing: the spacing is uneven
    (tmp_path / "empty").mkdir()
    (tmp_path / "text").mkdir()
    (tmp_path / "text" / "a.txt").write_text("hello")
    for folder, words in [
        (tmp_path / "missing", "does not exist"),
        (tmp_path / "empty", "it is empty"),
        (tmp_path / "text", "no DICOM images"),
        (broken, "spac"),
    ]:
        with pytest.raises(ValueError) as info:
            mpr.load_dicom(folder)
        assert words in str(info.value), str(info.value)


def test_a_reader_that_dies_names_the_file_it_was_reading(tmp_path, monkeypatch):
    # Stands in for GDCM ending the child on a malformed file.
    dying = tmp_path / "dying.py"
    dying.write_text(
        "import os, signal, sys\n"
        "print(os.path.join(sys.argv[3], 'slice001.dcm'), flush=True)\n"
        "os.kill(os.getpid(), signal.SIGABRT)\n"
    )
    real_run = subprocess.run

    def run_dying(args, **kwargs):
        return real_run([sys.executable, str(dying), *args[1:]], **kwargs)

    monkeypatch.setattr(mpr._dicom.subprocess, "run", run_dying)
    with pytest.raises(ValueError) as info:
        mpr.load_dicom(tmp_path)
    assert "slice001.dcm cannot be read" in str(info.value)
