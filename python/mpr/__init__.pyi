import os
from dataclasses import dataclass
from typing import Dict, Iterator, List, Literal, Optional, Sequence, Tuple, Type, Union

import numpy as np
import numpy.typing as npt

from . import legacy as legacy

_Volume = Union[npt.NDArray[np.uint8], npt.NDArray[np.int16], npt.NDArray[np.uint16], npt.NDArray[np.float32]]
_Points = npt.ArrayLike  # (N, 2) slice pixels, (x, y) or (row, column) as path_order says
_PathOrder = Literal["xy", "rc"]
# A result's pixels: the volume's type, or float32 or float64 as output asks.
_Image = Union[_Volume, npt.NDArray[np.float64]]
_Output = Optional[Union[Type[np.float32], Type[np.float64]]]
# What the reformats take: the four types read in place, the others converted once
# (float64, int32 to float32; int8 to int16; big-endian to the machine's order).
_VolumeIn = Union[_Volume, npt.NDArray[np.float64], npt.NDArray[np.int32], npt.NDArray[np.int8], npt.ArrayLike]
_Vector = Union[Tuple[float, float, float], Sequence[float], npt.NDArray[np.float64]]
_Floats = npt.NDArray[np.float64]
_Sampling3 = Literal["linear", "nearest", "cubic"]

class Section:
    @property
    def image(self) -> _Image: ...  # (rows, columns), the output's dtype
    @property
    def x(self) -> npt.NDArray[np.float64]: ...  # (columns,) slice pixels
    @property
    def y(self) -> npt.NDArray[np.float64]: ...  # (columns,) slice pixels
    @property
    def z(self) -> npt.NDArray[np.float64]: ...  # (rows,) mm along the stack's normal
    @property
    def normals(self) -> npt.NDArray[np.float64]: ...  # (columns, 2) unit (x, y) in mm space
    @property
    def arc(self) -> npt.NDArray[np.float64]: ...  # (columns,) mm
    @property
    def slab_offsets(self) -> npt.NDArray[np.float64]: ...  # mm
    @property
    def pixel_spacing(self) -> Tuple[float, float]: ...
    @property
    def first_slice_z(self) -> float: ...
    @property
    def slab_mode(self) -> str: ...
    def to_nifti(self, path: Union[str, os.PathLike[str]], *, source: Optional[Series] = None) -> str: ...
    def to_dicom(
        self, folder: Union[str, os.PathLike[str]], *, source: Optional[Series] = None, description: str = "Reformat"
    ) -> None: ...

class CrossSections:
    @property
    def images(self) -> _Image: ...  # (cuts, rows, columns), the output's dtype
    @property
    def x(self) -> npt.NDArray[np.float64]: ...  # (cuts,) slice pixels
    @property
    def y(self) -> npt.NDArray[np.float64]: ...  # (cuts,) slice pixels
    @property
    def directions(self) -> npt.NDArray[np.float64]: ...  # (cuts, 2) unit (x, y) in mm space
    @property
    def arc(self) -> npt.NDArray[np.float64]: ...  # (cuts,) mm
    @property
    def z(self) -> npt.NDArray[np.float64]: ...  # (rows,) mm
    @property
    def column_x(self) -> npt.NDArray[np.float64]: ...  # (cuts, columns) slice pixels
    @property
    def column_y(self) -> npt.NDArray[np.float64]: ...  # (cuts, columns) slice pixels
    @property
    def slab_offsets(self) -> npt.NDArray[np.float64]: ...  # mm
    @property
    def pixel_spacing(self) -> Tuple[float, float]: ...
    @property
    def first_slice_z(self) -> float: ...
    @property
    def slab_mode(self) -> str: ...
    def to_nifti(self, path: Union[str, os.PathLike[str]], *, source: Optional[Series] = None) -> str: ...
    def to_dicom(
        self, folder: Union[str, os.PathLike[str]], *, source: Optional[Series] = None, description: str = "Reformat"
    ) -> None: ...

class Workers:
    def __init__(self, threads: int) -> None: ...
    @property
    def threads(self) -> int: ...

class PathSamples:
    @property
    def x(self) -> npt.NDArray[np.float64]: ...
    @property
    def y(self) -> npt.NDArray[np.float64]: ...
    @property
    def normals(self) -> npt.NDArray[np.float64]: ...
    @property
    def arc(self) -> npt.NDArray[np.float64]: ...

