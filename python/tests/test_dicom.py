"""mpr.load_dicom and mpr.list_series: the tool's series reading, choice and refusals, in Python."""

import os
import subprocess

import numpy as np
import pytest

import mpr
from mpr import _build

pytestmark = pytest.mark.skipif(not _build.HAVE_DICOM, reason="built without GDCM")

WRITER_UID = "1.2.826.0.1.3680043.9.7777.1"  # write_series' default
OTHER_UID = "1.2.826.0.1.3680043.9.7777.2"
ENHANCED_UID = "1.2.826.0.1.3680043.9.7777.3"


def ramp(slices, offset=0):
    """The writer's stored values: x + 2 y + 3 k - 50 on 20 x 16 slices."""
    k, y, x = np.meshgrid(np.arange(slices), np.arange(16), np.arange(20), indexing="ij")
    return x + 2 * y + 3 * k - 50 + offset


def write_broken(folder):
    """A file that says it is DICOM and is not: GDCM cannot read it."""
    (folder / "broken.dcm").write_bytes(b"\0" * 128 + b"DICM" + b"\xff" * 64)


@pytest.fixture
def two_series(tmp_path, write_series):
    """The writer's 6 slices with a coronal scout among them, 3 slices of
    another series, and a file GDCM cannot read."""
    folder = write_series(tmp_path / "two", options=["--scout"])
    write_series(folder, slices=3, options=["--uid", OTHER_UID, "--name", "other"])
    write_broken(folder)
    return folder


@pytest.fixture
def with_enhanced(two_series, write_series):
    """two_series and an enhanced multi-frame file (listed first, by its
    name): 5 frames 2 mm apart, stored out of order, in 2 volumes."""
    options = ["--uid", ENHANCED_UID, "--name", "enhanced", "--multiframe", "2"]
    write_series(two_series, slices=5, spacing=2.0, options=options)
    return two_series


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
    single = write_series(tmp_path / "single", slices=2)
    os.remove(single / "slice001.dcm")
    # An empty folder and one without images: test_readers.py, for every program.
    for folder, words in [
        (tmp_path / "missing", "does not exist"),
        (single, "at least two slices"),
    ]:
        with pytest.raises(ValueError) as info:
            mpr.load_dicom(folder)
        assert words in str(info.value), str(info.value)


def test_missing_slices_are_kept_at_their_positions(tmp_path, write_series):
    folder = write_series(tmp_path / "gap", slices=7)
    os.remove(folder / "slice003.dcm")
    series = mpr.load_dicom(folder)
    kept = [0, 1, 2, 4, 5, 6]
    assert np.array_equal(series.volume, ramp(7)[kept])
    assert np.array_equal(series.slice_positions, [10 + 2.5 * k for k in kept])
    assert any("not evenly spaced" in line and "slice002.dcm" in line for line in series.warnings), series.warnings


def test_slices_rescaled_each_their_own_way_come_back_rescaled(tmp_path, write_series):
    folder = write_series(tmp_path / "varied", slices=4, options=["--varied-rescale"])
    series = mpr.load_dicom(folder)
    assert series.volume.dtype == np.float32
    k = np.arange(4)[:, None, None]
    assert np.array_equal(series.volume, (ramp(4) * (k + 1) + k - 1024).astype(np.float32))
    assert (series.slope, series.intercept, series.common_rescale) == (1.0, 0.0, False)
    assert any("float32 in rescaled units" in line for line in series.warnings), series.warnings
    # Slices that share their rescale keep their stored values.
    plain = mpr.load_dicom(write_series(tmp_path / "plain", slices=4))
    assert plain.volume.dtype == np.int16 and plain.common_rescale


@pytest.mark.parametrize("isolated", [True, False])
def test_the_largest_series_is_taken_without_its_scout(with_enhanced, isolated):
    series = mpr.load_dicom(with_enhanced, isolated=isolated)
    assert series.series_uid == WRITER_UID
    assert np.array_equal(series.volume, ramp(6))
    assert series.note == (
        f"series 3 of 3 ({WRITER_UID}, 7 images), the largest; 2 others (mpr.list_series, series=)"
    )
    assert "left out 1 slice off the stack's line (a scout or localizer?): slice-scout.dcm" in series.warnings
    assert any("broken.dcm" in line for line in series.warnings), series.warnings
    # The multi-frame file is of another series: nothing is said of its volumes.
    assert not any("enhanced.dcm" in line for line in series.warnings), series.warnings


