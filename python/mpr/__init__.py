"""libmpr for Python: reformatted section images of slice stacks.

section         the section of a volume along a straight or curved path,
                optionally a slab, in physical geometry (mm).
cross_sections  straight cuts across a path at even arc length.
sample_path     the columns (positions, normals, arc) a path gives.
load_dicom      a folder's DICOM series as a volume with its geometry.
head_phantom    the built-in head phantom, the same kind of Series.
mpr.legacy      the CMPR entries of the library, with its exact bytes.
"""

from . import _build, legacy
from ._dicom import Series, head_phantom
from ._sections import CrossSections, PathSamples, Section, cross_sections, sample_path, section

__all__ = ["legacy", "section", "cross_sections", "sample_path", "Section", "CrossSections", "PathSamples"]
__all__ += ["Series", "head_phantom"]

if _build.HAVE_DICOM:
    from ._dicom import load_dicom

    __all__ += ["load_dicom"]