def section(
    volume: _VolumeIn,
    path: _Points,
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
    output: _Output = None,
    path_order: _PathOrder = "xy",
) -> Section: ...
def cross_sections(
    volume: _VolumeIn,
    path: _Points,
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
    output: _Output = None,
    path_order: _PathOrder = "xy",
) -> CrossSections: ...
def sample_path(
    path: _Points,
    *,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    step: Optional[float] = None,
    smooth: bool = False,
    path_order: _PathOrder = "xy",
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
    dicom_source: Optional[object] = None  # mpr._series.DicomSource
    @property
    def affine(self) -> Optional[_Floats]: ...  # 4 x 4, (column, row, slice, 1) -> LPS mm
    @property
    def affine_ras(self) -> Optional[_Floats]: ...  # diag(-1, -1, 1, 1) @ affine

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

@dataclass(frozen=True, eq=False)
class Plane:
    image: _Volume  # (rows, columns)
    affine: _Floats  # 4 x 4: (column, row, 0, 1) -> patient mm
    center: _Floats  # (3,)
    u: _Floats
    v: _Floats
    normal: _Floats
    spacing: float
    slab_offsets: _Floats
    def to_nifti(self, path: Union[str, os.PathLike[str]], *, source: Optional[Series] = None) -> str: ...
    def to_dicom(
        self, folder: Union[str, os.PathLike[str]], *, source: Optional[Series] = None, description: str = "Reformat"
    ) -> None: ...

@dataclass(frozen=True, eq=False)
class CurvedReformat:
    image: _Volume  # (rows, columns): one row per centreline sample
    points: _Floats  # (rows, 3)
    tangents: _Floats  # (rows, 3)
    frames: _Floats  # (rows, 2, 3): lateral and normal axes
    arc: _Floats  # (rows,) mm
    spacing: float
    step: float
    slab_offsets: _Floats
    def to_nifti(self, path: Union[str, os.PathLike[str]], *, source: Optional[Series] = None) -> str: ...
    def to_dicom(
        self, folder: Union[str, os.PathLike[str]], *, source: Optional[Series] = None, description: str = "Reformat"
    ) -> None: ...

@dataclass(frozen=True, eq=False)
class CentrelineSections:
    images: _Volume  # (cuts, rows, columns)
    affines: _Floats  # (cuts, 4, 4)
    points: _Floats  # (cuts, 3)
    tangents: _Floats
    u: _Floats
    v: _Floats
    arc: _Floats  # (cuts,) mm
    spacing: float
    slab_offsets: _Floats
    def to_nifti(self, path: Union[str, os.PathLike[str]], *, source: Optional[Series] = None) -> str: ...
    def to_dicom(
        self, folder: Union[str, os.PathLike[str]], *, source: Optional[Series] = None, description: str = "Reformat"
    ) -> None: ...

@dataclass(frozen=True, eq=False)
class CrossLine:
    point: _Floats
    direction: _Floats
    along: _Floats  # (2,): the direction along the view's (u, v)

@dataclass(frozen=True, eq=False)
class ViewPlane:
    name: str
    center: _Floats
    u: _Floats
    v: _Floats
    normal: _Floats
    lines: Dict[str, CrossLine]
    @property
    def axes(self) -> Tuple[_Floats, _Floats]: ...

@dataclass(frozen=True, eq=False)
class OrthogonalViews:
    axial: ViewPlane
    coronal: ViewPlane
    sagittal: ViewPlane
    def __iter__(self) -> Iterator[ViewPlane]: ...

_Orientation = Union[Tuple[_Vector, _Vector], Sequence[float], npt.NDArray[np.float64]]

def plane(
    volume: Union[_VolumeIn, Series],
    center: _Vector,
    axes: Union[Tuple[_Vector, _Vector], npt.ArrayLike],
    shape: Tuple[int, int],
    *,
    spacing: Optional[float] = None,
    sampling: _Sampling3 = "linear",
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    fill: float = 0,
    threads: int = 1,
    workers: Optional[Workers] = None,
    max_pixels: int = 268435456,
    max_work_bytes: int = 2147483648,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    origin: _Vector = (0.0, 0.0, 0.0),
    orientation: _Orientation = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
) -> Plane: ...
def cpr(
    volume: Union[_VolumeIn, Series],
    centreline: npt.ArrayLike,
    width: float,
    *,
    kind: Literal["straightened", "stretched"] = "straightened",
    angle: float = 0.0,
    up: Optional[_Vector] = None,
    step: Optional[float] = None,
    spacing: Optional[float] = None,
    smooth: bool = True,
    view_direction: _Vector = (0.0, 1.0, 0.0),
    sampling: _Sampling3 = "linear",
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    fill: float = 0,
    threads: int = 1,
    workers: Optional[Workers] = None,
    max_pixels: int = 268435456,
    max_work_bytes: int = 2147483648,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    origin: _Vector = (0.0, 0.0, 0.0),
    orientation: _Orientation = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
) -> CurvedReformat: ...
def centreline_sections(
    volume: Union[_VolumeIn, Series],
    centreline: npt.ArrayLike,
    every: float,
    width: float,
    *,
    angle: float = 0.0,
    up: Optional[_Vector] = None,
    spacing: Optional[float] = None,
    smooth: bool = True,
    sampling: _Sampling3 = "linear",
    slab: float = 0.0,
    slab_mode: Literal["max", "min", "mean"] = "max",
    fill: float = 0,
    threads: int = 1,
    workers: Optional[Workers] = None,
    max_pixels: int = 268435456,
    max_work_bytes: int = 2147483648,
    pixel_spacing: Tuple[float, float] = (1.0, 1.0),
    slice_spacing: float = 1.0,
    slice_positions: Optional[npt.ArrayLike] = None,
    origin: _Vector = (0.0, 0.0, 0.0),
    orientation: _Orientation = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
) -> CentrelineSections: ...
def orthogonal_views(point: _Vector, *, rotation: Optional[npt.ArrayLike] = None) -> OrthogonalViews: ...
