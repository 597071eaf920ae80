"""mpr.section, mpr.cross_sections and mpr.sample_path on numpy volumes."""

import gc
import os
import signal
import threading
import time
import tracemalloc

import nibabel as nib
import numpy as np
import pytest
from nibabel.testing import data_path
from scipy import ndimage

import mpr


@pytest.fixture(scope="module")
def head():
    """nibabel's example4d, first volume, as [slice, row, column]: a strided
    view of a real 2 x 2 x 2.2 mm MR volume, not a contiguous copy."""
    image = nib.load(os.path.join(data_path, "example4d.nii.gz"))
    data = np.asarray(image.dataobj)[..., 0].astype(np.int16)  # (x, y, z)
    spacing = image.header.get_zooms()
    return data.transpose(2, 1, 0), (float(spacing[1]), float(spacing[0])), float(spacing[2])


def reference(volume, x, y, z_index):
    """scipy's trilinear interpolation at the given points, 0 outside."""
    return ndimage.map_coordinates(volume.astype(np.float64), [z_index, y, x], order=1, mode="constant", cval=0.0)


@pytest.mark.parametrize(
    "path,smooth,rows",
    [
        ([[10.3, 20.7], [120.2, 75.9]], False, "first"),
        ([[5, 80], [40, 30], [90, 25], [125, 70]], True, "last"),
        ([[127, 95], [0, 0]], False, "first"),  # corner to corner, backwards
    ],
)
def test_section_is_scipys_trilinear_interpolation(head, path, smooth, rows):
    volume, pixel_spacing, slice_spacing = head
    s = mpr.section(
        volume, path, pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, smooth=smooth, rows=rows, pitch=1.1
    )
    assert s.image.dtype == np.int16
    assert s.image.shape == (s.z.size, s.x.size)
    zz, xx = np.meshgrid(s.z / slice_spacing, s.x, indexing="ij")
    yy = np.broadcast_to(s.y[None, :], zz.shape)
    want = reference(volume, xx, yy, zz)
    # Rounded half away from zero: within half a unit, plus float noise.
    assert np.abs(s.image - want).max() <= 0.5 + 1e-9
    if rows == "last":
        assert s.z[0] == pytest.approx(slice_spacing * (volume.shape[0] - 1))
    assert np.all(np.abs(np.diff(s.z)) == pytest.approx(1.1))


def test_columns_lie_step_mm_apart_with_anisotropic_pixels():
    volume = np.zeros((3, 50, 60), np.uint8)
    s = mpr.section(volume, [[2, 3], [55, 40]], pixel_spacing=(0.7, 1.3), step=0.5)
    mm = np.hypot(np.diff(s.x) * 1.3, np.diff(s.y) * 0.7)
    assert np.allclose(mm, 0.5)
    assert np.allclose(np.diff(s.arc), 0.5)
    # The normal is the tangent turned by +90 degrees, a unit vector in mm space.
    tangent = np.array([53 * 1.3, 37 * 0.7]) / np.hypot(53 * 1.3, 37 * 0.7)
    assert np.allclose(s.normals, [-tangent[1], tangent[0]])


@pytest.mark.parametrize("mode,combine", [("max", np.max), ("min", np.min), ("mean", np.mean)])
def test_a_slab_combines_the_samples_along_the_normal(head, mode, combine):
    volume, pixel_spacing, slice_spacing = head
    s = mpr.section(
        volume,
        [[20, 30], [60, 70], [110, 40]],
        pixel_spacing=pixel_spacing,
        slice_spacing=slice_spacing,
        slab=6.0,
        slab_mode=mode,
    )
    # floor(6 / 2) + 1 samples, one column step (2 mm) apart, centred on the surface.
    assert np.allclose(s.slab_offsets, [-3, -1, 1, 3])
    zz = np.broadcast_to((s.z / slice_spacing)[:, None], s.image.shape)
    samples = []
    for offset in s.slab_offsets:
        x = s.x + offset * s.normals[:, 0] / pixel_spacing[1]
        y = s.y + offset * s.normals[:, 1] / pixel_spacing[0]
        samples.append(reference(volume, np.broadcast_to(x, zz.shape), np.broadcast_to(y, zz.shape), zz))
    assert np.abs(s.image - combine(samples, axis=0)).max() <= 0.5 + 1e-9


