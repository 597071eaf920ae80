import os
from dataclasses import dataclass
from typing import List, Literal, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import legacy as legacy

Volume = Union[npt.NDArray[np.uint8], npt.NDArray[np.int16], npt.NDArray[np.uint16], npt.NDArray[np.float32]]
Points = npt.ArrayLike  # (N, 2) of (x, y) slice pixels

class Section:
    image: Volume  # (rows, columns), the volume's dtype
    x: npt.NDArray[np.float64]  # (columns,) slice pixels
    y: npt.NDArray[np.float64]  # (columns,) slice pixels
    z: npt.NDArray[np.float64]  # (rows,) mm along the stack's normal
    normals: npt.NDArray[np.float64]  # (columns, 2) unit (x, y) in mm space
    arc: npt.NDArray[np.float64]  # (columns,) mm
    slab_offsets: npt.NDArray[np.float64]  # mm

class CrossSections:
    images: Volume  # (cuts, rows, columns), the volume's dtype
    x: npt.NDArray[np.float64]  # (cuts,) slice pixels
    y: npt.NDArray[np.float64]  # (cuts,) slice pixels
    directions: npt.NDArray[np.float64]  # (cuts, 2) unit (x, y) in mm space
    arc: npt.NDArray[np.float64]  # (cuts,) mm
    z: npt.NDArray[np.float64]  # (rows,) mm
    column_x: npt.NDArray[np.float64]  # (cuts, columns) slice pixels
    column_y: npt.NDArray[np.float64]  # (cuts, columns) slice pixels
    slab_offsets: npt.NDArray[np.float64]  # mm

class Workers:
    def __init__(self, threads: int) -> None: ...
    @property
    def threads(self) -> int: ...

class PathSamples:
    x: npt.NDArray[np.float64]
    y: npt.NDArray[np.float64]
    normals: npt.NDArray[np.float64]
    arc: npt.NDArray[np.float64]

def section(
    volume: Volume,
    path: Points,
    *,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    step: Optional[float] = None,
    pitch: Optional[float] = None,
    sampling: Literal["linear", "nearest"] = "linear",
    smooth: bool = False,
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    rows: Literal["first", "last"] = "first",
    fill: float = 0,
    max_pixels: int = 268435456,
) -> Section: ...
def cross_sections(
    volume: Volume,
    path: Points,
    every: float,
    width: float,
    *,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    step: Optional[float] = None,
    pitch: Optional[float] = None,
    sampling: Literal["linear", "nearest"] = "linear",
    smooth: bool = False,
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    rows: Literal["first", "last"] = "first",
    fill: float = 0,
    threads: int = 1,
    max_pixels: int = 268435456,
    workers: Optional[Workers] = None,
) -> CrossSections: ...
def sample_path(
    path: Points, *, pixel_spacing: Tuple[float, float] = (1.0, 1.0), step: Optional[float] = None, smooth: bool = False
) -> PathSamples: ...

@dataclass
class Series:
    volume: Union[npt.NDArray[np.int16], npt.NDArray[np.uint16], npt.NDArray[np.float32]]
    pixel_spacing: Tuple[float, float]
    slice_spacing: float
    slice_positions: npt.NDArray[np.float64]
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

def head_phantom(size: int = 320, slices: int = 100, pixel_mm: float = 0.75, slice_mm: float = 2.25) -> Series: ...
def load_dicom(
    folder: Union[str, os.PathLike[str]],
    *,
    series: Union[None, int, str] = None,
    volume: int = 0,
    recursive: bool = False,
    isolated: bool = True,
    max_memory: Optional[float] = None,
    allow_gaps: bool = False,
) -> Series: ...
def load_dicomweb(
    url: Union[str, os.PathLike[str]],
    *,
    series: Union[None, int, str] = None,
    volume: int = 0,
    max_memory: Optional[float] = None,
    allow_gaps: bool = False,
) -> Series: ...
def list_series(
    folder: Union[str, os.PathLike[str]], *, volume: int = 0, recursive: bool = False, isolated: bool = True
) -> List[str]: ...
def load_nifti(
    path: Union[str, os.PathLike[str]], volume: int = 0, *, max_memory: Optional[float] = None
) -> Series: ...
