"""Results written as NIfTI or derived DICOM through the tool's writers
(mpr::series), placed in the patient by the source series' geometry."""

import os

import numpy as np

__all__ = ["section_images", "write_nifti", "write_dicom", "TO_NIFTI_DOC", "TO_DICOM_DOC"]

_SLAB_NAMES = {"max": "MIP", "min": "MINIP", "mean": "MEAN"}


class _Frame:
    """Where slice pixel (x, y) at position z along the stack's normal lies:
    the source series' patient frame (LPS mm), or without a source the
    volume's own mm frame (x along a row, y down a column, z the normal,
    pixel (0, 0) of the first slice at 0)."""

    def __init__(self, result, source):
        rows_mm, columns_mm = (float(v) for v in result.pixel_spacing)
        if source is None:
            origin, r, c = np.zeros(3), np.array([1.0, 0, 0]), np.array([0.0, 1, 0])
        else:
            spacing = tuple(float(v) for v in source.pixel_spacing)
            if not np.allclose(spacing, (rows_mm, columns_mm), rtol=1e-9, atol=0):
                raise ValueError(
                    f"source: the result was cut at pixel_spacing {(rows_mm, columns_mm)}, not at the series' "
                    f"{spacing}: pass the series whose volume and geometry it was cut from"
                )
            origin = np.asarray(source.origin, dtype=np.float64)
            r = np.asarray(source.orientation[:3], dtype=np.float64)
            c = np.asarray(source.orientation[3:], dtype=np.float64)
        self.origin, self.r, self.c, self.n = origin, r, c, np.cross(r, c)
        self.rows_mm, self.columns_mm = rows_mm, columns_mm
        self.first_z = float(result.first_slice_z)

    def points(self, x, y, z):
        """(..., 3) patient points of slice pixels x, y (same shape) at z mm."""
        x, y = np.asarray(x, dtype=np.float64), np.asarray(y, dtype=np.float64)
        return (
            self.origin
            + (x * self.columns_mm)[..., None] * self.r
            + (y * self.rows_mm)[..., None] * self.c
            + (z - self.first_z) * self.n
        )

    def direction(self, mm_xy):
        """A direction (x, y) in the slice's mm space as a patient vector."""
        return mm_xy[0] * self.r + mm_xy[1] * self.c


def _row_step(result, frame, fallback):
    """How rows step: the patient direction and the pitch, mm."""
    z = np.asarray(result.z)
    if z.size < 2:
        return frame.n, fallback
    step = float(z[1] - z[0])
    return (frame.n if step > 0 else -frame.n), abs(step)


def _patient_images(result):
    """The images of a result already in patient mm (plane, cpr,
    centreline_sections), as section_images gives them."""
    if hasattr(result, "affines"):
        pixels = np.asarray(result.images)
        planes = [
            (tuple(a[:3, 3]), tuple(u), tuple(v), result.spacing, result.spacing)
            for a, u, v in zip(result.affines, result.u, result.v)
        ]
        return pixels, planes, False, None
    if hasattr(result, "affine"):
        plane = (tuple(result.affine[:3, 3]), tuple(result.u), tuple(result.v), result.spacing, result.spacing)
        return np.asarray(result.image)[None], [plane], False, None
    # A cpr's rows follow the centreline and its columns turn with it: no
    # plane and no one column line hold it, so only its steps go with it.
    first = np.asarray(result.points[0])
    plane = (tuple(first), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), result.step, result.spacing)
    return np.asarray(result.image)[None], [plane], True, None


def section_images(result, source):
    """The result's pixels (images, rows, columns), one plane tuple per image,
    whether they are curved, and the curved images' column points."""
    if not hasattr(result, "first_slice_z"):
        return _patient_images(result)
    frame = _Frame(result, source)
    if hasattr(result, "images"):
        pixels = np.asarray(result.images)
        planes = []
        for k in range(pixels.shape[0]):
            first = frame.points(result.column_x[k], result.column_y[k], result.z[0])
            step = float(np.linalg.norm(first[1] - first[0])) if first.shape[0] > 1 else None
            down, pitch = _row_step(result, frame, step or 1.0)
            along = frame.direction(result.directions[k])
            planes.append((tuple(first[0]), tuple(along), tuple(down), pitch, step or pitch))
        return pixels, planes, False, None
    pixels = np.asarray(result.image)[None]
    first = frame.points(result.x, result.y, result.z[0])
    arc = np.asarray(result.arc)
    step = float(arc[1] - arc[0]) if arc.size > 1 else None
    down, pitch = _row_step(result, frame, step or 1.0)
    normals = np.asarray(result.normals)
    # A straight path's columns share one normal: the section is a plane.
    flat = bool(np.all(np.abs(normals - normals[0]) <= 1e-12))
    tangent = frame.direction((normals[0][1], -normals[0][0]))
    plane = (tuple(first[0]), tuple(tangent), tuple(down), pitch, step or pitch)
    if flat:
        return pixels, [plane], False, None
    return pixels, [plane], True, (first[None] if source is not None else None)


