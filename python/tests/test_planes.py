"""mpr.plane, mpr.cpr, mpr.centreline_sections, mpr.orthogonal_views and Series.affine, in patient mm."""

import dataclasses
import os
import signal
import threading
import time

import nibabel as nib
import numpy as np
import pytest
from scipy import ndimage

import mpr
from mpr import _build


def turned(degrees_z, degrees_x):
    """Row and column directions of a stack tilted about z, then about x."""
    a, b = np.radians(degrees_z), np.radians(degrees_x)
    rz = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
    r = rx @ rz
    return r[:, 0], r[:, 1]


def series_of(volume, pixel_spacing, positions, origin, orientation):
    """A Series built by hand, as a loader would fill it."""
    row, column = orientation
    return mpr.Series(
        volume=volume,
        pixel_spacing=tuple(pixel_spacing),
        slice_spacing=float(np.mean(np.diff(positions))),
        slice_positions=np.asarray(positions, np.float64),
        origin=tuple(origin),
        orientation=tuple(row) + tuple(column),
        slope=1.0,
        intercept=0.0,
        common_rescale=True,
        window=None,
        inverted=False,
        series_uid="",
        warnings=[],
        note="",
        skipped=0,
        folder="made here",
    )


ROW, COLUMN = turned(25.0, -15.0)
NORMAL = np.cross(ROW, COLUMN)
ORIGIN = np.array([-12.5, 30.25, 104.0])


@pytest.fixture(scope="module")
def tilted():
    """A random int16 Series, tilted about two axes, with square pixels and
    absolute, uneven slice positions."""
    rng = np.random.default_rng(25)
    volume = rng.integers(-1000, 3000, size=(7, 24, 30), dtype=np.int16)
    positions = 40.0 + np.array([0.0, 1.5, 3.0, 5.0, 6.0, 8.5, 9.0])
    return series_of(volume, (0.7, 0.7), positions, ORIGIN, (ROW, COLUMN))


def voxel_position(series, k, row, column):
    """Where StackView places voxel [k, row, column] (patient mm)."""
    positions = series.slice_positions
    return (
        np.asarray(series.origin)
        + column * series.pixel_spacing[1] * ROW
        + row * series.pixel_spacing[0] * COLUMN
        + (positions[k] - positions[0]) * NORMAL
    )


@pytest.mark.parametrize("sampling", ["nearest", "linear", "cubic"])
@pytest.mark.parametrize("k", [0, 3, 6])
def test_a_plane_through_a_slice_is_that_slice_and_swapped_axes_its_transpose(tilted, sampling, k):
    rows, columns = tilted.volume.shape[1:]
    center = voxel_position(tilted, k, (rows - 1) / 2, (columns - 1) / 2)
    same = mpr.plane(tilted, center, (ROW, COLUMN), (rows, columns), spacing=0.7, sampling=sampling)
    assert same.image.dtype == np.int16
    np.testing.assert_array_equal(same.image, tilted.volume[k])
    swapped = mpr.plane(tilted, center, (COLUMN, ROW), (columns, rows), spacing=0.7, sampling=sampling)
    np.testing.assert_array_equal(swapped.image, tilted.volume[k].T)
    # The affine maps pixel (column, row) to the voxel it came from.
    assert np.allclose(same.affine @ [5, 7, 0, 1], np.append(voxel_position(tilted, k, 7, 5), 1), atol=1e-9)


COEFFICIENTS = np.array([0.75, -0.5, 1.25])


def linear_field(series):
    """float32 voxels a·x + b·y + c·z at their patient positions, with small
    values so that float32 holds them to 1e-6."""
    k, r, c = np.indices(series.volume.shape)
    positions = series.slice_positions
    p = (
        np.asarray(series.origin)[:, None, None, None]
        + (c * series.pixel_spacing[1])[None] * ROW[:, None, None, None]
        + (r * series.pixel_spacing[0])[None] * COLUMN[:, None, None, None]
        + (positions[k] - positions[0])[None] * NORMAL[:, None, None, None]
    )
    values = np.tensordot(COEFFICIENTS, p - np.asarray(series.origin)[:, None, None, None], axes=1)
    return dataclasses.replace(series, volume=values.astype(np.float32))


def field_at(series, points):
    return (points - np.asarray(series.origin)) @ COEFFICIENTS


def middle_of(series):
    shape = series.volume.shape
    return voxel_position(series, 3, (shape[1] - 1) / 2, (shape[2] - 1) / 2)


