"""mpr.legacy: the CMPR entries through Python give the library's bytes."""

import os
import subprocess
import threading

import numpy as np
import pytest
import tracemalloc

from mpr import legacy

ROW_PITCH = 0.60546875


def round_half_away(values):
    return np.where(values >= 0, np.floor(values + 0.5), -np.floor(-values + 0.5)).astype(int)


def random_stack(dtype, shape, seed):
    rng = np.random.default_rng(seed)
    info = np.iinfo(dtype)
    return rng.integers(info.min, info.max, size=shape, endpoint=True, dtype=dtype)


def reference_line_mpr16(tmp_path, slices, start, end, spacing, pixel_size):
    """The same LineMPR16 call through the C++ interface."""
    program = os.environ.get("MPR_LINE_MPR16_REFERENCE")
    if not program:
        pytest.skip("needs the compiled C++ reference: MPR_LINE_MPR16_REFERENCE is not set and none is installed in tests/helpers")
    source = tmp_path / "stack.raw"
    result = tmp_path / "section.raw"
    np.ascontiguousarray(slices).tofile(source)
    count, rows, columns = slices.shape
    signed = 1 if slices.dtype == np.int16 else 0
    args = [program, source, result, count, rows, columns, signed, *start, *end, repr(spacing), repr(pixel_size)]
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, check=True)
    width, height = map(int, done.stdout.split())
    return np.fromfile(result, dtype=slices.dtype).reshape(height, width)


LINES_16 = [
    # start, end, spacing, pixel_size
    ((20, 30), (90, 70), 1.25, 0.6),
    ((99, 79), (0, 0), 2.0, 2.0),  # backwards, corner to corner: the clamped border neighbours
    ((5, 0), (5, 79), 0.7, 0.35),  # one column, top to bottom edge
    ((40, 40), (40, 40), 3.0, 0.5),  # one pixel
]


@pytest.mark.parametrize("dtype", [np.int16, np.uint16])
@pytest.mark.parametrize("start,end,spacing,pixel_size", LINES_16)
def test_line_mpr16_matches_the_cpp_call_byte_for_byte(tmp_path, dtype, start, end, spacing, pixel_size):
    slices = random_stack(dtype, (7, 80, 100), seed=16)
    got = legacy.line_mpr16(slices, start, end, spacing, pixel_size)
    want = reference_line_mpr16(tmp_path, slices, start, end, spacing, pixel_size)
    assert got.dtype == dtype
    assert got.shape == want.shape
    assert got.tobytes() == want.tobytes()


def test_rebuild_styles_are_the_list_entries():
    # MPRRebuild only checks and dispatches, so its result is the chosen entry's.
    slices = random_stack(np.uint8, (9, 50, 60), seed=1)
    args = (slices, (3, 49), (59, 2), 2.5)
    assert np.array_equal(legacy.mpr_rebuild(*args, style="line"), legacy.line_mpr(*args))
    assert np.array_equal(legacy.mpr_rebuild(*args, style="bezier"), legacy.beizier_mpr(*args))
    # The image-matrix form of LineMPR runs the same fill on the same section block.
    assert np.array_equal(legacy.line_mpr(*args, matrices=True), legacy.line_mpr(*args))


def test_linear_slice_rows_hold_the_slices_along_the_documented_path():
    slices = random_stack(np.uint8, (6, 40, 50), seed=2)
    start, end, spacing = (2, 37), (45, 4), 3.2
    image = legacy.line_mpr(slices, start, end, spacing)
    columns = int(np.floor(np.hypot(end[0] - start[0], end[1] - start[1]))) + 1
    rows = int(np.floor(5 * spacing / ROW_PITCH)) + 1
    assert image.shape == (rows, columns)
    c = np.arange(columns)
    x = round_half_away(start[0] + (end[0] - start[0]) * c / (columns - 1))
    y = round_half_away(start[1] + (end[1] - start[1]) * c / (columns - 1))
    step = rows // 5
    assert 5 * step < rows  # the last slice's row is inside the image here
    for i in range(6):
        assert np.array_equal(image[i * step], slices[i, y, x]), i
    assert not image[5 * step + 1 :].any()