def test_uneven_slice_positions_place_the_rows(head):
    volume, pixel_spacing, _ = head
    positions = np.cumsum(np.linspace(1.0, 3.0, volume.shape[0])) - 1.0
    s = mpr.section(volume, [[10, 10], [100, 80]], pixel_spacing=pixel_spacing, slice_positions=positions, pitch=0.9)
    zz = np.broadcast_to(np.interp(s.z, positions, np.arange(volume.shape[0]))[:, None], s.image.shape)
    want = reference(volume, np.broadcast_to(s.x, zz.shape), np.broadcast_to(s.y, zz.shape), zz)
    assert np.abs(s.image - want).max() <= 0.5 + 1e-6


def test_cross_sections_are_sections_of_straight_cuts(head):
    volume, pixel_spacing, slice_spacing = head
    path = [[15, 70], [50, 25], [100, 30], [120, 80]]
    c = mpr.cross_sections(
        volume, path, 12.0, 20.0, pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, smooth=True, threads=3
    )
    columns = mpr.sample_path(path, pixel_spacing=pixel_spacing, smooth=True)
    assert c.images.shape[0] == c.x.size == int(np.floor(columns.arc[-1] / 12.0)) + 1
    for k in range(c.x.size):
        half = 10.0 * c.directions[k] / [pixel_spacing[1], pixel_spacing[0]]
        centre = np.array([c.x[k], c.y[k]])
        cut = mpr.section(
            volume, [centre - half, centre + half], pixel_spacing=pixel_spacing, slice_spacing=slice_spacing
        )
        assert np.array_equal(c.images[k], cut.image), k
        assert np.allclose(c.column_x[k], cut.x) and np.allclose(c.column_y[k], cut.y)
    # Each cut runs along the path's normal where it crosses the path.
    at = np.interp(c.arc, columns.arc, np.arange(columns.arc.size))
    assert np.allclose(np.interp(at, np.arange(columns.arc.size), columns.x), c.x, atol=0.05)


def test_any_strides_are_read_in_place_and_give_the_copys_result(head):
    volume, pixel_spacing, slice_spacing = head
    big = np.ascontiguousarray(np.concatenate([volume, volume[::-1]], axis=0))
    views = [
        big[::2, ::-1, 3:],  # every other slice, rows backwards
        np.asfortranarray(big).transpose(0, 2, 1),  # columns and rows swapped, Fortran order
        np.broadcast_to(big[5], big.shape),  # zero slice stride
        # Not aligned for int16: one byte into a buffer.
        np.frombuffer(b"\0" + big.tobytes(), np.int16, count=big.size, offset=1).reshape(big.shape),
    ]
    for view in views:
        view = view.view()
        view.flags.writeable = False
        args = dict(pixel_spacing=pixel_spacing, slice_spacing=slice_spacing)
        path = [[1, 2], [view.shape[2] - 3, view.shape[1] - 2]]
        want = mpr.section(np.ascontiguousarray(view), path, **args).image
        tracemalloc.start()
        try:
            got = mpr.section(view, path, **args).image
            _, peak = tracemalloc.get_traced_memory()
        finally:
            tracemalloc.stop()
        assert np.array_equal(got, want)
        # numpy's allocations are traced: no copy of the volume was made.
        assert peak < view.nbytes / 4, (peak, view.nbytes)


@pytest.mark.parametrize("dtype", [np.uint8, np.int16, np.uint16, np.float32])
def test_every_pixel_type_keeps_its_dtype_and_constant_stacks_stay_constant(dtype):
    volume = np.full((4, 12, 15), 7, dtype)
    s = mpr.section(volume, [[0, 0], [14, 11]], slice_spacing=2.0, fill=3)
    assert s.image.dtype == dtype
    assert np.all(s.image == 7)
    outside = mpr.section(volume, [[-20, -20], [-5, -5]], fill=3)
    assert np.all(outside.image == 3)


def volume8():
    return np.zeros((4, 10, 10), np.uint8)


LINE = [[1, 1], [8, 8]]