@pytest.mark.parametrize(
    "selection, slices, spacing, offset, warning",
    [
        (dict(series=2), 3, 2.5, 0, None),
        (dict(series=OTHER_UID), 3, 2.5, 0, None),
        # The enhanced file's frames, sorted along the normal.
        (dict(series=1), 5, 2.0, 0, "enhanced.dcm holds 2 volumes; volume 0 is read (volume= for another)"),
        (dict(series=ENHANCED_UID, volume=1), 5, 2.0, 1000, "enhanced.dcm holds 2 volumes; volume 1 is read"),
    ],
    ids=["number", "uid", "multiframe", "multiframe-volume"],
)
def test_a_series_is_picked_by_number_or_uid(with_enhanced, selection, slices, spacing, offset, warning):
    series = mpr.load_dicom(with_enhanced, isolated=False, **selection)
    assert np.array_equal(series.volume, ramp(slices, offset))
    assert series.slice_spacing == pytest.approx(spacing)
    assert np.allclose(series.slice_positions, 10 + spacing * np.arange(slices))
    assert series.pixel_spacing == pytest.approx((0.8, 0.6))
    assert series.note.startswith(f"series {2 if slices == 3 else 1} of 3 (")
    if warning:
        assert any(warning in line for line in series.warnings), series.warnings


@pytest.mark.parametrize(
    "selection, error, words",
    [
        (dict(series=4), ValueError, "there is no series 4: the folder holds 3 (1 to 3)"),
        (dict(series=0), ValueError, "there is no series 0"),
        (dict(series="9.9"), ValueError, "no series has the UID 9.9 (the folder holds 3; mpr.list_series shows"),
        (dict(series=1, volume=2), ValueError, "enhanced.dcm holds 2 volumes (0 to 1); there is no volume 2"),
        (dict(series=1.0), TypeError, "series must be None, a series number"),
        (dict(series=True), TypeError, "series must be None, a series number"),
        (dict(volume="1"), TypeError, ""),
    ],
)
def test_a_selection_that_names_nothing_is_refused(with_enhanced, selection, error, words):
    with pytest.raises(error) as info:
        mpr.load_dicom(with_enhanced, **selection)
    assert words in str(info.value)


def test_list_series_gives_the_tools_lines(two_series):
    with pytest.warns(UserWarning, match="broken.dcm"):
        lines = mpr.list_series(two_series)
    # The writer gives every file a study of its own: a study line before each series.
    assert [line.startswith("study ") for line in lines] == [True, False, True, False]
    assert lines[1::2] == [
        f'  1  {OTHER_UID}  CT  #-  ""  3 images  20x16  pixels 0.6 x 0.8 mm, slices 2.5 mm apart  folder .',
        f'  2  {WRITER_UID}  CT  #-  ""  7 images (1 off the stack)  20x16  pixels 0.6 x 0.8 mm, '
        "slices 2.5 mm apart  folder .",
    ]
    tool = os.environ.get("MPR_RESLICE")
    if tool:
        listed = subprocess.run(
            [tool, str(two_series), "--list"], stdout=subprocess.PIPE, text=True, check=True
        )
        assert listed.stdout.splitlines() == lines


def test_list_series_reads_multiframe_files_frame_by_frame(with_enhanced):
    with pytest.warns(UserWarning, match="enhanced.dcm holds 2 volumes; volume 0 is read"):
        lines = mpr.list_series(with_enhanced, isolated=False)
    assert lines[1] == f'  1  {ENHANCED_UID}  CT  #-  ""  5 images  20x16  pixels 0.6 x 0.8 mm, slices 2 mm apart  folder .'
    assert len([line for line in lines if not line.startswith("study ")]) == 3


def test_recursive_reads_the_folders_below(tmp_path, write_series):
    write_series(tmp_path / "patient" / "study" / "series")
    with pytest.raises(ValueError, match="(?i)no DICOM images in the folder .*patient"):
        mpr.load_dicom(tmp_path / "patient", isolated=False)
    series = mpr.load_dicom(tmp_path / "patient", recursive=True)
    assert np.array_equal(series.volume, ramp(6))
