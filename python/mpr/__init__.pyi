import os
from dataclasses import dataclass
from typing import List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import legacy as legacy

@dataclass
class Series:
    volume: Union[npt.NDArray[np.int16], npt.NDArray[np.uint16]]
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
    skipped: int
    folder: str

def load_dicom(folder: Union[str, os.PathLike[str]], *, isolated: bool = True) -> Series: ...
