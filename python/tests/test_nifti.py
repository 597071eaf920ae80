"""mpr.load_nifti against nibabel's own reading of the same files.

A Series holds slice k as rows j and columns i: volume[s, j, i] is nibabel's
data[i, j, k], with k turned round when the affine's determinant is negative
(i x j then points against k, and slices run along i x j). Geometry is in
LPS: nibabel's RAS with the signs of x and y turned.
"""

import os

import numpy as np
import pytest

import mpr
from mpr import _build

nib = pytest.importorskip("nibabel")
from nibabel.testing import data_path  # noqa: E402

pytestmark = pytest.mark.skipif(not _build.HAVE_NIFTI, reason="built without libnifti2")

RAS_TO_LPS = np.array([-1.0, -1.0, 1.0])


def check_against_nibabel(series, image, volume=0):
    """Every voxel and the geometry of series as nibabel reads the same file."""
    data = np.asanyarray(image.dataobj.get_unscaled())
    if data.ndim == 4:
        data = data[..., volume]
    affine = image.affine
    expected = data.transpose(2, 1, 0)
    ks = np.arange(data.shape[2])
    if np.linalg.det(affine[:3, :3]) < 0:
        expected, ks = expected[::-1], ks[::-1]
    assert series.volume.dtype == expected.dtype.newbyteorder("=")
    assert np.array_equal(series.volume, expected)

    column_step, row_step = np.linalg.norm(affine[:3, 0]), np.linalg.norm(affine[:3, 1])
    assert series.pixel_spacing == pytest.approx((row_step, column_step))
    along_row = RAS_TO_LPS * affine[:3, 0] / column_step
    down_column = RAS_TO_LPS * affine[:3, 1] / row_step
    assert np.allclose(series.orientation, np.concatenate([along_row, down_column]), atol=1e-6)
    corners = RAS_TO_LPS * (affine[:3, :3] @ np.stack([0 * ks, 0 * ks, ks]) + affine[:3, 3:]).T
    assert np.allclose(series.origin, corners[0], atol=1e-4)
    normal = np.cross(along_row, down_column)
    assert np.allclose(series.slice_positions, corners @ normal, atol=1e-4)
    assert series.slice_spacing == pytest.approx(abs(normal @ (RAS_TO_LPS * affine[:3, 2])), rel=1e-6)
    assert series.slope == pytest.approx(1.0 if np.isnan(image.dataobj.slope) else image.dataobj.slope)
    assert series.intercept == pytest.approx(0.0 if np.isnan(image.dataobj.inter) else image.dataobj.inter)


@pytest.mark.parametrize(
    "name, volume, note",
    [
        ("anatomical.nii", 0, ""),
        ("example4d.nii.gz", 0, "volume 0 of 2 (0 to 1, volume=)"),
        ("example4d.nii.gz", 1, "volume 1 of 2 (0 to 1, volume=)"),
    ],
)
def test_bundled_files_read_as_nibabel_reads_them(name, volume, note):
    path = os.path.join(data_path, name)
    series = mpr.load_nifti(path, volume=volume)
    check_against_nibabel(series, nib.load(path), volume)
    assert series.note == note
    assert series.folder == path and series.series_uid == ""


@pytest.mark.parametrize("suffix", [".nii", ".nii.gz"])
def test_an_oblique_affine_places_the_slices(tmp_path, suffix):
    # Turned about an oblique axis, with three different voxel sizes and a
    # positive determinant (k kept in file order).
    axis = np.array([1.0, 2.0, 2.0]) / 3.0
    angle = 0.4
    cross = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    turn = np.eye(3) + np.sin(angle) * cross + (1 - np.cos(angle)) * cross @ cross
    affine = np.eye(4)
    affine[:3, :3] = turn @ np.diag([0.7, 0.9, 1.6])
    affine[:3, 3] = [-30.0, 12.5, 44.0]
    i, j, k = np.meshgrid(np.arange(12), np.arange(9), np.arange(5), indexing="ij")
    data = (i + 20 * j - 300 * k).astype(np.int16)
    path = tmp_path / ("oblique" + suffix)
    nib.save(nib.Nifti1Image(data, affine), path)
    image = nib.load(path)
    series = mpr.load_nifti(path)
    check_against_nibabel(series, image)
    assert np.array_equal(series.volume[2], data[:, :, 2].T)  # not turned: the determinant is positive


def test_fractional_floats_are_quantised_with_a_warning(tmp_path):
    data = np.linspace(-1.0, 2.0, 4 * 3 * 3, dtype=np.float32).reshape(4, 3, 3)
    path = tmp_path / "floats.nii"
    nib.save(nib.Nifti1Image(data, np.diag([1.0, 1.0, 2.0, 1.0])), path)
    series = mpr.load_nifti(path)
    values = series.volume * series.slope + series.intercept
    assert np.allclose(values, data.transpose(2, 1, 0), atol=abs(series.slope))
    assert any("step" in line for line in series.warnings), series.warnings


def test_refusals_name_the_reason(tmp_path):
    (tmp_path / "text.nii").write_text("not a NIfTI file")
    nib.save(nib.Nifti1Image(np.zeros((4, 4, 1), np.int16), np.eye(4)), tmp_path / "flat.nii")
    nib.save(nib.Nifti1Image(np.zeros((4, 4, 3), np.complex64), np.eye(4)), tmp_path / "complex.nii")
    sheared = np.eye(4)
    sheared[0, 1] = 0.5
    nib.save(nib.Nifti1Image(np.zeros((4, 4, 3), np.int16), sheared), tmp_path / "sheared.nii")
    four_d = os.path.join(data_path, "example4d.nii.gz")
    for path, volume, words in [
        (tmp_path / "missing.nii", 0, "missing.nii does not exist"),
        (tmp_path / "text.nii", 0, "text.nii cannot be read as a NIfTI file"),
        (four_d, 2, "holds 2 volumes (0 to 1); there is no volume 2"),
        (four_d, -1, "there is no volume -1"),
        (tmp_path / "flat.nii", 0, "only one image (flat.nii slice 0)"),
        (tmp_path / "complex.nii", 0, "(COMPLEX64); only greyscale numbers are read"),
        (tmp_path / "sheared.nii", 0, "sheared.nii has a sheared affine"),
    ]:
        with pytest.raises(ValueError) as info:
            mpr.load_nifti(path, volume=volume)
        assert words in str(info.value), str(info.value)
    with pytest.raises(TypeError):
        mpr.load_nifti(four_d, volume=1.0)
