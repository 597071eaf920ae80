"""Sections, cross-sections and path sampling on numpy volumes (mpr::reformat)."""

import numpy as np

from . import _args, _reformat, _writing
from ._reformat import CrossSections, PathSamples, Section
from ._volumes import VOLUME_TYPES, readable_volume

__all__ = ["section", "cross_sections", "sample_path", "Section", "CrossSections", "PathSamples", "Workers"]


class Workers(_reformat.Workers):
    """Threads kept from one cross_sections call to the next.

    Workers(threads): threads in all, the calling thread one of them
    (clamped to 1..64); threads - 1 start here and wait asleep between
    calls. Passed as cross_sections(..., workers=w), the call draws its
    cuts on them instead of starting and ending threads of its own, which
    matters to a notebook or viewer that redraws cuts again and again.
    Calls sharing one Workers take turns. .threads tells how many there are
    (fewer where the system had no more to give). A process forked from
    this one keeps the object but not its threads: there its calls draw on
    the calling thread, and .threads is 1, even where another thread was
    inside a call on it at the fork.
    """

    def __init__(self, threads):
        super().__init__(threads)

_COMMON = """
    volume : numpy.ndarray, 3-D, [slice, row, column]
        """ + VOLUME_TYPES + """
    path : array_like (N, 2)
        Points on a slice in pixels, sub-pixel allowed, in the order
        path_order says: (x, y), x the column and y the row, by default.
        At least two distinct points; a path may leave the slice. A list or
        tuple is taken as well as an array.
    path_order : "xy" or "rc"
        "xy": each point is (x, y) = (column, row), as on screen; "rc": each
        point is (row, column), the order of the volume's axes
        (volume[slice, row, column]). Only the path is read in this order:
        the result's x, y, normals and directions are (x, y) either way.
    pixel_spacing : (float, float), mm
        (row spacing, column spacing): the distance between rows (along y)
        and between columns (along x), in the order of the volume's axes and
        of DICOM's Pixel Spacing.
    slice_spacing : float, mm
        Distance between neighbouring slices of an even stack.
    slice_positions : array_like (slices,), mm, optional
        Each slice's position along the stack's normal, strictly rising or
        strictly falling, possibly uneven; replaces slice_spacing.
    step : float, mm, optional
        Arc length between columns; default the smaller pixel spacing.
    pitch : float, mm, optional
        Distance between rows across the stack; default the column step.
    sampling : "linear" or "nearest"
        Bilinear in the slice and linear between slices at their positions,
        or the nearest pixel of the nearest slice.
    smooth : bool
        A centripetal Catmull-Rom spline through the points instead of the
        polyline.
    slab : float, mm
        Thickness of a slab around the surface, along each column's normal;
        0 for the plain section.
    slab_mode : "max", "min" or "mean"
        How the slab's samples combine.
    rows : "first" or "last"
        Row 0 at the first slice's position, or at the last one's.
    fill : float
        Value of samples outside the volume; rounded and clamped to the
        output's dtype.
    output : None, numpy.float32 or numpy.float64
        The image's dtype: None for the volume's (integer values rounded);
        numpy.float32 for the values unrounded, from a float32 copy of the
        volume made for the call (exact: every uint8, int16 and uint16 value
        is a float32); numpy.float64 for those float32 values widened.
    max_pixels : int
        The most pixels the result may have (all cuts together for
        cross_sections), from 1 to 2**63 - 1; a larger request is refused before
        anything is allocated. It also bounds a slab's working table
        (columns x samples across).
    max_work_bytes : int
        The most bytes the library may hold while it works (the result, its
        tables, the slab's samples, per-slice arrays and, for
        cross_sections, every thread's tables), from 1 to 2**63 - 1;
        default 2 GiB. The float32 copy of the volume for output is not
        counted.
        A larger request is refused before anything is allocated.
"""

_VALUES = """
    Values are computed in double, rounded half away from zero and clamped
    to an integer output's dtype (float32 is not rounded). The GIL is released while
    the library works; calls from several threads may run at once. A signal
    whose handler raises (Ctrl-C's KeyboardInterrupt) during a call from the
    main thread stops the library at its next tile or cut, and the exception
    follows at once.

    Raises TypeError naming the argument for a volume or path of the wrong
    dtype or number of dimensions, or a keyword of the wrong type,
    ValueError naming the argument for a request the library
    refuses (a degenerate path, a spacing that is not finite and > 0, an
    output of more than max_pixels pixels, work beyond max_work_bytes, a
    keyword outside its range or choices, ...), MemoryError when the result does
    not fit in memory.
"""


def section(
    volume,
    path,
    *,
    pixel_spacing=(1.0, 1.0),
    slice_spacing=1.0,
    slice_positions=None,
    step=None,
    pitch=None,
    sampling="linear",
    smooth=False,
    slab=0.0,
    slab_mode="max",
    rows="first",
    fill=0,
    max_pixels=2**28,
    max_work_bytes=2**31,
    output=None,
    path_order="xy",
):
    volume, keywords = _checked(volume, locals())
    return _reformat.section(volume, _args.points(path, path_order), **keywords)