ERRORS = [
    (lambda: mpr.section(volume8().astype(np.int64), LINE), TypeError, "uint8, int16, uint16 or float32"),
    (lambda: mpr.section(volume8().astype(">u4"), LINE), TypeError, ">u4"),
    (lambda: mpr.section(volume8()[0], LINE), TypeError, "3-D"),
    (lambda: mpr.section(volume8(), [1, 2, 3]), TypeError, "(N, 2)"),
    (lambda: mpr.section(volume8(), np.array(LINE, complex)), TypeError, "real numbers"),
    (lambda: mpr.section(volume8(), LINE, pixel_spacing=1.0), TypeError, "pixel_spacing"),
    (lambda: mpr.section(volume8(), LINE, pixel_spacing=("0.5", 1.0)), TypeError, "pixel_spacing[0] must be a number"),
    (lambda: mpr.section(volume8(), LINE, step="1"), TypeError, "step must be a number"),
    (lambda: mpr.section(volume8(), LINE, slice_positions=[[0, 1, 2, 3]]), TypeError, "1-D"),
    (lambda: mpr.section(volume8(), LINE, slice_positions=[0, 1, 2]), ValueError, "3 positions for a volume of 4"),
    (lambda: mpr.section(volume8(), LINE, slice_positions=[0, 1, 1, 2]), ValueError, "slice"),
    (lambda: mpr.section(volume8(), [[1, 1], [1, 1]]), ValueError, "path"),
    (lambda: mpr.section(volume8(), [[1, 1], [np.nan, 1]]), ValueError, "path"),
    (lambda: mpr.section(volume8(), LINE, pixel_spacing=(1.0, 0.0)), ValueError, "pixel_spacing[1]"),
    (lambda: mpr.section(volume8(), LINE, slice_spacing=-1.0), ValueError, "slice_spacing"),
    (lambda: mpr.section(volume8(), LINE, step=float("inf")), ValueError, "step"),
    (lambda: mpr.section(volume8(), LINE, sampling="cubic"), ValueError, "'linear', 'nearest'"),
    (lambda: mpr.section(volume8(), LINE, slab_mode="sum"), ValueError, "slab_mode"),
    (lambda: mpr.section(volume8(), LINE, rows="middle"), ValueError, "rows"),
    # The library's refusals, with the Python keyword that was wrong.
    (lambda: mpr.section(volume8(), LINE, slab=-1.0), ValueError, "slab: must be finite and >= 0"),
    (lambda: mpr.section(volume8(), [[0, 0], [1e9, 0]], step=0.001), ValueError, "output limit"),
    (lambda: mpr.section(volume8(), LINE, max_pixels=0), ValueError, "max_pixels must be an integer from 1"),
    (lambda: mpr.cross_sections(volume8(), LINE, 0.0, 5.0), ValueError, "every: must be finite and > 0"),
    (lambda: mpr.cross_sections(volume8(), LINE, 1.0, -5.0), ValueError, "width: must be finite and > 0"),
    (lambda: mpr.cross_sections(volume8(), LINE, 1.0, 5.0, threads=0), ValueError, "threads must be an integer from 1"),
    (lambda: mpr.sample_path([[0, 0]]), ValueError, "path"),
    (lambda: mpr.section(volume8(), LINE, max_work_bytes=0), ValueError, "max_work_bytes must be an integer from 1"),
    (lambda: mpr.section(volume8(), LINE, slab=1e5, step=1e-3), ValueError, "slab: needs"),
    (lambda: mpr.section(volume8(), LINE, max_work_bytes=100), ValueError, "more than max_work_bytes allows (100)"),
    (lambda: mpr.cross_sections(volume8(), LINE, 1.0, 5.0, max_work_bytes=100), ValueError, "max_work_bytes"),
]


@pytest.mark.parametrize("call,exception,words", ERRORS)
def test_errors_name_what_is_wrong(call, exception, words):
    with pytest.raises(exception) as info:
        call()
    assert words in str(info.value)


@pytest.mark.parametrize(
    "call",
    [
        lambda limit: mpr.section(volume8(), LINE, max_pixels=limit).image,
        lambda limit: mpr.section(volume8(), LINE, slab=2.0, max_pixels=limit).image,
        lambda limit: mpr.cross_sections(volume8(), LINE, 1.0, 5.0, max_pixels=limit).images,
    ],
)
def test_the_output_limit_admits_a_result_of_its_size_and_refuses_one_more(call):
    size = call(2**28).size
    assert call(size).size == size
    with pytest.raises(ValueError, match="output limit"):
        call(size - 1)


