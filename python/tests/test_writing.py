"""Results written as NIfTI and derived DICOM, read back with nibabel and pydicom."""

import os

import nibabel as nib
import numpy as np
import pytest

import mpr
from mpr import _build

pydicom = pytest.importorskip("pydicom") if _build.HAVE_DICOM else None

LPS_TO_RAS = np.diag([-1.0, -1.0, 1.0, 1.0])


@pytest.fixture(scope="module")
def oblique():
    """An evenly spaced int16 series turned about two axes, with a rescale
    and a window, so that every term of the placement shows."""
    a, b = np.radians(25.0), np.radians(-40.0)
    turn = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]]) @ np.array(
        [[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]]
    )
    rng = np.random.default_rng(5)
    volume = rng.integers(-1000, 2000, size=(12, 30, 40)).astype(np.int16)
    spacing = 1.7
    return mpr.Series(
        volume=volume,
        pixel_spacing=(0.8, 0.6),
        slice_spacing=spacing,
        slice_positions=-7.0 + spacing * np.arange(12),
        origin=(-31.0, 12.5, 40.25),
        orientation=tuple(turn[:, 0]) + tuple(turn[:, 1]),
        slope=2.0,
        intercept=-1024.0,
        common_rescale=True,
        window=(40.0, 400.0),
        inverted=False,
        series_uid="",
        warnings=[],
        note="",
        skipped=0,
        folder="made in the test",
    )


def cut(series, path, **keywords):
    geometry = dict(pixel_spacing=series.pixel_spacing, slice_positions=series.slice_positions)
    if "every" in keywords:
        return mpr.cross_sections(series.volume, path, keywords.pop("every"), keywords.pop("width"), **geometry, **keywords)
    return mpr.section(series.volume, path, **geometry, **keywords)


def patient(series, x, y, z):
    """LPS mm of slice pixel (x, y) at z mm along the normal, by the series' affine."""
    index = (np.asarray(z) - series.slice_positions[0]) / series.slice_spacing
    x, y, index = np.broadcast_arrays(x, y, index)
    return (series.affine @ np.stack([x, y, index, np.ones_like(x)]).reshape(4, -1))[:3].T.reshape(x.shape + (3,))


def columns_of(result):
    """Every image's column pixels (images, columns) and the rows' z."""
    if hasattr(result, "images"):
        return result.column_x, result.column_y
    return result.x[None], result.y[None]


FLAT = {
    "section of a straight path": dict(path=[[3.5, 4.0], [35.0, 26.0]], rows="last", pitch=1.3),
    "cuts across a straight path": dict(path=[[3.0, 15.0], [36.0, 15.0]], every=4.0, width=10.0),
}


@pytest.mark.parametrize("case", FLAT.values(), ids=FLAT.keys())
def test_a_flat_result_is_written_as_nifti_with_its_own_positions_as_affine(oblique, tmp_path, case):
    keywords = dict(case)
    result = cut(oblique, keywords.pop("path"), **keywords)
    warning = result.to_nifti(tmp_path / "cut.nii.gz", source=oblique)
    assert warning == ""
    image = nib.load(tmp_path / "cut.nii.gz")
    pixels = np.asarray(result.images if hasattr(result, "images") else result.image[None])
    # nibabel indexes (column, row, image); the rescale goes with the values.
    assert np.array_equal(image.dataobj.get_unscaled().transpose(2, 1, 0), pixels)
    assert image.dataobj.slope == oblique.slope and image.dataobj.inter == oblique.intercept
    xs, ys = columns_of(result)
    k, row, column = np.meshgrid(np.arange(xs.shape[0]), np.arange(result.z.size), np.arange(xs.shape[1]), indexing="ij")
    want = patient(oblique, xs[k, column], ys[k, column], result.z[row])
    voxels = np.stack([column, row, k, np.ones_like(k)]).reshape(4, -1)
    got = (LPS_TO_RAS @ image.affine @ voxels)[:3].T.reshape(want.shape)
    assert np.abs(got - want).max() < 1e-4


def test_a_curved_section_is_written_as_its_pixels_and_says_it_has_no_affine(oblique, tmp_path):
    result = cut(oblique, [[3, 4], [20, 25], [36, 6]], smooth=True)
    warning = result.to_nifti(tmp_path / "curved.nii", source=oblique)
    assert "no affine" in warning
    image = nib.load(tmp_path / "curved.nii")
    assert np.array_equal(image.dataobj.get_unscaled()[:, :, 0].T, result.image)
    assert image.header["sform_code"] == 0 and image.header["qform_code"] == 0
    assert image.header.get_zooms()[:2] == pytest.approx((result.arc[1] - result.arc[0], abs(result.z[1] - result.z[0])))


def test_without_a_source_the_volumes_own_mm_frame_places_it(oblique, tmp_path):
    result = mpr.section(oblique.volume, [[2, 3], [30, 20]], pixel_spacing=(0.8, 0.6), slice_spacing=1.7)
    result.to_nifti(tmp_path / "own.nii")
    affine = LPS_TO_RAS @ nib.load(tmp_path / "own.nii").affine
    assert affine[:3, 3] == pytest.approx([result.x[0] * 0.6, result.y[0] * 0.8, 0.0])
    assert affine[:3, 1] == pytest.approx([0.0, 0.0, abs(result.z[1] - result.z[0])])


