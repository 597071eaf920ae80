"""The CMPR entries of libmpr on numpy stacks, with the library's exact bytes."""

from typing import Literal, Sequence, SupportsIndex, Tuple, Union

import numpy as np
import numpy.typing as npt

_Pixel = Union[Tuple[SupportsIndex, SupportsIndex], Sequence[SupportsIndex]]

ROW_PITCH_8BIT: float

def mpr_rebuild(
    slices: npt.NDArray[np.uint8],
    start: _Pixel,
    end: _Pixel,
    spacing: float,
    style: Literal["line", "bezier"] = "line",
) -> npt.NDArray[np.uint8]: ...
def line_mpr(
    slices: npt.NDArray[np.uint8], start: _Pixel, end: _Pixel, spacing: float, *, matrices: bool = False
) -> npt.NDArray[np.uint8]: ...
def beizier_mpr(
    slices: npt.NDArray[np.uint8], start: _Pixel, end: _Pixel, spacing: float
) -> npt.NDArray[np.uint8]: ...
def line_mpr16(
    slices: Union[npt.NDArray[np.int16], npt.NDArray[np.uint16]],
    start: _Pixel,
    end: _Pixel,
    spacing: float,
    pixel_size: float,
) -> Union[npt.NDArray[np.int16], npt.NDArray[np.uint16]]: ...
def parabola_fit(positions: npt.ArrayLike, values: npt.ArrayLike) -> npt.NDArray[np.int32]: ...
