"""A series as a volume with its geometry (mpr::series): read from DICOM files, or the built-in phantom."""

import dataclasses
import os
import operator
import warnings
from typing import List, Optional, Tuple

import numpy as np

__all__ = ["Series", "load_dicom", "load_dicomweb", "list_series", "head_phantom"]


@dataclasses.dataclass
class Series:
    """A checked stack of parallel slices and where it lies.

    volume           (slices, rows, columns) int16 or uint16 stored values,
                     first slice of the stack first; float32 in rescaled
                     units (slope 1, intercept 0) when the slices have
                     rescales of their own, which warnings then says.
    pixel_spacing    (row spacing, column spacing), mm, as mpr.section takes it.
    slice_spacing    mm between neighbouring slices (the mean gap when
                     they are unevenly spaced or some are missing).
    slice_positions  (slices,) each slice's position along the stack's
                     normal (row direction x column direction), mm: what
                     mpr.section takes for an uneven stack.
    origin           ImagePositionPatient of the first slice, mm.
    orientation      ImageOrientationPatient: along a row, then down a column.
    slope, intercept the first slice's rescale (value = stored * slope +
                     intercept); common_rescale tells whether all share it.
    window           (centre, width) of the middle slice, or None.
    inverted         MONOCHROME1: low values are white.
    series_uid       "" for a NIfTI file or the phantom.
    warnings         findings that are not fatal: files passed over as
                     unreadable, scouts and localizers left out, slices
                     shifted within their plane...
    note             which series (or volume) was taken when there were
                     several, else "".
    skipped          files that are not DICOM images.
    folder           the folder or file read ("built-in phantom").

    NIfTI and DICOM place the slices alike: origin and orientation are in
    DICOM's patient coordinates (LPS: +x left, +y back, +z head), and the
    slices run along row direction x column direction.
    affine (LPS) and affine_ras (nibabel's) map (column, row, slice, 1) to
    patient mm; None for unevenly spaced slices.
    """

    volume: np.ndarray
    pixel_spacing: Tuple[float, float]
    slice_spacing: float
    slice_positions: np.ndarray
    origin: Tuple[float, float, float]
    orientation: Tuple[float, ...]
    slope: float
    intercept: float
    common_rescale: bool
    window: Optional[Tuple[float, float]]
    inverted: bool
    series_uid: str
    warnings: List[str]
    note: str
    skipped: int
    folder: str

    @property
    def affine(self):
        """4 x 4 numpy array mapping (column, row, slice index, 1) to patient
        mm (LPS, as origin and orientation): the columns are the row
        direction times the column spacing, the column direction times the
        row spacing, the normal times the signed gap between slices, and
        origin. None when the slices are not evenly spaced (each within a
        tenth of the mean gap of the even grid, as the reader judges it):
        slice_positions then hold the truth, and mpr.plane and mpr.cpr
        sample at them."""
        from ._geometry import series_affine

        return series_affine(self)

    @property
    def affine_ras(self):
        """affine in nibabel's RAS convention, diag(-1, -1, 1, 1) @ affine.
        nibabel indexes voxels (column, row, slice), the volume's axes
        reversed: nibabel.Nifti1Image(series.volume.T, series.affine_ras).
        None as affine is."""
        from ._geometry import LPS_TO_RAS, series_affine

        affine = series_affine(self)
        return None if affine is None else LPS_TO_RAS @ affine

    def __repr__(self):
        return (
            f"Series({self.folder!r}, volume {self.volume.shape} {self.volume.dtype}, "
            f"pixel_spacing {self.pixel_spacing}, slice_spacing {self.slice_spacing})"
        )


def _series_from(fields, volume, folder):
    return Series(
        volume=volume,
        pixel_spacing=tuple(fields["pixel_spacing"]),
        slice_spacing=fields["slice_spacing"],
        slice_positions=np.asarray(fields["slice_positions"], dtype=np.float64),
        origin=tuple(fields["origin"]),
        orientation=tuple(fields["orientation"]),
        slope=fields["slope"],
        intercept=fields["intercept"],
        common_rescale=fields["common_rescale"],
        window=None if fields["window"] is None else tuple(fields["window"]),
        inverted=fields["inverted"],
        series_uid=fields["series_uid"],
        warnings=list(fields["warnings"]),
        note=fields["note"],
        skipped=fields["skipped"],
        folder=folder,
    )


def head_phantom(size=320, slices=100, pixel_mm=0.75, slice_mm=2.25):
    """The built-in head phantom of mpr-reslice as a Series.

    Signed 16-bit slices of size x size pixels of pixel_mm mm, slices
    slice_mm mm apart, in Hounsfield units (air -1000, soft tissue about 40,
    bone 1100): ellipsoids for the skull, two ventricles, a haematoma, a
    calcification, the eyes and a frontal sinus, on a neck; brain window
    (40, 100). The defaults give a 240 mm field of view and 100 slices.
    """
    from . import _series

    fields = _series.head_phantom(size, slices, pixel_mm, slice_mm)
    return _series_from(fields, fields.pop("volume"), "built-in phantom")


