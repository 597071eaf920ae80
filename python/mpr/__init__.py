"""libmpr for Python: reformatted section images of slice stacks.

mpr.legacy     the CMPR entries of the library, with its exact bytes.
load_dicom     a folder's DICOM series as a volume with its geometry.
"""

from . import _build, legacy

__all__ = ["legacy"]

if _build.HAVE_DICOM:
    from ._dicom import Series, load_dicom

    __all__ += ["Series", "load_dicom"]
