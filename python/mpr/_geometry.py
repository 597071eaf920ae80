"""A series' voxel grid as an affine in patient space (LPS, as DICOM), and in nibabel's RAS."""

import numpy as np

__all__ = ["series_affine", "LPS_TO_RAS"]

# x and y change sign from DICOM's LPS to nibabel's RAS; z is the same.
LPS_TO_RAS = np.diag([-1.0, -1.0, 1.0, 1.0])

# As the series reader judges a stack even: every slice within a tenth of
# the mean gap of the even grid.
_EVEN_TOLERANCE = 0.1


def series_affine(series):
    """The 4 x 4 affine mapping (column, row, slice index, 1) of series to
    patient mm (LPS); None when its slices are not evenly spaced, since then
    no affine places every slice."""
    positions = np.asarray(series.slice_positions, dtype=np.float64)
    if positions.size >= 2:
        # Measured against the grid, not neighbour to neighbour, as the
        # reader measures it: rounded positions do not add up.
        step = (positions[-1] - positions[0]) / (positions.size - 1)
        grid = positions[0] + step * np.arange(positions.size)
        if not (np.isfinite(step) and step != 0) or np.any(np.abs(positions - grid) > _EVEN_TOLERANCE * abs(step)):
            return None
    else:
        step = float(series.slice_spacing)
    orientation = np.asarray(series.orientation, dtype=np.float64).reshape(6)
    row_direction, column_direction = orientation[:3], orientation[3:]
    row_spacing, column_spacing = series.pixel_spacing
    affine = np.eye(4)
    affine[:3, 0] = row_direction * column_spacing
    affine[:3, 1] = column_direction * row_spacing
    affine[:3, 2] = np.cross(row_direction, column_direction) * step
    affine[:3, 3] = series.origin
    return affine