def pixel_positions(affine, rows, columns):
    r, c = np.mgrid[0:rows, 0:columns]
    homogeneous = np.stack([c, r, np.zeros_like(c), np.ones_like(c)], axis=-1).astype(np.float64)
    return (homogeneous @ affine.T)[..., :3]


def test_linear_sampling_reproduces_a_linear_field_on_an_oblique_plane(tilted):
    field = linear_field(tilted)
    u, v = turned(40.0, 70.0)
    p = mpr.plane(field, middle_of(field), (u, v), (9, 11), spacing=0.45)
    want = field_at(field, pixel_positions(p.affine, 9, 11))
    np.testing.assert_allclose(p.image, want, atol=1e-5)


def test_a_straightened_reformat_reproduces_a_linear_field(tilted):
    field = linear_field(tilted)
    middle = middle_of(field)
    # A bent line inside the stack: across it, along its normal and back.
    line = middle + np.array([[-4.0, -1.0, 0.0], [0.0, 1.0, 0.5], [4.0, 0.0, -0.5]]) @ np.array([ROW, COLUMN, NORMAL])
    c = mpr.cpr(field, line, 2.0, step=0.5, spacing=0.25, angle=30.0)
    offsets = (np.arange(c.image.shape[1]) - (c.image.shape[1] - 1) / 2) * c.spacing
    points = c.points[:, None, :] + offsets[None, :, None] * c.frames[:, None, 0, :]
    np.testing.assert_allclose(c.image, field_at(field, points), atol=1e-5)
    assert c.frames.shape == (c.image.shape[0], 2, 3)
    assert np.allclose(np.einsum("ij,ij->i", c.frames[:, 0], c.tangents), 0, atol=1e-9)
    assert np.allclose(np.diff(c.arc), 0.5)


def test_centreline_cuts_lie_where_their_affines_say(tilted):
    field = linear_field(tilted)
    middle = middle_of(field)
    line = [middle - 3 * NORMAL - ROW, middle + 3 * NORMAL + ROW]
    cuts = mpr.centreline_sections(field, line, 1.0, 3.0, spacing=0.5, smooth=False)
    assert cuts.images.shape[1:] == (7, 7)
    for k in range(cuts.images.shape[0]):
        want = field_at(field, pixel_positions(cuts.affines[k], 7, 7))
        np.testing.assert_allclose(cuts.images[k], want, atol=1e-5)
        # Each cut is perpendicular to the centreline: its normal is the tangent.
        assert np.dot(cuts.affines[k, :3, 2], cuts.tangents[k]) == pytest.approx(1.0, abs=1e-9)


def test_a_planes_affine_gives_where_scipy_samples_the_same_values():
    rng = np.random.default_rng(7)
    volume = rng.random((12, 20, 26), dtype=np.float32) * 100
    row, column = turned(-30.0, 20.0)
    normal = np.cross(row, column)
    origin = np.array([5.0, -7.5, 12.0])
    pixel, gap = (0.8, 0.6), 1.7
    u, v = turned(10.0, 55.0)
    center = origin + 7 * row + 5 * column + 9 * normal
    p = mpr.plane(
        volume,
        center,
        (u, v),
        (31, 37),
        spacing=0.4,
        pixel_spacing=pixel,
        slice_spacing=gap,
        origin=origin,
        orientation=np.concatenate([row, column]),  # the flat form Series.orientation holds
    )
    # From patient mm back to voxel indices, for scipy.
    d = pixel_positions(p.affine, 31, 37) - origin
    index = [d @ normal / gap, d @ column / pixel[0], d @ row / pixel[1]]
    want = ndimage.map_coordinates(volume.astype(np.float64), index, order=1, mode="constant", cval=0.0)
    assert 0 < np.count_nonzero(p.image == 0) < p.image.size  # the plane leaves the stack
    np.testing.assert_allclose(p.image, want, atol=1e-4)


def test_workers_draw_the_same_plane(tilted):
    args = (tilted, middle_of(tilted), turned(40.0, 70.0), (40, 50))
    alone = mpr.plane(*args, spacing=0.3)
    shared = mpr.plane(*args, spacing=0.3, workers=mpr.Workers(3))
    started = mpr.plane(*args, spacing=0.3, threads=4)
    np.testing.assert_array_equal(alone.image, shared.image)
    np.testing.assert_array_equal(alone.image, started.image)


