"""Planes at any angle, linked orthogonal views and 3-D centrelines, in patient mm (mpr::reformat)."""

import collections.abc
import dataclasses
import numbers
import operator
from typing import Dict

import numpy as np

from . import _reformat, _writing
from ._dicom import Series
from ._volumes import VOLUME_TYPES, readable_volume

__all__ = [
    "plane",
    "cpr",
    "centreline_sections",
    "orthogonal_views",
    "Plane",
    "CurvedReformat",
    "CentrelineSections",
    "OrthogonalViews",
    "ViewPlane",
    "CrossLine",
]

_INT_MAX = 2**31 - 1
_LONG_MAX = 2**63 - 1

# The geometry keywords' defaults, compared by identity: with a Series,
# passing any of them at all is refused, whatever its value.
_PIXEL_SPACING = (1.0, 1.0)
_SLICE_SPACING = 1.0
_ORIGIN = (0.0, 0.0, 0.0)
_ORIENTATION = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0))


def _type_name(value):
    return type(value).__name__


def _number(value, name):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {_type_name(value)}")
    return float(value)


def _optional_number(value, name):
    return None if value is None else _number(value, name)


def _integer(value, name, low, high):
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {_type_name(value)}") from None
    if not low <= value <= high:
        raise ValueError(f"{name} must be between {low} and {high}, not {value}")
    return value


def _choice(value, name, accepted):
    if not isinstance(value, str) or value not in accepted:
        listed = ", ".join(repr(a) for a in accepted)
        raise ValueError(f"{name} must be one of {listed}, not {value!r}")
    return value