def test_a_volume_of_one_slice_seen_many_times_costs_what_one_slice_does():
    one = np.arange(4, dtype=np.uint8).reshape(1, 2, 2)
    volume = np.lib.stride_tricks.as_strided(one, shape=(2**27, 2, 2), strides=(0, 2, 1))
    section = mpr.section(volume, [[0, 1], [1, 1]], pitch=2.0**28, max_work_bytes=2**16)
    np.testing.assert_array_equal(section.image, [[2, 3]])


def test_kept_workers_draw_the_cuts_one_thread_draws_call_after_call(head):
    volume, pixel_spacing, slice_spacing = head
    arch = [[15, 70], [40, 30], [70, 20], [100, 30], [120, 70]]
    keywords = dict(pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, smooth=True)
    workers = mpr.Workers(3)
    assert workers.threads == 3
    for every, width in [(3.0, 20.0), (9.0, 35.0), (500.0, 10.0)]:
        one = mpr.cross_sections(volume, arch, every, width, **keywords)
        kept = mpr.cross_sections(volume, arch, every, width, workers=workers, **keywords)
        assert one.images.any()
        np.testing.assert_array_equal(kept.images, one.images)
    assert mpr.Workers(0).threads == 1
    with pytest.raises(TypeError):
        mpr.cross_sections(volume, arch, 3.0, 20.0, workers=3, **keywords)


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork()")
def test_workers_made_before_a_fork_serve_the_child_on_its_own_thread(head):
    volume, pixel_spacing, slice_spacing = head
    arch = [[15, 70], [40, 30], [70, 20], [100, 30], [120, 70]]
    keywords = dict(pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, smooth=True)
    workers = mpr.Workers(3)
    expected = mpr.cross_sections(volume, arch, 3.0, 20.0, workers=workers, **keywords).images
    pid = os.fork()
    if pid == 0:
        # The child must neither wait for the parent's threads in a call nor
        # at the object's end.
        code = 1
        try:
            kept = mpr.cross_sections(volume, arch, 3.0, 20.0, workers=workers, **keywords)
            if workers.threads == 1 and np.array_equal(kept.images, expected):
                code = 0
            del workers
            gc.collect()
        finally:
            os._exit(code)
    deadline = time.monotonic() + 60
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if not done:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        pytest.fail("the forked child did not finish within 60 s")
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    assert workers.threads == 3


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork()")
@pytest.mark.parametrize("kind", [mpr.Workers, mpr._reformat.Workers])
def test_a_child_forked_while_another_thread_calls_the_workers_never_waits(head, kind):
    """Not for AddressSanitizer's preloaded runtime, whose allocator a fork
    can leave locked by a thread the child does not have."""
    volume, pixel_spacing, slice_spacing = head
    arch = [[15, 70], [40, 30], [70, 20], [100, 30], [120, 70]]
    keywords = dict(pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, smooth=True)
    expected = mpr.cross_sections(volume, arch, 3.0, 20.0, **keywords).images
    workers = kind(3)
    stop = threading.Event()
    calls = []

    def busy():
        while not stop.is_set():
            mpr.cross_sections(volume, arch, 3.0, 20.0, workers=workers, **keywords)
            calls.append(1)

    thread = threading.Thread(target=busy)
    thread.start()
    try:
        while not calls:
            time.sleep(0.001)
        codes = []
        for _ in range(4):
            pid = os.fork()
            if pid == 0:
                code = 1
                try:
                    kept = mpr.cross_sections(volume, arch, 3.0, 20.0, workers=workers, **keywords)
                    code = 0 if np.array_equal(kept.images, expected) and workers.threads == 1 else 1
                finally:
                    os._exit(code)
            deadline = time.monotonic() + 10
            while True:
                done, status = os.waitpid(pid, os.WNOHANG)
                if done or time.monotonic() > deadline:
                    break
                time.sleep(0.01)
            if not done:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                status = -1
            codes.append(os.WEXITSTATUS(status) if status >= 0 and os.WIFEXITED(status) else -1)
    finally:
        stop.set()
        thread.join()
    assert codes == [0, 0, 0, 0], "-1: the child hung and was killed"