def test_series_affine_speaks_nibabels_conventions(tilted, tmp_path):
    phantom = mpr.head_phantom(size=32, slices=5)
    # The phantom lies in the patient's axes: the voxel axes run to the
    # left, the back and the head, which nibabel calls L, P, S.
    assert nib.aff2axcodes(phantom.affine_ras) == ("L", "P", "S")
    even = dataclasses.replace(tilted, slice_positions=40.0 + 1.25 * np.arange(7))
    np.testing.assert_array_equal(even.affine_ras, np.diag([-1.0, -1.0, 1.0, 1.0]) @ even.affine)
    k, r, c = 4, 9, 13
    assert np.allclose(even.affine @ [c, r, k, 1], np.append(voxel_position(even, k, r, c), 1), atol=1e-9)
    assert tilted.affine is None and tilted.affine_ras is None  # uneven: slice_positions hold the truth
    if not _build.HAVE_NIFTI:
        pytest.skip("built without NIfTI reading")
    # Written by nibabel, read back by mpr: the same voxels in the same place.
    path = tmp_path / "even.nii"
    nib.save(nib.Nifti1Image(even.volume.transpose(2, 1, 0), even.affine_ras), path)
    back = mpr.load_nifti(path)
    np.testing.assert_array_equal(back.volume, even.volume)
    np.testing.assert_allclose(back.affine, even.affine, atol=1e-4)


def test_orthogonal_views_cross_at_the_point_and_turn_together(tilted):
    point = (1.0, -2.0, 3.0)
    straight = mpr.orthogonal_views(point)
    assert np.allclose(straight.axial.normal, [0, 0, 1]) and np.allclose(straight.coronal.v, [0, 0, -1])
    rotation = np.array([[0.0, -1.0, 0.0], [1.0, 0.0, 0.0], [0.0, 0.0, 1.0]]) @ np.array(
        [[1.0, 0.0, 0.0], [0.0, np.cos(0.4), -np.sin(0.4)], [0.0, np.sin(0.4), np.cos(0.4)]]
    )
    views = mpr.orthogonal_views(point, rotation=rotation.tolist())
    for view, unturned in zip(views, straight):
        assert np.allclose(view.u, rotation @ unturned.u) and np.allclose(view.v, rotation @ unturned.v)
        for other in views:
            if other is not view:
                line = view.lines[other.name]
                assert np.allclose(line.point, point)
                assert abs(line.direction @ view.normal) < 1e-12 and abs(line.direction @ other.normal) < 1e-12
                assert np.allclose(line.along, [line.direction @ view.u, line.direction @ view.v])
    # A view's axes are a plane's: the turned axial plane through the stack.
    p = mpr.plane(tilted, middle_of(tilted), views.axial.axes, (5, 5))
    assert np.allclose(p.normal, views.axial.normal)


def ramp(dtype):
    """A small stack whose values every listed type holds exactly."""
    values = np.arange(4 * 9 * 11).reshape(4, 9, 11) % 97 - (48 if np.dtype(dtype).kind in "if" else 0)
    return values.astype(dtype)


CALLS = {
    "plane": lambda v: mpr.plane(v, (5.0, 4.0, 1.5), ((1, 0, 0), (0, 0.6, 0.8)), (6, 7), spacing=0.9).image,
    "cpr": lambda v: mpr.cpr(v, [[1, 1, 0.5], [5, 4, 1.5], [9, 7, 2.5]], 3.0).image,
    "centreline_sections": lambda v: mpr.centreline_sections(v, [[2, 2, 0], [6, 5, 3]], 1.0, 3.0).images,
    "section": lambda v: mpr.section(v, [[1, 1], [9, 7]]).image,
    "cross_sections": lambda v: mpr.cross_sections(v, [[1, 1], [9, 7]], 2.0, 4.0).images,
}


@pytest.mark.parametrize("call", list(CALLS))
@pytest.mark.parametrize(
    "given,read_as",
    [
        (np.uint8, np.uint8),
        (np.int16, np.int16),
        (np.uint16, np.uint16),
        (np.float32, np.float32),
        (np.float64, np.float32),
        (np.int32, np.float32),
        (np.int8, np.int16),
        (">i2", np.int16),
        (">u2", np.uint16),
        (">f4", np.float32),
        (">f8", np.float32),
        (">i4", np.float32),
    ],
)
def test_volumes_of_other_types_are_converted_once_to_what_the_kernels_read(call, given, read_as):
    got = CALLS[call](ramp(given))
    want = CALLS[call](ramp(read_as))
    assert got.dtype == np.dtype(read_as)
    np.testing.assert_array_equal(got, want)


def small():
    return np.zeros((4, 10, 10), np.int16)