def _reals(value, name, shape, what):
    """value as a C-ordered float64 array of the given shape (None: any
    length along that axis); TypeError naming the argument otherwise."""
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{name} must be {what}, not {_type_name(value)}")
    try:
        arr = np.asarray(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be {what}") from None
    if arr.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be {what}, not of {arr.dtype}")
    if arr.ndim != len(shape) or any(want is not None and have != want for have, want in zip(arr.shape, shape)):
        raise TypeError(f"{name} must be {what}, not of shape {arr.shape}")
    return np.ascontiguousarray(arr, dtype=np.float64)


def _vector(value, name):
    return tuple(_reals(value, name, (3,), "three numbers (x, y, z) in patient mm").tolist())


def _centreline(value):
    points = _reals(value, "centreline", (None, 3), "an (N, 3) array of points (x, y, z) in patient mm")
    if points.shape[0] > _INT_MAX:
        raise ValueError(f"centreline has more than {_INT_MAX} points")
    return points


def _geometry(volume, pixel_spacing, slice_spacing, slice_positions, origin, orientation):
    """The volume's voxels and their geometry, from a Series or from the
    keywords. The voxels are not converted yet: that waits until every
    other argument has been checked, so that a refusal copies nothing."""
    if isinstance(volume, Series):
        given = [
            name
            for name, value, default in (
                ("pixel_spacing", pixel_spacing, _PIXEL_SPACING),
                ("slice_spacing", slice_spacing, _SLICE_SPACING),
                ("slice_positions", slice_positions, None),
                ("origin", origin, _ORIGIN),
                ("orientation", orientation, _ORIENTATION),
            )
            if value is not default
        ]
        if given:
            raise TypeError(
                f"{', '.join(given)}: a Series brings its own geometry; pass series.volume to give another"
            )
        series = volume
        return series.volume, _geometry(
            None,
            tuple(series.pixel_spacing),
            float(series.slice_spacing),
            series.slice_positions,
            tuple(series.origin),
            tuple(series.orientation),
        )[1]
    pair = _reals(pixel_spacing, "pixel_spacing", (2,), "a pair (row spacing, column spacing) in mm")
    positions = None
    if slice_positions is not None:
        positions = _reals(slice_positions, "slice_positions", (None,), "a 1-D array of positions in mm")
    try:
        directions = np.asarray(orientation, dtype=np.float64)
    except (TypeError, ValueError):
        directions = None
    if directions is None or directions.size != 6 or directions.shape not in ((6,), (2, 3)):
        raise TypeError(
            "orientation must be the row and column directions, ((x, y, z), (x, y, z)) or six numbers "
            "as Series.orientation holds them"
        )
    directions = directions.reshape(2, 3)
    geometry = {
        "pixel_spacing": (float(pair[0]), float(pair[1])),
        "slice_spacing": _number(slice_spacing, "slice_spacing"),
        "slice_positions": positions,
        "origin": _vector(origin, "origin"),
        "row_direction": tuple(directions[0].tolist()),
        "column_direction": tuple(directions[1].tolist()),
    }
    for i, spacing in enumerate(geometry["pixel_spacing"]):
        if not (np.isfinite(spacing) and spacing > 0):
            raise ValueError(f"pixel_spacing[{i}] must be finite and positive, not {spacing!r}")
    return volume, geometry


def _options(sampling, slab, slab_mode, fill, threads, workers, max_pixels, max_work_bytes):
    if workers is not None and not isinstance(workers, _reformat.Workers):
        raise TypeError(f"workers must be an mpr.Workers or None, not {_type_name(workers)}")
    return {
        "sampling": _choice(sampling, "sampling", ("linear", "nearest", "cubic")),
        "slab": _number(slab, "slab"),
        "slab_mode": _choice(slab_mode, "slab_mode", ("max", "min", "mean")),
        "fill": _number(fill, "fill"),
        "threads": _integer(threads, "threads", 1, _INT_MAX),
        "max_pixels": _integer(max_pixels, "max_pixels", 1, _LONG_MAX),
        "max_work_bytes": _integer(max_work_bytes, "max_work_bytes", 1, _LONG_MAX),
        "workers": workers,
    }


def _shape(shape):
    sequence = isinstance(shape, (collections.abc.Sequence, np.ndarray)) and not isinstance(shape, (str, bytes))
    if not sequence or len(shape) != 2:
        raise TypeError("shape must be a pair (rows, columns) of integers")
    return (_integer(shape[0], "shape[0]", 1, _INT_MAX), _integer(shape[1], "shape[1]", 1, _INT_MAX))


def _repr(kind, label, image, **extra):
    details = "".join(f", {key} {value}" for key, value in extra.items())
    return f"<mpr.{kind} {label} {image.shape} {image.dtype}{details}>"


@dataclasses.dataclass(frozen=True, repr=False, eq=False)
class Plane:
    """A plane through the volume: .image (rows, columns) and where every pixel lies.

    affine    4 x 4: (column, row, 0, 1) -> patient mm (LPS); its third
              column is the unit normal, so (column, row, d, 1) is d mm off
              the plane (the slab's samples lie at d in slab_offsets).
    center    the plane's centre, patient mm (the middle of the image).
    u, v      unit: the way the columns grow, the way the rows grow.
    normal    u x v.
    spacing   mm between neighbouring pixels, along u and along v.
    slab_offsets  mm along the normal of each slab sample; [0.0] without a slab.
    """

    image: np.ndarray
    affine: np.ndarray
    center: np.ndarray
    u: np.ndarray
    v: np.ndarray
    normal: np.ndarray
    spacing: float
    slab_offsets: np.ndarray

    def __repr__(self):
        return _repr("Plane", "image", self.image, spacing=self.spacing)

    def to_nifti(self, path, *, source=None):
        return _writing.write_nifti(self, path, source)

    def to_dicom(self, folder, *, source=None, description="Reformat"):
        _writing.write_dicom(self, folder, source, description)

    to_nifti.__doc__ = _writing.TO_NIFTI_DOC
    to_dicom.__doc__ = _writing.TO_DICOM_DOC


@dataclasses.dataclass(frozen=True, repr=False, eq=False)
class CurvedReformat:
    """A reformat along a centreline: .image has one row per centreline sample.

    points    (rows, 3): the resampled centreline, patient mm; row r's
              column c lies at points[r] + (c - (columns - 1) / 2) * spacing
              * frames[r, 0].
    tangents  (rows, 3): the unit tangent at each sample.
    frames    (rows, 2, 3): per row the unit lateral axis its columns step
              along and the unit normal its slab runs along (the
              rotation-minimising frame turned by angle; for "stretched" one
              fixed axis across the view and the view direction).
    arc       (rows,): mm along the curve from its first point.
    spacing   mm between columns; step: mm of arc between rows.
    slab_offsets  mm along frames[:, 1] of each slab sample.
    """

    image: np.ndarray
    points: np.ndarray
    tangents: np.ndarray
    frames: np.ndarray
    arc: np.ndarray
    spacing: float
    step: float
    slab_offsets: np.ndarray

    def __repr__(self):
        return _repr("CurvedReformat", "image", self.image, spacing=self.spacing, step=self.step)

    def to_nifti(self, path, *, source=None):
        return _writing.write_nifti(self, path, source)

    def to_dicom(self, folder, *, source=None, description="Reformat"):
        _writing.write_dicom(self, folder, source, description)

    to_nifti.__doc__ = _writing.TO_NIFTI_DOC
    to_dicom.__doc__ = _writing.TO_DICOM_DOC


@dataclasses.dataclass(frozen=True, repr=False, eq=False)
class CentrelineSections:
    """Cuts perpendicular to a centreline: .images (cuts, rows, columns) and each cut's plane.

    affines   (cuts, 4, 4): cut k's (column, row, 0, 1) -> patient mm, its
              third column the tangent (the cut's normal).
    points    (cuts, 3): where each cut crosses the centreline, its centre.
    tangents  (cuts, 3): the centreline's unit tangent there.
    u, v      (cuts, 3): each cut's unit column and row directions (the
              frame's lateral and normal axes turned by angle).
    arc       (cuts,): mm along the centreline from its first point.
    spacing   mm between pixels; slab_offsets: mm along the tangent.
    """

    images: np.ndarray
    affines: np.ndarray
    points: np.ndarray
    tangents: np.ndarray
    u: np.ndarray
    v: np.ndarray
    arc: np.ndarray
    spacing: float
    slab_offsets: np.ndarray

    def __repr__(self):
        return _repr("CentrelineSections", "images", self.images, spacing=self.spacing)

    def to_nifti(self, path, *, source=None):
        return _writing.write_nifti(self, path, source)

    def to_dicom(self, folder, *, source=None, description="Reformat"):
        _writing.write_dicom(self, folder, source, description)

    to_nifti.__doc__ = _writing.TO_NIFTI_DOC
    to_dicom.__doc__ = _writing.TO_DICOM_DOC


@dataclasses.dataclass(frozen=True, eq=False)
class CrossLine:
    """Where another view's plane cuts this one: the line through point along
    direction (unit, patient mm); along is the same direction in the view's
    own axes (along u, along v), for drawing it as a crosshair."""

    point: np.ndarray
    direction: np.ndarray
    along: np.ndarray


@dataclasses.dataclass(frozen=True, eq=False)
class ViewPlane:
    """One of the linked views: a plane through the point, with axes as mpr.plane takes them.

    lines maps each other view's name to the CrossLine where it cuts this one.
    """

    name: str
    center: np.ndarray
    u: np.ndarray
    v: np.ndarray
    normal: np.ndarray
    lines: Dict[str, CrossLine]

    @property
    def axes(self):
        """(u, v), as mpr.plane's axes."""
        return (self.u, self.v)


@dataclasses.dataclass(frozen=True, eq=False)
class OrthogonalViews:
    """The three linked views through one point: .axial, .coronal, .sagittal (ViewPlane each)."""

    axial: ViewPlane
    coronal: ViewPlane
    sagittal: ViewPlane

    def __iter__(self):
        return iter((self.axial, self.coronal, self.sagittal))


_GEOMETRY_DOC = """    pixel_spacing : (float, float), mm
        (row spacing, column spacing) of the volume, as DICOM's Pixel Spacing.
    slice_spacing : float, mm
        Distance between neighbouring slices of an even stack.
    slice_positions : array_like (slices,), mm, optional
        Each slice's position along the stack's normal (row direction x
        column direction), strictly rising or falling, possibly uneven:
        absolute (the normal's dot product with each Image Position) or
        relative to the first slice; replaces slice_spacing.
    origin : (x, y, z), mm
        Patient position (LPS) of the centre of pixel (0, 0) of the first
        slice, as DICOM's Image Position (Patient).
    orientation : ((x, y, z), (x, y, z)) or six numbers
        The row direction (the way the column index grows) and the column
        direction (the way the row index grows), unit and perpendicular
        within 1e-4, as DICOM's Image Orientation (Patient) and
        Series.orientation hold them. Voxel [k, row, column] then lies at
        origin + column * pixel_spacing[1] * row direction + row *
        pixel_spacing[0] * column direction + (position[k] - position[0]) *
        normal. Without these keywords the volume sits at the origin, axis
        aligned.
"""

_VOLUME_DOC = (
    """
    volume : numpy.ndarray [slice, row, column], or mpr.Series
        The voxels: """
    + VOLUME_TYPES
    + """
        A Series brings its volume and geometry (origin, orientation,
        pixel spacing and its slices' own positions); the geometry keywords
        are then refused. Its stored values are sampled (apply slope and
        intercept to the result)."""
)

_SAMPLING_DOC = """
    sampling : "linear", "nearest" or "cubic"
        Trilinear at the slices' real positions, the nearest voxel, or a
        separable cubic convolution (Keys, a = -0.5; taps beyond the edge
        repeat the edge voxel).
    slab : float, mm
        Thickness of a slab along the result's normal, 0 for none.
    slab_mode : "max", "min" or "mean"
        How the slab's samples combine.
    fill : float
        Value of samples whose centre lies outside the volume (they read
        nothing); rounded and clamped to the result's type, NaN only for
        float32.
    threads : int
        Threads to draw on, >= 1.
    workers : mpr.Workers, optional
        Threads kept from call to call, used instead of threads.
    max_pixels : int
        The most pixels the result may have, >= 1; a larger request is
        refused before anything is allocated. It also bounds a slab (its
        samples across a row).
    max_work_bytes : int
        The most bytes the library may hold while it works (the result, the
        rows' tables, the slab's scratch on every thread, a centreline's
        frames, per-slice arrays), at least 1; default 2 GiB. A larger
        request is refused before anything is allocated.
"""

_VALUES_DOC = """
    Values are computed in double, rounded half away from zero and clamped
    to the result's type (float32 is not rounded). The GIL is released while
    the library works; calls from several threads may run at once. A signal
    whose handler raises (Ctrl-C's KeyboardInterrupt) during a call from the
    main thread stops the library at its next band of rows, and the
    exception follows at once.

    Raises TypeError for an argument of the wrong kind (a volume of another
    dtype, a centre that is not three numbers, geometry keywords beside a
    Series), ValueError naming the argument for a value the library refuses
    (axes that are not unit and perpendicular, a size or spacing out of
    range, fewer than two distinct centreline points, a result beyond
    max_pixels, work beyond max_work_bytes, ...), MemoryError when the result does not fit in memory.
"""


def plane(
    volume,
    center,
    axes,
    shape,
    *,
    spacing=None,
    sampling="linear",
    slab=0.0,
    slab_mode="max",
    fill=0,
    threads=1,
    workers=None,
    max_pixels=268435456,
    max_work_bytes=2**31,
    pixel_spacing=_PIXEL_SPACING,
    slice_spacing=_SLICE_SPACING,
    slice_positions=None,
    origin=_ORIGIN,
    orientation=_ORIENTATION,
):
    voxels, geometry = _geometry(volume, pixel_spacing, slice_spacing, slice_positions, origin, orientation)
    center = _vector(center, "center")
    uv = _reals(axes, "axes", (2, 3), "a pair (u, v) of unit vectors in patient mm")
    rows, columns = _shape(shape)
    options = _options(sampling, slab, slab_mode, fill, threads, workers, max_pixels, max_work_bytes)
    spacing = _optional_number(spacing, "spacing")
    result = _reformat.plane(
        readable_volume(voxels),
        geometry,
        options,
        center,
        tuple(uv[0].tolist()),
        tuple(uv[1].tolist()),
        rows,
        columns,
        spacing,
    )
    return Plane(**result)


plane.__doc__ = (
    """A section through any plane of the volume, in patient millimetres.

    Pixel (column c, row r) of the (rows, columns) image lies at
    center + (c - (columns - 1) / 2) * spacing * u
           + (r - (rows - 1) / 2) * spacing * v.

    Parameters
    ----------"""
    + _VOLUME_DOC
    + """
    center : (x, y, z), mm
        The plane's centre in patient coordinates (LPS).
    axes : (u, v)
        Unit, perpendicular (within 1e-6) vectors: the way the columns grow
        and the way the rows grow; the normal is u x v. orthogonal_views
        gives those of the axial, coronal and sagittal views.
    shape : (rows, columns)
        The image's size in pixels, each >= 1.
    spacing : float, mm, optional
        Between neighbouring pixels; default the smallest of the volume's
        pixel spacings and slice gaps."""
    + _SAMPLING_DOC
    + _GEOMETRY_DOC
    + """
    Returns
    -------
    Plane
        .image (rows, columns) of the volume's (converted) dtype; .affine
        4 x 4 mapping (column, row, 0, 1) to patient mm; .center, .u, .v,
        .normal, .spacing, .slab_offsets.
"""
    + _VALUES_DOC
)


def cpr(
    volume,
    centreline,
    width,
    *,
    kind="straightened",
    angle=0.0,
    up=None,
    step=None,
    spacing=None,
    smooth=True,
    view_direction=(0.0, 1.0, 0.0),
    sampling="linear",
    slab=0.0,
    slab_mode="max",
    fill=0,
    threads=1,
    workers=None,
    max_pixels=268435456,
    max_work_bytes=2**31,
    pixel_spacing=_PIXEL_SPACING,
    slice_spacing=_SLICE_SPACING,
    slice_positions=None,
    origin=_ORIGIN,
    orientation=_ORIENTATION,
):
    voxels, geometry = _geometry(volume, pixel_spacing, slice_spacing, slice_positions, origin, orientation)
    points = _centreline(centreline)
    args = (
        geometry,
        _options(sampling, slab, slab_mode, fill, threads, workers, max_pixels, max_work_bytes),
        points,
        bool(smooth),
        None if up is None else _vector(up, "up"),
        _choice(kind, "kind", ("straightened", "stretched")),
        _number(width, "width"),
        _number(angle, "angle"),
        _optional_number(step, "step"),
        _optional_number(spacing, "spacing"),
        _vector(view_direction, "view_direction"),
    )
    result = _reformat.curved_reformat(readable_volume(voxels), *args)
    return CurvedReformat(**result)


_CENTRELINE_DOC = """
    centreline : array_like (N, 3), mm
        Points (x, y, z) in patient coordinates (LPS), at least two of them
        distinct; repeated consecutive points are dropped.
    smooth : bool
        A centripetal Catmull-Rom spline through the points (default), or
        the polyline.
    up : (x, y, z), optional
        Where the first frame's normal points (made perpendicular to the
        first tangent); default the patient's front (0, -1, 0), or the head
        (0, 0, 1) where the line starts within 25 degrees of front-back.
        The frames then turn along the curve without twist
        (rotation-minimising: they neither flip nor spin where the curve
        runs straight or bends the other way)."""

cpr.__doc__ = (
    """A curved planar reformat along a 3-D centreline (a vessel, a nerve canal, an airway).

    The centreline is resampled every step mm of arc, floor(length / step)
    + 1 samples, the left-over part of a step shared by both ends; each
    sample is one row, the vessel running down the image. Columns lie
    spacing mm apart across it, floor(width / spacing) + 1 of them centred
    on the centreline.

    Parameters
    ----------"""
    + _VOLUME_DOC
    + _CENTRELINE_DOC
    + """
    width : float, mm
        Across the image, centred on the centreline; > 0.
    kind : "straightened" or "stretched"
        Straightened: each row along its sample's lateral axis, the view
        turning around the centreline by angle. Stretched: the curve kept
        in its plane of view, every row along one fixed axis perpendicular
        to view_direction (turned by angle around the line from the first
        point to the last) and to that line; lengths along the vessel stay
        true in both.
    angle : float, degrees
        Turns the view around the centreline (around its chord for
        "stretched").
    step : float, mm, optional
        Arc length between rows; default the smallest voxel spacing.
    spacing : float, mm, optional
        Between columns; default the smallest voxel spacing.
    view_direction : (x, y, z)
        "stretched" only: the direction the curve is seen along; default
        from the front (0, 1, 0), not along the chord."""
    + _SAMPLING_DOC
    + _GEOMETRY_DOC
    + """
    The slab runs along each row's normal (frames[:, 1]).

    Returns
    -------
    CurvedReformat
        .image (rows, columns) of the volume's (converted) dtype; .points
        (rows, 3) the resampled centreline; .frames (rows, 2, 3) each row's
        lateral and normal axes; .tangents (rows, 3); .arc (rows,) mm;
        .spacing, .step, .slab_offsets.
"""
    + _VALUES_DOC
)


def centreline_sections(
    volume,
    centreline,
    every,
    width,
    *,
    angle=0.0,
    up=None,
    spacing=None,
    smooth=True,
    sampling="linear",
    slab=0.0,
    slab_mode="max",
    fill=0,
    threads=1,
    workers=None,
    max_pixels=268435456,
    max_work_bytes=2**31,
    pixel_spacing=_PIXEL_SPACING,
    slice_spacing=_SLICE_SPACING,
    slice_positions=None,
    origin=_ORIGIN,
    orientation=_ORIENTATION,
):
    voxels, geometry = _geometry(volume, pixel_spacing, slice_spacing, slice_positions, origin, orientation)
    points = _centreline(centreline)
    args = (
        geometry,
        _options(sampling, slab, slab_mode, fill, threads, workers, max_pixels, max_work_bytes),
        points,
        bool(smooth),
        None if up is None else _vector(up, "up"),
        _number(every, "every"),
        _number(width, "width"),
        _number(angle, "angle"),
        _optional_number(spacing, "spacing"),
    )
    result = _reformat.centreline_sections(readable_volume(voxels), *args)
    return CentrelineSections(**result)


centreline_sections.__doc__ = (
    """Cuts perpendicular to a 3-D centreline, as a stack with each cut's affine.

    A cut every `every` mm of arc (floor(length / every) + 1 of them, the
    left-over part shared by both ends), each a square plane of width mm
    through the centreline with its tangent as the normal:
    floor(width / spacing) + 1 pixels a side. The slab of a cut runs along
    the tangent; the threads draw all cuts at once.

    Parameters
    ----------"""
    + _VOLUME_DOC
    + _CENTRELINE_DOC
    + """
    every : float, mm
        Arc length between cuts, > 0.
    width : float, mm
        Each cut's side, > 0.
    angle : float, degrees
        Turns every cut's axes around the tangent.
    spacing : float, mm, optional
        Between pixels; default the smallest voxel spacing."""
    + _SAMPLING_DOC
    + _GEOMETRY_DOC
    + """
    Returns
    -------
    CentrelineSections
        .images (cuts, rows, columns) of the volume's (converted) dtype;
        .affines (cuts, 4, 4) each mapping (column, row, 0, 1) to patient
        mm; .points, .tangents, .u, .v (cuts, 3); .arc (cuts,) mm;
        .spacing, .slab_offsets.
"""
    + _VALUES_DOC
)

_VIEW_NAMES = ("axial", "coronal", "sagittal")


def orthogonal_views(point, *, rotation=None):
    """The three linked views through a point, as a viewer's crosshairs show them.

    Unturned they are the patient's axial, coronal and sagittal planes
    (whatever a volume's own tilt), in LPS as radiological viewers show
    them:
      axial:    u = +x (to the left), v = +y (to the back), seen from the feet;
      coronal:  u = +x, v = -z (to the feet), seen from the front;
      sagittal: u = +y (to the back), v = -z, seen from the patient's left.
    A rotation turns all three together around the point, into oblique and
    double-oblique planes that stay perpendicular to each other.

    Parameters
    ----------
    point : (x, y, z), mm
        Where the views cross, patient coordinates (LPS).
    rotation : 3 x 3 array_like, optional
        A rotation matrix R (orthonormal, determinant +1, within 1e-6) that
        turns each axis a into R @ a, as
        scipy.spatial.transform.Rotation.as_matrix() gives one.

    Returns
    -------
    OrthogonalViews
        .axial, .coronal, .sagittal: ViewPlane each, with .center (the
        point), .u, .v, .normal, .axes = (u, v) to pass to mpr.plane, and
        .lines {other view's name: CrossLine} where the other two cut it,
        each with .point, .direction (patient mm) and .along (the direction
        in the view's own (u, v), for drawing the crosshair).

    Raises TypeError for a point that is not three numbers or a rotation
    that is not 3 x 3 numbers, ValueError naming it for one that is not
    finite or not a rotation.
    """
    point = _vector(point, "point")
    if rotation is not None:
        matrix = _reals(rotation, "rotation", (3, 3), "a 3 x 3 rotation matrix")
        rotation = tuple(tuple(row) for row in matrix.tolist())
    result = _reformat.orthogonal_views(point, rotation)
    views = []
    for a, name in enumerate(_VIEW_NAMES):
        lines = {
            other: CrossLine(
                point=result["cut_points"][a, b].copy(),
                direction=result["cut_directions"][a, b].copy(),
                along=result["cut_along"][a, b].copy(),
            )
            for b, other in enumerate(_VIEW_NAMES)
            if b != a
        }
        # Copies, so that changing one view's vector leaves the others be.
        center, u, v, normal = result["planes"][a].copy()
        views.append(ViewPlane(name=name, center=center, u=u, v=v, normal=normal, lines=lines))
    return OrthogonalViews(*views)
