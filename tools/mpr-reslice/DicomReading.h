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

// mpr::series::ReadFolder over vecFiles (mpr::series::ListFolder of
// strFolder), with the files read in a child process whose standard error
// goes nowhere: GDCM's own messages never reach the user, and a file that
// makes GDCM abort is reported by name. Before anything is decoded, the
// headers are read and the series refused, naming both sizes, when its
// decoded slices would take more than dMaxBytes.
bool ReadFolderIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                        double dMaxBytes, std::vector<Slice>* pSlices, FolderReport* pReport,
                        std::string* pError);

}  // namespace mprtool