def _max_memory(max_memory):
    return None if max_memory is None else float(max_memory)


def load_dicom(folder, *, series=None, volume=0, recursive=False, isolated=True, max_memory=None, allow_gaps=False):
    """Reads one DICOM series of a folder into a Series (volume and geometry).

    The folder is read by the reader mpr-reslice and mpr-view use, with the
    same rules, messages and refusals:
    - the files directly in folder (recursive=True: and in every folder
      below it) are read with GDCM; files that are not DICOM images are
      skipped and counted (Series.skipped), files GDCM cannot read are
      passed over and named in Series.warnings; folder may also be one
      DICOM file (an enhanced multi-frame image, say) or a NIfTI file;
    - the slices are grouped by SeriesInstanceUID; series=None takes the
      series with the most images (Series.note then names the others),
      series=N the N-th as list_series numbers them (from 1), and a string
      the series of that UID;
    - slices of the series that lie off its stack (scouts, localizers) are
      left out, with a warning naming them;
    - an enhanced multi-frame file gives one slice per frame, placed by its
      functional groups; volume picks one volume of a file that holds
      several (stacks, temporal positions, echoes), counted from 0;
    - a series whose decoded slices would take more than max_memory bytes
      (None: half the machine's memory) is refused from its headers,
      before anything is decoded;
    - the slices must then be equally sized greyscale images, parallel,
      each at a position of its own; they are sorted along their normal.
      Unevenly spaced or missing slices are kept (a warning names the odd
      gap; pass slice_positions to mpr.section); slices whose rescale
      slopes or intercepts differ come back as float32 in rescaled units.
      Where a file could not be read (no permission, an I/O error, a
      damaged file) and the series has a slice missing, it may be that
      file: ValueError then, unless allow_gaps=True.

    GDCM ends the process on some malformed files, so by default the files
    are read in a child process, held to max_memory as well; a file that
    kills it is passed over and named in Series.warnings, as one GDCM
    cannot read. isolated=False reads in this process (faster, for trusted
    data).

    Raises ValueError with the reason (naming the file or slices concerned)
    when the folder holds no usable series: missing folder, no images, a
    series number or UID that names none, a damaged file of the chosen
    series, mixed sizes, slices not parallel or two at one position, a series
    beyond max_memory, and so on. TypeError for a series that is neither
    None, an int nor a str.
    """
    from . import _series

    fields = _series.read_series(
        os.fspath(folder),
        series,
        operator.index(volume),
        bool(recursive),
        bool(isolated),
        _max_memory(max_memory),
        bool(allow_gaps),
    )
    return _series_from(fields, fields.pop("volume"), os.fspath(folder))


def load_dicomweb(url, *, series=None, volume=0, max_memory=None, allow_gaps=False):
    """Reads one series from a DICOMweb server into a Series.

    url is a study (http://HOST:PORT/ROOT/studies/STUDY_UID: its image
    series, the largest that forms a stack unless series= names one as
    list_series(url) numbers them, or by UID) or one series
    (.../studies/STUDY_UID/series/SERIES_UID); a root URL
    (http://HOST:PORT/ROOT) with series=N takes the N-th series that
    list_series(root) lists. Only the chosen series is retrieved (WADO-RS),
    into a private temporary folder that is removed afterwards, and read as
    load_dicom reads a folder; max_memory bounds the bytes retrieved as well
    as the decoded slices; allow_gaps is as for load_dicom.

    Credentials come from the environment, never from the URL:
    MPR_DICOMWEB_TOKEN (a bearer token), else MPR_DICOMWEB_USER and
    MPR_DICOMWEB_PASSWORD; MPR_DICOMWEB_TIMEOUT is how many seconds the
    server may stay silent (30). Redirects are not followed.

    Raises ValueError naming the URL and the HTTP status (or the time-out,
    or what is wrong with the answer) when nothing usable comes back; no
    partial series is ever returned.
    """
    from . import _series

    url = os.fspath(url)
    fields = _series.read_series(
        url, series, operator.index(volume), False, True, _max_memory(max_memory), bool(allow_gaps)
    )
    return _series_from(fields, fields.pop("volume"), url)


def list_series(folder, *, volume=0, recursive=False, isolated=True):
    """The series of a folder, one line each, as mpr-reslice --list prints them.

    Each line gives the series number (what load_dicom's series= takes),
    SeriesInstanceUID, modality, description, number of images (and how many
    lie off the stack), slice size, and pixel and slice spacing, or why the
    series is no stack. Files GDCM cannot read are passed over with a
    warnings.warn naming each. folder, volume, recursive and isolated are as
    for load_dicom; ValueError for a missing folder or one without images.
    folder may also be a DICOMweb URL (see load_dicomweb): a root's studies
    and series, or a study's series, one line per study and one per series
    with the URL that reads it.
    """
    from . import _series

    outcome = _series.list_series(os.fspath(folder), operator.index(volume), bool(recursive), bool(isolated))
    for line in outcome["warnings"]:
        warnings.warn(line, stacklevel=2)
    return list(outcome["lines"])
