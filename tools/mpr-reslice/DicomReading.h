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

// A multi-frame file (NumberOfFrames above 1) gives one slice per frame of
// one of its volumes (mpr::series::ReadMultiFrameFile), each header naming
// its frame; the same volume index is taken in every such file.

// How a reading goes.
struct tagReading {
  long long nVolume = 0;      // the volume of multi-frame files
  const char* pszProgress{};  // a progress line on standard error with this label, or none
};

// The headers of vecFiles (mpr::series::ListFolder of strFolder), read up
// to the pixel data: one per image or frame, *pFileOf giving the index of
// its file. Files that are no images are counted and those GDCM cannot
// read listed in *pReport, as is a multi-frame file whose frames cannot be
// placed. False with a reason for a folder with no image (*pReport then
// says what the files were), and for a multi-frame file that has no volume
// reading.nVolume.
bool ReadHeadersIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                         const tagReading& reading, std::vector<SliceHeader>* pHeaders,
                         std::vector<std::size_t>* pFileOf, FolderReport* pReport, std::string* pError);

// The slices of vecFiles, decoded (mpr::series::ReadDicomFile, or for the
// files vecMultiFrame marks mpr::series::ReadMultiFrameFile), in their
// order, *pFileOf giving each one's file; what is skipped goes to
// *pReport. False with the reason for a damaged image.
bool DecodeIsolated(const std::string& strFolder, const std::vector<std::string>& vecFiles,
                    const std::vector<bool>& vecMultiFrame, const tagReading& reading,
                    std::vector<Slice>* pSlices, std::vector<std::size_t>* pFileOf, FolderReport* pReport,
                    std::string* pError);

// Volume reading.nVolume of a NIfTI file (ReadNiftiInput, dMaxMemory its
// bound) read in a process of its own, as the DICOM files are: libnifti
// prints its own messages, which then go nowhere, and a file that ends the
// reading process is refused by name. The reader's warnings go to
// *pWarnings. False with a one-line reason.
bool ReadNiftiIsolated(const std::string& strPath, const tagReading& reading, double dMaxMemory,
                       std::vector<Slice>* pSlices, std::vector<std::string>* pWarnings, std::string* pError);

}  // namespace mprtool
