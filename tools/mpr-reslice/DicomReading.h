// Reading a folder's DICOM files with GDCM into slices.
#pragma once

#include <string>
#include <vector>

#include "SeriesTypes.h"

namespace mprtool {

// The largest slice the tool decodes, in pixels (16384 x 16384).
constexpr long long kMaxSlicePixels = 16384LL * 16384LL;

// What reading a folder found besides its slices.
struct tagFolderReport {
  int nSkipped = 0;  // files that are not DICOM images (other files, DICOMDIR, reports...)
};

// Reads every regular file directly in strFolder (not below it) as one
// slice, in name order. Files that are not DICOM, and DICOM files that hold
// no image, are skipped and counted. Fails with a one-line reason for a
// folder that is missing, not a folder or unreadable, a file that cannot be
// opened, a DICOM image that GDCM cannot decode, decoded data of the wrong
// size, a slice larger than kMaxSlicePixels, and a folder with no image.
// Images of a kind the tool cannot take (colour, multi-frame, other bit
// depths) are returned with their header and no pixels, for the series
// checks to name. The files are read in a child process whose standard
// error goes nowhere: GDCM's own messages never reach the user, and a file
// that makes GDCM abort is reported by name.
bool ReadFolder(const std::string& strFolder, std::vector<tagSlice>* pSlices, tagFolderReport* pReport,
                std::string* pError);

}  // namespace mprtool
