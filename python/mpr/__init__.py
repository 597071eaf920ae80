"""libmpr for Python: reformatted section images of slice stacks.

mpr.legacy holds the CMPR entries of the library, with its exact bytes.
"""

from . import legacy

__all__ = ["legacy"]
