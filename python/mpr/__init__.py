"""libmpr for Python: reformatted section images of slice stacks.

section         the section of a volume along a straight or curved path,
                optionally a slab, in physical geometry (mm).
cross_sections  straight cuts across a path at even arc length.
sample_path     the columns (positions, normals, arc) a path gives.
plane           a section through any plane, in patient mm, with its affine.
cpr             a straightened or stretched reformat along a 3-D centreline.
centreline_sections  cuts perpendicular to a 3-D centreline.
orthogonal_views     the linked axial, coronal and sagittal planes through a
                point, optionally turned together (oblique views).
load_dicom      a folder's DICOM series as a volume with its geometry.
load_dicomweb   a series from a DICOMweb server (a study's or a series' URL).
list_series     the series a folder holds, as mpr-reslice --list lists them.
load_nifti      a NIfTI file as the same kind of Series.
head_phantom    the built-in head phantom, the same kind of Series.
mpr.legacy      the CMPR entries of the library, with its exact bytes.
"""

from . import _build, legacy
from ._dicom import Series, head_phantom
from ._planes import (
    CentrelineSections,
    CrossLine,
    CurvedReformat,
    OrthogonalViews,
    Plane,
    ViewPlane,
    centreline_sections,
    cpr,
    orthogonal_views,
    plane,
)
from ._sections import CrossSections, PathSamples, Section, Workers, cross_sections, sample_path, section

__all__ = ["legacy", "section", "cross_sections", "sample_path", "Section", "CrossSections", "PathSamples"]
__all__ += ["Workers"]
__all__ += ["plane", "cpr", "centreline_sections", "orthogonal_views", "Plane", "CurvedReformat"]
__all__ += ["CentrelineSections", "OrthogonalViews", "ViewPlane", "CrossLine"]
__all__ += ["Series", "head_phantom"]

if _build.HAVE_DICOM:
    from ._dicom import list_series, load_dicom, load_dicomweb

    __all__ += ["load_dicom", "load_dicomweb", "list_series"]

if _build.HAVE_NIFTI:
    from ._nifti import load_nifti

    __all__ += ["load_nifti"]
