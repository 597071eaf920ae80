"""A series as a volume with its geometry (mpr::series): read from DICOM files, or the built-in phantom."""

import dataclasses
import json
import os
import subprocess
import sys
import tempfile
from typing import List, Optional, Tuple

import numpy as np

__all__ = ["Series", "load_dicom", "head_phantom"]


@dataclasses.dataclass
class Series:
    """A checked, evenly spaced stack of parallel slices and where it lies.

    volume           (slices, rows, columns) int16 or uint16 stored values,
                     first slice of the stack first.
    pixel_spacing    (row spacing, column spacing), mm, as mpr.section takes it.
    slice_spacing    mm between neighbouring slices.
    slice_positions  (slices,) each slice's position along the stack's
                     normal (row direction x column direction), mm.
    origin           ImagePositionPatient of the first slice, mm.
    orientation      ImageOrientationPatient: along a row, then down a column.
    slope, intercept the first slice's rescale (value = stored * slope +
                     intercept); common_rescale tells whether all share it.
    window           (centre, width) of the middle slice, or None.
    inverted         MONOCHROME1: low values are white.
    series_uid, warnings (findings that are not fatal), skipped (files that
                     are not DICOM images), folder.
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
    skipped: int
    folder: str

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


def load_dicom(folder, *, isolated=True):
    """Reads the DICOM series of one folder into a Series (volume and geometry).

    The files directly in folder are read with GDCM and checked as
    mpr-reslice checks them: one series of equally sized greyscale slices,
    parallel and evenly spaced, sorted along their normal. Files that are not
    DICOM images are skipped and counted.

    GDCM ends the process on some malformed files, so by default the files
    are read in a child interpreter; a file that kills it is named in the
    error. isolated=False reads in this process (faster, for trusted data).

    Raises ValueError with the reason (naming the file or slices concerned)
    when the folder holds no usable series: missing folder, no images,
    damaged files, mixed series or sizes, slices not parallel or not evenly
    spaced, and so on.
    """
    folder = os.fspath(folder)
    if not isolated:
        from . import _series

        fields = _series.read_series(folder)
        return _series_from(fields, fields.pop("volume"), folder)
    with tempfile.TemporaryDirectory(prefix="mpr-dicom-") as scratch:
        package_parent = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [package_parent, env.get("PYTHONPATH")]))
        child = subprocess.run(
            [sys.executable, "-m", "mpr._dicom_child", folder, scratch],
            env=env,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        outcome_path = os.path.join(scratch, "outcome.json")
        if child.returncode == 0 and os.path.exists(outcome_path):
            with open(outcome_path, encoding="utf-8") as f:
                outcome = json.load(f)
            if "error" in outcome:
                raise ValueError(outcome["error"])
            volume = np.load(os.path.join(scratch, "volume.npy"))
            return _series_from(outcome, volume, folder)
        started = [line for line in child.stdout.splitlines() if line]
        if started and child.returncode < 0:
            raise ValueError(f"{started[-1]} cannot be read: GDCM gave up on it (a damaged file?)")
        detail = child.stderr.strip().splitlines()[-1:] or [f"status {child.returncode}"]
        raise RuntimeError(f"reading {folder} failed: {detail[0]}")