def test_read_only_strided_views_give_the_results_of_their_copies():
    big8 = random_stack(np.uint8, (20, 90, 120), seed=3)
    big16 = random_stack(np.int16, (20, 90, 120), seed=4)
    for view8, view16 in [
        (big8[::3], big16[::3]),  # slices apart: read in place
        (big8[::-2, 10:, 5:], big16[::-2, 10:, 5:]),  # backwards, rows with a gap
        (big8[:, ::2, ::3], big16[:, ::2, ::3]),  # neither rows nor columns contiguous
        (big8.transpose(0, 2, 1), big16.transpose(0, 2, 1)),  # Fortran-ordered slices
    ]:
        view8.flags.writeable = False
        view16.flags.writeable = False
        copy8, copy16 = view8.copy(), view16.copy()
        end = (view8.shape[2] - 1, view8.shape[1] - 1)
        for style in ["line", "bezier"]:
            assert np.array_equal(
                legacy.mpr_rebuild(view8, (0, 3), end, 2.0, style), legacy.mpr_rebuild(copy8, (0, 3), end, 2.0, style)
            )
        assert np.array_equal(legacy.line_mpr(view8, (1, 0), end, 1.5), legacy.line_mpr(copy8, (1, 0), end, 1.5))
        assert np.array_equal(
            legacy.line_mpr(view8, (1, 0), end, 1.5, matrices=True), legacy.line_mpr(copy8, (1, 0), end, 1.5)
        )
        assert np.array_equal(
            legacy.line_mpr16(view16, (0, 3), end, 1.25, 0.6), legacy.line_mpr16(copy16, (0, 3), end, 1.25, 0.6)
        )


def test_row_major_slices_are_not_copied():
    # numpy's allocations are traced: the only array made is the output.
    stack = random_stack(np.uint8, (64, 256, 256), seed=5)[::2]
    stack.flags.writeable = False
    tracemalloc.start()
    try:
        image = legacy.line_mpr(stack, (0, 0), (255, 255), 1.0)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert peak < image.nbytes + stack[0].nbytes, (peak, stack.nbytes)


def slices8(shape=(5, 20, 30)):
    return np.zeros(shape, np.uint8)


def slices16(shape=(5, 20, 30)):
    return np.zeros(shape, np.int16)