WRONG = [
    (lambda s, p: cut(s, [[1, 1], [9, 9]], output=np.float32).to_nifti(p / "f.nii", source=s), TypeError, "int16, uint16"),
    (lambda s, p: cut(s, [[1, 1], [9, 9]]).to_nifti(p / "f.nii", source="series"), TypeError, "source must be"),
    (lambda s, p: mpr.section(s.volume, [[1, 1], [9, 9]]).to_nifti(p / "f.nii", source=s), ValueError, "pixel_spacing"),
    (lambda s, p: cut(s, [[1, 1], [9, 9]]).to_nifti(p / "f.txt", source=s), ValueError, "f.txt"),
]


@pytest.mark.parametrize("call,exception,words", WRONG)
def test_what_cannot_be_written_is_refused_and_nothing_is_left(oblique, tmp_path, call, exception, words):
    with pytest.raises(exception) as info:
        call(oblique, tmp_path)
    assert words in str(info.value)
    assert os.listdir(tmp_path) == []


@pytest.mark.skipif(not _build.HAVE_DICOM, reason="built without GDCM")
@pytest.mark.parametrize("case", FLAT.values(), ids=FLAT.keys())
def test_derived_dicom_files_with_its_source_and_places_each_image(write_series, tmp_path, case):
    source = mpr.load_dicom(write_series(tmp_path / "source"))
    keywords = dict(case)
    result = cut(source, [[x * 0.5, y * 0.5] for x, y in keywords.pop("path")], slab=1.2, slab_mode="mean", **keywords)
    result.to_dicom(tmp_path / "derived", source=source, description="Cut in a test")
    files = sorted(os.listdir(tmp_path / "derived"))
    xs, ys = columns_of(result)
    assert len(files) == xs.shape[0]
    given = source.dicom_source
    for k, name in enumerate(files):
        d = pydicom.dcmread(tmp_path / "derived" / name)
        assert np.array(d.ImagePositionPatient, float) == pytest.approx(patient(source, xs[k, 0], ys[k, 0], result.z[0]), abs=1e-4)
        assert d.StudyInstanceUID == given.attributes[(0x0020, 0x000D)]
        # Every identifying attribute the source has, as it has it.
        assert {tag: str(d[tag].value) for tag in given.attributes} == given.attributes
        assert d.SeriesDescription == "Cut in a test" and "MEAN" in d.ImageType
        assert {item.ReferencedSOPInstanceUID for item in d.SourceImageSequence} == set(given.instance_uids)
        pixels = result.images[k] if hasattr(result, "images") else result.image
        assert np.array_equal(d.pixel_array, pixels)


def test_the_series_keeps_its_sources_instances(write_series, tmp_path):
    if not _build.HAVE_DICOM:
        pytest.skip("built without GDCM")
    folder = write_series(tmp_path / "source")
    source = mpr.load_dicom(folder)
    files = {pydicom.dcmread(folder / name).SOPInstanceUID: pydicom.dcmread(folder / name).ImagePositionPatient[2] for name in os.listdir(folder)}
    # In stack order, every file once.
    assert source.dicom_source.instance_uids == sorted(files, key=lambda uid: float(files[uid]))
    assert source.dicom_source.modality == "CT"


PATIENT_MM = {
    "plane": lambda s: mpr.plane(s, (-20.0, 20.0, 45.0), ((0.6, 0.8, 0.0), (0.0, 0.0, 1.0)), (17, 23), spacing=0.7),
    "centreline_sections": lambda s: mpr.centreline_sections(s, [(-25.0, 15.0, 42.0), (-15.0, 25.0, 48.0)], 3.0, 8.0),
}


@pytest.mark.parametrize("make", PATIENT_MM.values(), ids=PATIENT_MM.keys())
def test_results_in_patient_mm_keep_their_affines(oblique, tmp_path, make):
    result = make(oblique)
    assert result.to_nifti(tmp_path / "p.nii", source=oblique) == ""
    written = LPS_TO_RAS @ nib.load(tmp_path / "p.nii").affine
    affines = result.affines if hasattr(result, "affines") else result.affine[None]
    # Cut k's (column, row) is the file's voxel (column, row, k).
    for k, affine in enumerate(affines):
        for column, row in [(0, 0), (5, 0), (0, 7), (4, 6)]:
            want = affine @ [column, row, 0, 1]
            assert written @ [column, row, k, 1] == pytest.approx(want, abs=1e-4)
    if _build.HAVE_DICOM:
        result.to_dicom(tmp_path / "dicom", source=oblique)
        for k, name in enumerate(sorted(os.listdir(tmp_path / "dicom"))):
            d = pydicom.dcmread(tmp_path / "dicom" / name)
            assert np.array(d.ImagePositionPatient, float) == pytest.approx(affines[k][:3, 3], abs=1e-4)
            assert np.array(d.ImageOrientationPatient, float) == pytest.approx(
                np.r_[affines[k][:3, 0], affines[k][:3, 1]] / result.spacing, abs=1e-5
            )


def test_a_cpr_is_written_with_its_steps_and_no_affine(oblique, tmp_path):
    result = mpr.cpr(oblique, [(-25.0, 15.0, 42.0), (-18.0, 22.0, 44.0), (-12.0, 20.0, 50.0)], 10.0)
    assert "no affine" in result.to_nifti(tmp_path / "cpr.nii", source=oblique)
    image = nib.load(tmp_path / "cpr.nii")
    assert np.array_equal(image.dataobj.get_unscaled()[:, :, 0].T, result.image)
    assert image.header.get_zooms()[:2] == pytest.approx((result.spacing, result.step))
    if _build.HAVE_DICOM:
        result.to_dicom(tmp_path / "cpr", source=oblique)
        (name,) = os.listdir(tmp_path / "cpr")
        d = pydicom.dcmread(tmp_path / "cpr" / name)
        assert "3-D centreline" in d.ImageComments and "ImagePositionPatient" not in d
        assert np.array_equal(d.pixel_array, result.image)
