import os
from dataclasses import dataclass
from typing import Dict, Iterator, List, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import legacy as legacy

Volume = Union[npt.NDArray[np.uint8], npt.NDArray[np.int16], npt.NDArray[np.uint16], npt.NDArray[np.float32]]
Points = npt.ArrayLike  # (N, 2) of (x, y) slice pixels
# What the reformats take: the four types read in place, the others converted once
# (float64, int32 to float32; int8 to int16; big-endian to the machine's order).
VolumeIn = Union[Volume, npt.NDArray[np.float64], npt.NDArray[np.int32], npt.NDArray[np.int8], npt.ArrayLike]
Vector = Union[Tuple[float, float, float], Sequence[float], npt.NDArray[np.float64]]
Floats = npt.NDArray[np.float64]
Sampling3 = Literal["linear", "nearest", "cubic"]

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
    volume: VolumeIn,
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
    max_work_bytes: int = 2147483648,
) -> Section: ...
def cross_sections(
    volume: VolumeIn,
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
    max_work_bytes: int = 2147483648,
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
    @property
    def affine(self) -> Optional[Floats]: ...  # 4 x 4, (column, row, slice, 1) -> LPS mm
    @property
    def affine_ras(self) -> Optional[Floats]: ...  # diag(-1, -1, 1, 1) @ affine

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

class Plane:
    image: Volume  # (rows, columns)
    affine: Floats  # 4 x 4: (column, row, 0, 1) -> patient mm
    center: Floats  # (3,)
    u: Floats
    v: Floats
    normal: Floats
    spacing: float
    slab_offsets: Floats

class CurvedReformat:
    image: Volume  # (rows, columns): one row per centreline sample
    points: Floats  # (rows, 3)
    tangents: Floats  # (rows, 3)
    frames: Floats  # (rows, 2, 3): lateral and normal axes
    arc: Floats  # (rows,) mm
    spacing: float
    step: float
    slab_offsets: Floats

class CentrelineSections:
    images: Volume  # (cuts, rows, columns)
    affines: Floats  # (cuts, 4, 4)
    points: Floats  # (cuts, 3)
    tangents: Floats
    u: Floats
    v: Floats
    arc: Floats  # (cuts,) mm
    spacing: float
    slab_offsets: Floats

class CrossLine:
    point: Floats
    direction: Floats
    along: Floats  # (2,): the direction along the view's (u, v)

class ViewPlane:
    name: str
    center: Floats
    u: Floats
    v: Floats
    normal: Floats
    lines: Dict[str, CrossLine]
    @property
    def axes(self) -> Tuple[Floats, Floats]: ...

class OrthogonalViews:
    axial: ViewPlane
    coronal: ViewPlane
    sagittal: ViewPlane
    def __iter__(self) -> Iterator[ViewPlane]: ...

Orientation = Union[Tuple[Vector, Vector], Sequence[float], npt.NDArray[np.float64]]

def plane(
    volume: Union[VolumeIn, Series],
    center: Vector,
    axes: Union[Tuple[Vector, Vector], npt.ArrayLike],
    shape: Tuple[int, int],
    *,
    spacing: Optional[float] = None,
    sampling: Sampling3 = "linear",
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    fill: float = 0,
    threads: int = 1,
    workers: Optional[Workers] = None,
    max_pixels: int = 268435456,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    origin: Vector = (0.0, 0.0, 0.0),
    orientation: Orientation = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
) -> Plane: ...
def cpr(
    volume: Union[VolumeIn, Series],
    centreline: npt.ArrayLike,
    width: float,
    *,
    kind: Literal["straightened", "stretched"] = "straightened",
    angle: float = 0.0,
    up: Optional[Vector] = None,
    step: Optional[float] = None,
    spacing: Optional[float] = None,
    smooth: bool = True,
    view_direction: Vector = (0.0, 1.0, 0.0),
    sampling: Sampling3 = "linear",
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    fill: float = 0,
    threads: int = 1,
    workers: Optional[Workers] = None,
    max_pixels: int = 268435456,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    origin: Vector = (0.0, 0.0, 0.0),
    orientation: Orientation = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
) -> CurvedReformat: ...
def centreline_sections(
    volume: Union[VolumeIn, Series],
    centreline: npt.ArrayLike,
    every: float,
    width: float,
    *,
    angle: float = 0.0,
    up: Optional[Vector] = None,
    spacing: Optional[float] = None,
    smooth: bool = True,
    sampling: Sampling3 = "linear",
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    fill: float = 0,
    threads: int = 1,
    workers: Optional[Workers] = None,
    max_pixels: int = 268435456,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    origin: Vector = (0.0, 0.0, 0.0),
    orientation: Orientation = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
) -> CentrelineSections: ...
def orthogonal_views(point: Vector, *, rotation: Optional[npt.ArrayLike] = None) -> OrthogonalViews: ...
