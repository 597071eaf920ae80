"""The volumes the reformats take: read in place where the kernels can, converted once otherwise."""

import numpy as np

__all__ = ["readable_volume", "VOLUME_TYPES"]

# What a docstring tells a caller about the volume's dtype.
VOLUME_TYPES = """uint8, int16, uint16 or float32 in the machine's byte
        order are read in place, whatever the strides (views, negative
        steps, read-only arrays), never copied. Other volumes are converted
        once, and the result has the converted type: float64 and int32 to
        float32 (int32 values beyond 2**24 and float64's extra digits are
        rounded to float32's), int8 to int16, and a big-endian volume of one
        of the four to the same type in the machine's order (float64 and
        int32 to float32 as above)."""

_READ_IN_PLACE = {np.dtype(t) for t in (np.uint8, np.int16, np.uint16, np.float32)}
_CONVERTED = {np.dtype(np.float64): np.float32, np.dtype(np.int32): np.float32, np.dtype(np.int8): np.int16}


def readable_volume(volume, name="volume"):
    """volume as an array of a type the kernels read: itself where it is one,
    else converted once as VOLUME_TYPES says. TypeError for any other type; an
    array that is not 3-D is handed on as it is, for the caller's check of its
    shape to speak of it before anything is copied."""
    if not isinstance(volume, np.ndarray):
        try:
            volume = np.asarray(volume)
        except (TypeError, ValueError):
            raise TypeError(f"{name} must be a numpy array, not {type(volume).__name__}") from None
    if volume.ndim != 3:
        return volume
    native = volume.dtype.newbyteorder("=")
    if volume.dtype in _READ_IN_PLACE:
        return volume
    if native in _READ_IN_PLACE:
        return volume.astype(native)
    if native in _CONVERTED:
        return volume.astype(_CONVERTED[native])
    raise TypeError(
        f"{name} must be uint8, int16, uint16 or float32 (read in place), or float64, int32, int8 or "
        f"big-endian (converted once), not {volume.dtype}"
    )
