"""Keyword checks done before the binding sees them, so that a wrong value is
refused by name with what is accepted, never with the binding's overload list."""

import numbers
import operator

import numpy as np

__all__ = ["real", "optional_real", "integer", "choice", "flag", "points", "output_type", "LONG_MAX"]

# The largest count the library takes (a C++ long long).
LONG_MAX = 2**63 - 1


def real(value, name):
    """value as a float; TypeError naming name for anything but a real number."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    return float(value)


def optional_real(value, name):
    return None if value is None else real(value, name)


def integer(value, name, low, high=LONG_MAX):
    """value as an int within [low, high]; TypeError for a non-integer,
    ValueError, with the range, for one outside it."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise ValueError(f"{name} must be an integer from {low} to {high}, not {number}")
    return number


def choice(value, name, accepted):
    if not isinstance(value, str) or value not in accepted:
        listed = ", ".join(repr(a) for a in accepted)
        raise (ValueError if isinstance(value, str) else TypeError)(
            f"{name} must be one of {listed}, not {value!r}"
        )
    return value


def flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not {type(value).__name__}")
    return bool(value)


def points(path, path_order, name="path"):
    """path (N, 2) as an array of (x, y) points: a list or tuple is taken, and
    (row, column) points are turned for path_order "rc"."""
    choice(path_order, "path_order", ("xy", "rc"))
    if not isinstance(path, np.ndarray):
        try:
            path = np.asarray(path, dtype=np.float64)
        except (TypeError, ValueError):
            raise TypeError(
                f"{name} must be an (N, 2) array_like of real numbers, not {type(path).__name__}"
            ) from None
    if path_order == "rc":
        if path.ndim != 2 or path.shape[1] != 2:
            raise TypeError(f"{name} must be an (N, 2) array of (row, column) slice pixels, not of shape {path.shape}")
        path = path[:, ::-1]
    return path


def output_type(output):
    """The dtype asked for: None (the volume's), float32 or float64."""
    if output is None:
        return None
    try:
        dtype = np.dtype(output)
    except TypeError:
        dtype = None
    if dtype not in (np.dtype(np.float32), np.dtype(np.float64)):
        raise TypeError(f"output must be None, numpy.float32 or numpy.float64, not {output!r}")
    return dtype