def plane_with(volume=None, **changes):
    """A call of plane on a small stack with the given arguments changed."""
    args = {"center": (4.5, 4.5, 1.5), "axes": ((1, 0, 0), (0, 1, 0)), "shape": (5, 5)}
    args.update(changes)
    volume = small() if volume is None else volume
    return lambda: mpr.plane(volume, args.pop("center"), args.pop("axes"), args.pop("shape"), **args)


LINE3 = [[1.0, 1.0, 0.0], [8.0, 8.0, 3.0]]

REFUSALS = [
    (plane_with(small().astype(np.int64)), TypeError, "float64, int32, int8 or big-endian (converted once)"),
    (plane_with(small()[0]), TypeError, "volume must be a 3-D array"),
    (plane_with(center=(1, 2)), TypeError, "center must be three numbers"),
    (plane_with(center="abc"), TypeError, "center"),
    (plane_with(center=(0, np.nan, 0)), ValueError, "center: is not finite"),
    (plane_with(axes=((1, 0, 0),)), TypeError, "axes must be a pair (u, v)"),
    (plane_with(axes=((1, 0, 0), (1, 0, 0))), ValueError, "axes: must be two finite, unit and perpendicular"),
    (plane_with(axes=((2, 0, 0), (0, 1, 0))), ValueError, "axes: must be two finite, unit"),
    (plane_with(shape=(0, 5)), ValueError, "shape[0] must be between 1 and"),
    (plane_with(shape=(5, 2.5)), TypeError, "shape[1] must be an integer"),
    (plane_with(shape=5), TypeError, "shape must be a pair (rows, columns)"),
    (plane_with(shape=(5000, 5000), max_pixels=10**6), ValueError, "shape: 5000 x 5000 pixels exceed"),
    (plane_with(spacing=0.0), ValueError, "spacing: must be finite and > 0"),
    (plane_with(spacing="1"), TypeError, "spacing must be a number"),
    (plane_with(sampling="bicubic"), ValueError, "sampling must be one of 'linear', 'nearest', 'cubic'"),
    (plane_with(slab_mode="sum"), ValueError, "slab_mode must be one of 'max', 'min', 'mean'"),
    (plane_with(slab=-2.0), ValueError, "slab: must be finite and >= 0"),
    (plane_with(slab=1e12), ValueError, "slab: "),
    (plane_with(fill=np.nan), ValueError, "fill: is NaN"),
    (plane_with(threads=0), ValueError, "threads must be between 1 and"),
    (plane_with(threads=True), TypeError, "threads must be an integer"),
    (plane_with(workers=3), TypeError, "workers must be an mpr.Workers or None"),
    (plane_with(max_pixels=0), ValueError, "max_pixels must be between 1 and"),
    (plane_with(max_work_bytes=0), ValueError, "max_work_bytes must be between 1 and"),
    (plane_with(max_work_bytes=100), ValueError, "more than max_work_bytes allows (100)"),
    (plane_with(shape=(2**28, 1)), ValueError, "shape[0]: needs 3919157"),
    (lambda: mpr.cpr(small(), LINE3, 4.0, step=1e-6), ValueError, "step: needs"),
    (lambda: mpr.centreline_sections(small(), LINE3, 1e-4, 4.0, max_work_bytes=2**20), ValueError, "every: needs"),
    (plane_with(pixel_spacing=(0.5, -1)), ValueError, "pixel_spacing[1] must be finite and positive"),
    (plane_with(pixel_spacing=1.0), TypeError, "pixel_spacing must be a pair"),
    (plane_with(slice_spacing=0.0), ValueError, "slice_spacing: must be finite and > 0"),
    (plane_with(slice_positions=[0, 1, 2]), ValueError, "slice_positions holds 3 positions for a volume of 4"),
    (plane_with(slice_positions=[0, 1, 1, 2]), ValueError, "slice_positions[2]"),
    (plane_with(origin=(0, 0, np.inf)), ValueError, "origin: is not finite"),
    (plane_with(orientation=(1, 0, 0, 1, 0, 0)), ValueError, "orientation: must be two finite, unit and perpendicular"),
    (plane_with(orientation=(1, 0, 0, 0, 1)), TypeError, "orientation must be the row and column directions"),
    (plane_with(mpr.head_phantom(32, 4), slice_spacing=2.0), TypeError, "slice_spacing: a Series brings its own"),
    (lambda: mpr.cpr(small(), [[1, 1, 1], [1, 1, 1]], 4.0), ValueError, "centreline: fewer than two distinct points"),
    (lambda: mpr.cpr(small(), [[1, 1], [2, 2]], 4.0), TypeError, "centreline must be an (N, 3) array"),
    (lambda: mpr.cpr(small(), [[1, 1, 1], [2, np.nan, 2]], 4.0), ValueError, "centreline[1]: is not finite"),
    (lambda: mpr.cpr(small(), LINE3, 0.0), ValueError, "width: must be finite and > 0"),
    (lambda: mpr.cpr(small(), LINE3, 4.0, kind="curved"), ValueError, "kind must be one of 'straightened'"),
    (lambda: mpr.cpr(small(), LINE3, 4.0, angle=np.inf), ValueError, "angle: is not finite"),
    (lambda: mpr.cpr(small(), LINE3, 4.0, step=-1.0), ValueError, "step: must be finite and > 0"),
    (lambda: mpr.cpr(small(), LINE3, 4.0, up=(7, 7, 3)), ValueError, "up: lies along the first tangent"),
    (lambda: mpr.cpr(small(), LINE3, 4.0, step=1e-9), ValueError, "centreline: "),
    (
        lambda: mpr.cpr(small(), [[0, 0, 0], [0, 5, 0]], 4.0, kind="stretched", view_direction=(0, 1, 0)),
        ValueError,
        "view_direction: is zero or lies along the line",
    ),
    (lambda: mpr.centreline_sections(small(), LINE3, 0.0, 4.0), ValueError, "every: must be finite and > 0"),
    (lambda: mpr.centreline_sections(small(), LINE3, 1.0, 4.0, spacing=1e-5), ValueError, "width: a cut of"),
    (lambda: mpr.orthogonal_views((0, 0)), TypeError, "point must be three numbers"),
    (lambda: mpr.orthogonal_views((0, 0, 0), rotation=np.eye(3) * 2), ValueError, "rotation: is not orthonormal"),
    (lambda: mpr.orthogonal_views((0, 0, 0), rotation=np.eye(2)), TypeError, "rotation must be a 3 x 3"),
]


