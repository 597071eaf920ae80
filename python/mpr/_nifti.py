"""mpr.load_nifti: a NIfTI-1 or NIfTI-2 file as a Series, through mpr::series (libnifti)."""

import operator
import os

from ._dicom import _max_memory, _series_from

__all__ = ["load_nifti"]


def load_nifti(path, volume=0, *, max_memory=None):
    """Reads one volume of a NIfTI-1 or NIfTI-2 file (.nii, .nii.gz) into a Series.

    The file is read as mpr-reslice reads it: slice k of the Series volume
    is the plane of voxels (i, j, k), i along a row and j down a column, so
    that Series.volume[s, j, i] is the file's voxel (i, j, k) with k = s, or
    with the order of k turned when the file's i x j points against its k
    (a negative determinant of the affine, as in most radiological files):
    slices always run along row direction x column direction. They are
    placed by the sform (when its code is set), else by the qform (when its
    code is set), else by the voxel sizes alone, with a warning; origin and
    orientation are turned from NIfTI's RAS into LPS (the signs of x and y),
    as for DICOM.

    8- and 16-bit integers are kept as they are, with scl_slope and
    scl_inter as slope and intercept; other numbers (32- and 64-bit
    integers, floats) are kept when they are whole numbers that fit 16 bits,
    and otherwise quantised to 65536 steps from their lowest to their
    highest value, with a warning giving the step. cal_min and cal_max, when
    they make a range, become the window.

    volume picks one volume of a file of more than three dimensions (the
    fourth to seventh counted together), from 0; Series.note then says
    which of how many was read. A volume that would take more than
    max_memory bytes (None: half the machine's memory) is refused from the
    header. The file is read in a child process, as load_dicom reads.

    Raises ValueError with the reason naming the file for a file libnifti
    cannot read, a volume out of range, colour or complex voxels, an affine
    whose i and j axes are not perpendicular or have no length, a file of
    one slice, and slices too large; TypeError for a volume that is not an
    integer.
    """
    from . import _series

    path = os.fspath(path)
    fields = _series.read_nifti(path, operator.index(volume), _max_memory(max_memory))
    return _series_from(fields, fields.pop("volume"), path)
