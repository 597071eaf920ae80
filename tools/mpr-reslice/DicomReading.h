// Reading a folder's DICOM files in a process of their own: the tool's
// policy, since GDCM ends the process on some malformed files. The reading
// itself is mpr::series::ReadDicomFile.
#pragma once

#include <string>
#include <vector>

#include <mpr/series/DicomFile.h>
#include <mpr/series/Slice.h>

namespace mprtool {

using mpr::series::FolderReport;
using mpr::series::Slice;

// mpr::series::ReadFolder, with the files read in a child process whose
// standard error goes nowhere: GDCM's own messages never reach the user, and
// a file that makes GDCM abort is reported by name.
bool ReadFolderIsolated(const std::string& strFolder, std::vector<Slice>* pSlices, FolderReport* pReport,
                        std::string* pError);

}  // namespace mprtool