def _checked_pixels(pixels):
    if pixels.dtype not in (np.dtype(np.int16), np.dtype(np.uint16), np.dtype(np.uint8)):
        raise TypeError(
            f"the writers take int16, uint16 or uint8 images (the stored values of a series), not {pixels.dtype}: "
            "cut the series' own volume without output= to write it"
        )
    return np.ascontiguousarray(pixels)


def _scale(source):
    if source is None:
        return (1.0, 0.0, None, False)
    return (float(source.slope), float(source.intercept), source.window, bool(source.inverted))


def _checked_source(source):
    from ._dicom import Series

    if source is not None and not isinstance(source, Series):
        raise TypeError(f"source must be the mpr.Series the result was cut from, or None, not {type(source).__name__}")
    return source


def write_nifti(result, path, source):
    from . import _build, _series

    if not _build.HAVE_NIFTI:
        raise RuntimeError("this build of mpr has no NIfTI writer (libnifti2 was not found)")
    source = _checked_source(source)
    pixels, planes, curved, points = section_images(result, source)
    return _series.write_nifti(os.fspath(path), _checked_pixels(pixels), planes, curved, points, _scale(source))


def write_dicom(result, folder, source, description):
    from . import _build, _series

    if not _build.HAVE_DICOM:
        raise RuntimeError("this build of mpr has no DICOM writer (GDCM was not found)")
    source = _checked_source(source)
    if not isinstance(description, str):
        raise TypeError(f"description must be a str, not {type(description).__name__}")
    pixels, planes, curved, points = section_images(result, source)
    offsets = np.asarray(result.slab_offsets)
    mode = getattr(result, "slab_mode", "")
    thickness = float(offsets[-1] - offsets[0]) if mode and offsets.size > 1 else planes[0][3]
    kind = type(result).__name__
    derivation = f"{kind} by libmpr (mpr), {pixels.shape[1]} rows of {pixels.shape[2]} columns"
    _series.write_dicom(
        os.fspath(folder),
        _checked_pixels(pixels),
        planes,
        curved,
        points,
        _scale(source),
        None if source is None else source.dicom_source,
        description,
        _SLAB_NAMES.get(mode, ""),
        thickness,
        derivation,
        _curve_note(result),
    )


def _curve_note(result):
    """What a cpr's rows and columns are, for its DICOM comments."""
    if not hasattr(result, "frames"):
        return ""
    return (
        f"curved reformat along a 3-D centreline: each row a sample {result.step:g} mm of arc apart, "
        f"its columns {result.spacing:g} mm apart across the centreline"
    )


TO_NIFTI_DOC = """Writes the result as one NIfTI file (.nii or .nii.gz) with the tool's writer.

        source: the mpr.Series it was cut from, whose rescale and window
        go with it. A section or cross-sections result is placed by the
        source's patient frame (it must have been cut from its volume, at
        its pixel_spacing and slice_positions or slice_spacing); None places
        it in the volume's own mm frame (x along a row, y down a column, z
        along the normal, pixel (0, 0) of the first slice at the origin)
        with no rescale. A plane, cpr or centreline_sections result is in
        patient mm already. A flat result (cross-sections, a section of
        a straight path) gets the affine of its planes, converted to RAS;
        cross-sections are one volume, k the cut, with an affine only where
        the cuts are parallel and evenly spaced. A section of a curved path
        has no affine: the file holds the pixels with the pitch and the
        column step along the curve as voxel sizes, and the returned
        warning says so; a cpr likewise, with the arc step between rows
        and the column spacing (its points, tangents and frames are the
        result's, not the file's). Returns the writer's warning ("" for
        none).

        TypeError for float images (write the series' own int16 or uint16
        volume's cut), ValueError with the writer's reason otherwise; the
        file appears only when complete."""

TO_DICOM_DOC = """Writes the result as a new derived DICOM series in folder (which must not
        exist or be empty), one file per image (cut0001.dcm, ...), with the
        tool's writer.

        source: the mpr.Series it was cut from; the images take over its
        patient, study, frame of reference and equipment, cite its instances
        in the Source Image Sequence, and carry its rescale and window. A
        flat image has its Image Position, Orientation and Pixel Spacing in
        the source's frame; a section of a curved path, and a cpr, is a
        Secondary Capture with its row and column steps as Pixel Spacing
        and no position. None starts
        a study and frame of reference of their own, in the volume's mm
        frame. description is the Series Description.

        TypeError for float images, ValueError with the writer's reason
        otherwise; the folder appears only with every file."""