def _checked(volume, given):
    """The volume to read and the binding's keywords, each checked by name."""
    output = _args.output_type(given["output"])
    volume = readable_volume(volume)
    if output is not None and isinstance(volume, np.ndarray) and volume.ndim == 3 and volume.dtype != np.float32:
        volume = volume.astype(np.float32)
    keywords = {
        "pixel_spacing": given["pixel_spacing"],
        "slice_spacing": _args.real(given["slice_spacing"], "slice_spacing"),
        "slice_positions": given["slice_positions"],
        "step": _args.optional_real(given["step"], "step"),
        "pitch": _args.optional_real(given["pitch"], "pitch"),
        "sampling": _args.choice(given["sampling"], "sampling", ("linear", "nearest")),
        "smooth": _args.flag(given["smooth"], "smooth"),
        "slab": _args.real(given["slab"], "slab"),
        "slab_mode": _args.choice(given["slab_mode"], "slab_mode", ("max", "min", "mean")),
        "rows": _args.choice(given["rows"], "rows", ("first", "last")),
        "fill": _args.real(given["fill"], "fill"),
        "max_pixels": _args.integer(given["max_pixels"], "max_pixels", 1),
        "max_work_bytes": _args.integer(given["max_work_bytes"], "max_work_bytes", 1),
        "widen": output is not None and output == np.dtype(np.float64),
    }
    return volume, keywords


section.__doc__ = (
    """The section of a volume along a path on its slices.

    Columns run along the path at equal arc length (mm, with the pixel
    spacing), floor(length / step) + 1 of them, the left-over part of a step
    shared by both ends. Rows run across the stack at exact positions z from
    the first (or last) slice's position, as many as fit within the stack.

    Parameters
    ----------"""
    + _COMMON
    + """
    Returns
    -------
    Section
        .image (rows, columns) of the output's dtype; .x, .y (columns,) each
        column's slice pixel; .z (rows,) each row's position along the
        stack's normal in mm; .normals (columns, 2) each column's in-plane
        unit normal (x, y) in mm space, the tangent turned by +90 degrees;
        .arc (columns,) mm from the path's first point; .slab_offsets mm.
"""
    + _VALUES
)


def cross_sections(
    volume,
    path,
    every,
    width,
    *,
    pixel_spacing=(1.0, 1.0),
    slice_spacing=1.0,
    slice_positions=None,
    step=None,
    pitch=None,
    sampling="linear",
    smooth=False,
    slab=0.0,
    slab_mode="max",
    rows="first",
    fill=0,
    threads=1,
    max_pixels=2**28,
    workers=None,
    max_work_bytes=2**31,
    output=None,
    path_order="xy",
):
    volume, keywords = _checked(volume, locals())
    keywords["threads"] = _args.integer(threads, "threads", 1, 2**31 - 1)
    if workers is not None and not isinstance(workers, _reformat.Workers):
        raise TypeError(f"workers must be an mpr.Workers or None, not {type(workers).__name__}")
    keywords["workers"] = workers
    return _reformat.cross_sections(
        volume,
        _args.points(path, path_order),
        _args.real(every, "every"),
        _args.real(width, "width"),
        **keywords,
    )


cross_sections.__doc__ = (
    """Straight cuts across a path, perpendicular to it, as dental planning sets them.

    A cut every `every` mm of arc along the path (floor(length / every) + 1
    of them, centred like columns), each the section of the straight line of
    `width` mm through the path along its normal there. A slab of a cut lies
    along the path's tangent.

    Parameters
    ----------
    every : float, mm
        Arc length between cuts.
    width : float, mm
        Length of each cut across the path."""
    + _COMMON
    + """    threads : int
        Threads to draw the cuts on, >= 1.
    workers : Workers, optional
        Threads kept from call to call to draw the cuts on, all of them,
        instead of threads started for the call; threads is then not used.

    Returns
    -------
    CrossSections
        .images (cuts, rows, columns) of the output's dtype; .x, .y (cuts,)
        each cut's centre on the path, slice pixels; .directions (cuts, 2)
        each cut's unit direction (x, y) in mm space; .arc (cuts,) mm along
        the path; .z (rows,) mm along the stack's normal; .column_x,
        .column_y (cuts, columns) slice pixels of every cut's columns.
"""
    + _VALUES
)


def sample_path(path, *, pixel_spacing=(1.0, 1.0), step=None, smooth=False, path_order="xy"):
    """The columns a section of this path would have, for plotting.

    Parameters
    ----------
    path : array_like (N, 2)
        Points on a slice in pixels: (x, y) = (column, row) by default.
    path_order : "xy" or "rc"
        The order of each point: (x, y), or (row, column) as the volume's
        axes run; the result is (x, y) either way.
    pixel_spacing : (float, float), mm
        (row spacing, column spacing), as for section.
    step : float, mm, optional
        Arc length between columns; default the smaller pixel spacing.
    smooth : bool
        A centripetal Catmull-Rom spline through the points.

    Returns
    -------
    PathSamples
        .x, .y (columns,) slice pixels; .normals (columns, 2) in-plane unit
        normals (x, y) in mm space; .arc (columns,) mm from the first point.

    Raises TypeError for a path that is not (N, 2) real numbers, ValueError
    for a degenerate path or a spacing or step that is not finite and > 0.
    """
    return _reformat.sample_path(
        _args.points(path, path_order),
        pixel_spacing=pixel_spacing,
        step=_args.optional_real(step, "step"),
        smooth=_args.flag(smooth, "smooth"),
    )


def _to_nifti(self, path, *, source=None):
    return _writing.write_nifti(self, path, source)


def _to_dicom(self, folder, *, source=None, description="Reformat"):
    _writing.write_dicom(self, folder, source, description)


_to_nifti.__doc__ = "to_nifti(path, *, source=None) -> str\n\n        " + _writing.TO_NIFTI_DOC
_to_dicom.__doc__ = 'to_dicom(folder, *, source=None, description="Reformat") -> None\n\n        ' + _writing.TO_DICOM_DOC
for _kind in (Section, CrossSections):
    setattr(_kind, "to_nifti", _to_nifti)
    setattr(_kind, "to_dicom", _to_dicom)
