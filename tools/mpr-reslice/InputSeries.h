// What the tool reads besides a folder of DICOM files, and what it asks of
// a stack before a mode may reslice it.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Slice.h>

#include "Options.h"

namespace mprtool {

// Whether the name ends in .nii or .nii.gz (in any case).
bool IsNiftiName(const std::string& strPath);

// Reads volume nVolume of a NIfTI file (mpr::series::ReadNiftiFile) as
// slices; the reader's warnings go to *pWarnings. Refuses a volume whose
// slices would take more than dMaxMemory bytes, judged from the header
// before the voxels are read. False with a one-line
// reason, also when the tool is built without libnifti.
bool ReadNiftiInput(const std::string& strPath, long long nVolume, double dMaxMemory,
                    std::vector<mpr::series::Slice>* pSlices, std::vector<std::string>* pWarnings,
                    std::string* pError);

// Whether the mode steps through the slices at one spacing (the CMPR
// entries do), so that an unevenly spaced stack is wrong input for it.
bool NeedsEvenSpacing(ESectionMode nMode);

// An uneven stack in a mode that needs even spacing: false with the
// layout's note on the gap and the mode that takes the stack as it is.
bool CheckSpacingForMode(const mpr::series::SeriesLayout& layout, ESectionMode nMode, std::string* pError);

// "GDCM 3.0.24, libnifti 2.1.0 (...)": the versions of the readers in use.
std::string ReaderVersions();

}  // namespace mprtool