ERRORS = [
    # call, exception, words of its message
    (lambda: legacy.line_mpr(slices8().astype(np.int16), (0, 0), (1, 1), 1.0), TypeError, "uint8"),
    (lambda: legacy.mpr_rebuild(slices8()[0], (0, 0), (1, 1), 1.0), TypeError, "3-D"),
    (lambda: legacy.line_mpr16(slices16().astype(np.float32), (0, 0), (1, 1), 1.0, 1.0), TypeError, "int16 or uint16"),
    (lambda: legacy.line_mpr16(slices16().astype(">i2"), (0, 0), (1, 1), 1.0, 1.0), TypeError, ">i2"),
    (lambda: legacy.line_mpr(slices8(), (0.5, 0), (1, 1), 1.0), TypeError, "integer pixel"),
    (lambda: legacy.line_mpr(slices8(), (0, 0, 0), (1, 1), 1.0), TypeError, "(x, y)"),
    (lambda: legacy.line_mpr("stack", (0, 0), (1, 1), 1.0), TypeError, "3-D"),
    (lambda: legacy.parabola_fit([0.0, 1.0, 2.0], [1, 2, 3]), TypeError, "integers"),
    (lambda: legacy.line_mpr(slices8(), (0, 0), (1, 2**31), 1.0), ValueError, "int range"),
    # The list entries are not told the slice height: the end row 20 is off the slice.
    (lambda: legacy.line_mpr(slices8(), (0, 0), (5, 20), 1.0), ValueError, "not on the slice"),
    (lambda: legacy.beizier_mpr(slices8(), (0, 0), (30, 5), 1.0), ValueError, "not on the slice"),
    (lambda: legacy.line_mpr(slices8(), (0, 0), (5, 20), 1.0, matrices=True), ValueError, "not on the slice"),
    (lambda: legacy.line_mpr(slices8((10, 20, 30)), (0, 0), (5, 5), 0.5, matrices=True), ValueError, "row pitch"),
    (lambda: legacy.mpr_rebuild(slices8(), (-1, 0), (5, 5), 1.0), ValueError, "not on the slice"),
    (lambda: legacy.line_mpr16(slices16(), (0, 0), (5, 20), 1.0, 1.0), ValueError, "not on the slice"),
    (lambda: legacy.mpr_rebuild(slices8((1, 20, 30)), (0, 0), (5, 5), 1.0), ValueError, "at least 2"),
    (lambda: legacy.line_mpr16(slices16((3, 20, 30)), (0, 0), (5, 5), 1.0, 1.0), ValueError, "insufficient image Matrix"),
    (lambda: legacy.mpr_rebuild(slices8((0, 20, 30)), (0, 0), (5, 5), 1.0), ValueError, "no slices"),
    (lambda: legacy.line_mpr(slices8(), (0, 0), (5, 5), float("nan")), ValueError, "spacing"),
    (lambda: legacy.line_mpr16(slices16(), (0, 0), (5, 5), 1.0, 0.0), ValueError, "pixel_size"),
    (lambda: legacy.line_mpr(slices8((10, 20, 30)), (0, 0), (5, 5), 0.5), ValueError, "row pitch"),
    (lambda: legacy.line_mpr16(slices16(), (0, 0), (5, 5), 1e9, 1e-9), ValueError, "int-sized"),
    (lambda: legacy.mpr_rebuild(slices8(), (0, 0), (5, 5), 1.0, "cubic"), ValueError, "style"),
    (lambda: legacy.parabola_fit([0, 1], [1, 2]), ValueError, "at least 3"),
    (lambda: legacy.parabola_fit([0, 5, 5, 9], [1, 2, 3, 4]), ValueError, "rise strictly"),
    (lambda: legacy.parabola_fit([0, 1, 2], [1, 2]), ValueError, "differ in length"),
    (lambda: legacy.parabola_fit([0, 1, 2, 2**24 + 3], [1, 2, 3, 4]), ValueError, "2^24"),
]


@pytest.mark.parametrize("call,exception,words", ERRORS)
def test_errors_name_what_is_wrong(call, exception, words):
    with pytest.raises(exception) as info:
        call()
    assert words in str(info.value)


@pytest.mark.parametrize(
    "positions,values,points",
    [
        # The chain passes its samples with no kink: a = -3, b = 32, c = -64 after x^2.
        ([0, 2, 4, 6], [0, 4, 16, 20], [(0, 0), (1, 1), (2, 4), (3, 9), (4, 16), (5, 21)]),
        # Values above 255 and below 0 are clamped.
        ([0, 2, 4], [0, 255, 255], [(0, 0), (1, 159), (2, 255), (3, 255)]),
        ([0, 2, 4], [0, 0, 255], [(0, 0), (1, 0), (2, 0), (3, 96)]),
    ],
)
def test_parabola_fit_covers_every_row_up_to_the_last_sample(positions, values, points):
    got = legacy.parabola_fit(np.array(positions, np.uint16), values)
    assert got.dtype == np.int32
    assert [tuple(p) for p in got] == points


def test_two_threads_at_once_get_the_serial_results():
    stack8 = random_stack(np.uint8, (30, 200, 200), seed=7)
    stack16 = random_stack(np.int16, (30, 200, 200), seed=8)
    calls = [
        lambda: legacy.mpr_rebuild(stack8, (0, 5), (199, 190), 2.0, "bezier"),
        lambda: legacy.line_mpr16(stack16, (3, 0), (190, 199), 1.25, 0.6),
    ]
    want = [call() for call in calls]
    barrier = threading.Barrier(len(calls))
    got = [[] for _ in calls]
    errors = []

    def run(k):
        try:
            barrier.wait()
            for _ in range(10):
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
        assert len(got[k]) == 10
        assert all(np.array_equal(image, want[k]) for image in got[k])