@pytest.mark.parametrize("call,exception,words", REFUSALS)
def test_refusals_name_the_argument(call, exception, words):
    with pytest.raises(exception) as info:
        call()
    assert words in str(info.value)


@pytest.mark.parametrize(
    "call",
    [
        lambda v: mpr.plane(v, (1.0, 0.5, 2.0**26), ((1, 0, 0), (0, 1, 0)), (2, 2), max_work_bytes=2**16).image,
        lambda v: mpr.cpr(v, [[0.0, 0.5, 1e6], [1.0, 0.5, 1e6 + 1]], 1.0, max_work_bytes=2**16).image,
        lambda v: mpr.centreline_sections(v, [[0.5, 0.5, 1e6], [0.5, 0.5, 1e6 + 2]], 1.0, 1.0, max_work_bytes=2**16).images,
    ],
    ids=["plane", "cpr", "centreline_sections"],
)
def test_a_volume_of_one_slice_seen_many_times_costs_what_one_slice_does(call):
    one = np.arange(4, dtype=np.uint8).reshape(1, 2, 2)
    volume = np.lib.stride_tricks.as_strided(one, shape=(2**27, 2, 2), strides=(0, 2, 1))
    image = call(volume)
    assert image.size > 0 and image.min() >= 0 and image.max() <= 3


LONG_CALLS = {
    "plane": lambda v: mpr.plane(v, (64, 64, 6), ((0.8, 0.6, 0), (0, 0, 1)), (3000, 3000), spacing=0.04, slab=60.0),
    "cpr": lambda v: mpr.cpr(v, [[20, 60, 2], [60, 30, 6], [100, 60, 10]], 60.0, step=0.01, spacing=0.02, slab=30.0),
    "centreline_sections_threads": lambda v: mpr.centreline_sections(
        v, [[20, 60, 2], [60, 30, 6], [100, 60, 10]], 0.05, 20.0, spacing=0.1, slab=20.0, threads=3
    ),
}


@pytest.mark.parametrize("call", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_ctrl_c_stops_a_long_call_with_keyboard_interrupt(call):
    """Seconds of work, interrupted a moment in: the signal's KeyboardInterrupt
    comes as the library stops, not when the work would have been done."""
    volume = mpr.head_phantom(128, 12)
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.2, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            try:
                call(volume)
            finally:
                raised = time.monotonic()
    finally:
        timer.cancel()
        timer.join()
    # Generous against a loaded machine: uninterrupted, the call takes seconds.
    assert sent and raised - sent[0] < 0.5, f"{raised - sent[0]:.3f} s from the signal to the exception"
