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
using mpr::series::SliceHeader;

// The files are read in child processes whose standard error goes nowhere:
// GDCM's own messages never reach the user, and a file that makes GDCM
// abort is skipped as unreadable, by name, and reading goes on after it.
// Slices are named by their path below strFolder.

// The headers of vecFiles (mpr::series::ListFolder of strFolder), read up
// to the pixel data: one per image, *pFileOf giving the index of its file.
// Files that are no images are counted and those GDCM cannot read listed
// in *pReport. False with a reason for a folder with no image.
bool ReadHeadersIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                         std::vector<SliceHeader>* pHeaders, std::vector<std::size_t>* pFileOf,
                         FolderReport* pReport, std::string* pError);

// The slices of vecFiles, decoded (mpr::series::ReadDicomFile), in their
// order; what is skipped goes to *pReport. False with the reason for a
// damaged image.
bool DecodeIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                    std::vector<Slice>* pSlices, FolderReport* pReport, std::string* pError);

}  // namespace mprtool