LONG_CALLS = {
    "section": lambda volume, arch: mpr.section(volume, arch, step=0.05, pitch=0.01, slab=80.0),
    "cross_sections": lambda volume, arch: mpr.cross_sections(volume, arch, 0.2, 40.0, pitch=0.05, slab=80.0, step=0.5),
    "cross_sections_threads": lambda volume, arch: mpr.cross_sections(
        volume, arch, 0.2, 40.0, pitch=0.05, slab=80.0, step=0.5, threads=3
    ),
}


@pytest.mark.parametrize("call", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_ctrl_c_stops_a_long_call_with_keyboard_interrupt(head, call):
    """Seconds of work, interrupted a moment in: the signal's KeyboardInterrupt
    comes as the library stops, not when the work would have been done."""
    volume = head[0]
    arch = [[15, 70], [40, 30], [70, 20], [100, 30], [120, 70]]
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.2, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            try:
                call(volume, arch)
            finally:
                raised = time.monotonic()
    finally:
        timer.cancel()
        timer.join()
    # Generous against a loaded machine: uninterrupted, the call takes seconds.
    assert sent and raised - sent[0] < 0.5, f"{raised - sent[0]:.3f} s from the signal to the exception"


def test_two_threads_at_once_get_the_serial_results(head):
    volume, pixel_spacing, slice_spacing = head
    calls = [
        lambda: mpr.section(volume, [[5, 5], [120, 90]], pixel_spacing=pixel_spacing, slab=4.0).image,
        lambda: mpr.cross_sections(volume, [[10, 80], [60, 20], [120, 70]], 5.0, 16.0, smooth=True).images,
    ]
    want = [call() for call in calls]
    barrier = threading.Barrier(len(calls))
    got = [[] for _ in calls]
    errors = []

    def run(k):
        try:
            barrier.wait()
            for _ in range(20):
                got[k].append(calls[k]())
        except Exception as error:  # reported below, not lost with the thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(calls))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors
    for k in range(len(calls)):
        assert len(got[k]) == 20 and all(np.array_equal(image, want[k]) for image in got[k])


def test_rows_on_the_slices_of_the_phantom_are_its_stored_rows():
    phantom = mpr.head_phantom(size=64, slices=12)
    assert phantom.volume.shape == (12, 64, 64) and phantom.volume.dtype == np.int16
    assert np.allclose(np.diff(phantom.slice_positions), phantom.slice_spacing)
    s = mpr.section(
        phantom.volume,
        [[0, 40], [63, 40]],
        pixel_spacing=phantom.pixel_spacing,
        slice_positions=phantom.slice_positions,
        pitch=phantom.slice_spacing,
    )
    assert np.array_equal(s.image, phantom.volume[:, 40, :])
    with pytest.raises(ValueError, match="16 to 4096"):
        mpr.head_phantom(size=8)


# What a numpy user gets wrong first: each refused by the argument's name,
# with what it accepts, never with the binding's list of overloads.
FRICTION = [
    (lambda: mpr.section(volume8(), LINE, max_pixels=2**70), ValueError, "max_pixels must be an integer from 1 to"),
    (lambda: mpr.section(volume8(), LINE, max_pixels=1.5), TypeError, "max_pixels must be an integer"),
    (lambda: mpr.section(volume8(), LINE, max_work_bytes=-1), ValueError, "max_work_bytes must be an integer from 1"),
    (lambda: mpr.section(volume8(), LINE, sampling=1), TypeError, "sampling must be one of 'linear', 'nearest'"),
    (lambda: mpr.section(volume8(), LINE, slab_mode=None), TypeError, "slab_mode must be one of 'max'"),
    (lambda: mpr.section(volume8(), LINE, rows=0), TypeError, "rows must be one of 'first', 'last'"),
    (lambda: mpr.section(volume8(), LINE, smooth="yes"), TypeError, "smooth must be True or False"),
    (lambda: mpr.section(volume8(), LINE, slice_spacing="2"), TypeError, "slice_spacing must be a number"),
    (lambda: mpr.section(volume8(), LINE, fill=[0]), TypeError, "fill must be a number"),
    (lambda: mpr.section(volume8(), LINE, slab=None), TypeError, "slab must be a number"),
    (lambda: mpr.section(volume8(), LINE, output=np.int32), TypeError, "output must be None, numpy.float32"),
    (lambda: mpr.section(volume8(), LINE, path_order="yx"), ValueError, "path_order must be one of 'xy', 'rc'"),
    (lambda: mpr.section(volume8(), [[1, 2, 3]], path_order="rc"), TypeError, "(row, column)"),
    (lambda: mpr.section(volume8(), [[1, 1], [2]]), TypeError, "path must be an (N, 2) array_like"),
    (lambda: mpr.cross_sections(volume8(), LINE, "1", 5.0), TypeError, "every must be a number"),
    (lambda: mpr.cross_sections(volume8(), LINE, 1.0, 5.0, threads=2**40), ValueError, "threads must be an integer"),
    (lambda: mpr.cross_sections(volume8(), LINE, 1.0, 5.0, workers=4), TypeError, "workers must be an mpr.Workers"),
    (lambda: mpr.sample_path(LINE, smooth=1), TypeError, "smooth must be True or False"),
    # The size asked for, not the limit.
    (
        lambda: mpr.cross_sections(volume8(), LINE, 1.0, 1e12, max_pixels=2**62),
        ValueError,
        "10 cuts 1e+12 mm wide at a column step of 1 mm, 4 rows each, are 4e+13 pixels",
    ),
    (lambda: mpr.cross_sections(volume8(), [[0, 0], [1e9, 0]], 1e-6, 1.0), ValueError, "at 1e-06 mm per cut (every)"),
]


@pytest.mark.parametrize("call,exception,words", FRICTION)
def test_a_wrong_keyword_is_refused_by_name(call, exception, words):
    with pytest.raises(exception) as info:
        call()
    assert words in str(info.value)
    assert "incompatible function arguments" not in str(info.value)


@pytest.mark.parametrize("output", [np.float32, np.float64])
@pytest.mark.parametrize("sampling_call", ["section", "cross_sections"])
def test_float_output_is_scipys_interpolation_unrounded(head, output, sampling_call):
    volume, pixel_spacing, slice_spacing = head
    keywords = dict(pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, pitch=1.3, output=output)
    path = [[10.3, 20.7], [60.1, 40.2], [120.2, 75.9]]
    if sampling_call == "section":
        r = mpr.section(volume, path, **keywords)
        image, x, y = r.image, r.x[None, :], r.y[None, :]
    else:
        r = mpr.cross_sections(volume, path, 9.0, 30.0, **keywords)
        image, x, y = r.images, r.column_x[:, None, :], r.column_y[:, None, :]
    assert image.dtype == output
    z = (r.z / slice_spacing)[:, None]
    zz, xx, yy = np.broadcast_arrays(z, x, y)
    want = reference(volume, xx, yy, zz)
    assert np.abs(image - want).max() <= 1e-4
    # Not rounded: the values between integers are kept.
    assert np.any(image != np.round(image))
    if output == np.float64:
        narrow = mpr.section(volume, path, **dict(keywords, output=np.float32)) if sampling_call == "section" else None
        if narrow is not None:
            assert np.array_equal(image, narrow.image.astype(np.float64))


def test_the_volumes_type_is_kept_without_output(head):
    volume, pixel_spacing, slice_spacing = head
    plain = mpr.section(volume, [[10, 20], [100, 70]], pixel_spacing=pixel_spacing)
    assert plain.image.dtype == np.int16


@pytest.mark.parametrize("smooth", [False, True])
def test_row_column_paths_are_the_swapped_xy_paths(head, smooth):
    volume, pixel_spacing, slice_spacing = head
    xy = np.array([[10.3, 20.7], [60.1, 40.2], [120.2, 75.9]])
    keywords = dict(pixel_spacing=pixel_spacing, slice_spacing=slice_spacing, smooth=smooth)
    a = mpr.section(volume, xy, **keywords)
    b = mpr.section(volume, [tuple(p) for p in xy[:, ::-1]], path_order="rc", **keywords)
    assert np.array_equal(a.image, b.image) and np.array_equal(a.x, b.x) and np.array_equal(a.y, b.y)
    c = mpr.cross_sections(volume, xy, 7.0, 20.0, **keywords)
    d = mpr.cross_sections(volume, xy[:, ::-1], 7.0, 20.0, path_order="rc", **keywords)
    assert np.array_equal(c.images, d.images) and np.array_equal(c.directions, d.directions)
    e = mpr.sample_path(xy[:, ::-1].tolist(), pixel_spacing=pixel_spacing, path_order="rc", smooth=smooth)
    assert np.array_equal(e.x, a.x) and np.array_equal(e.normals, a.normals)
