// The plain records that carry a series from the files (or the phantom) to the
// reslice. They hold only values, so the checks over them run without files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mprtool {

// What one image's header says, decoded but not yet checked against the
// other slices. The bHas flags tell a missing attribute from a zero one.
struct tagSliceHeader {
  std::string strSource;  // file name (or "phantom"), for messages
  std::string strSeriesUid;
  int nColumns = 0;
  int nRows = 0;
  int nFrames = 1;
  int nSamplesPerPixel = 1;
  int nBitsAllocated = 16;
  int nBitsStored = 16;
  int nPixelRepresentation = 0;  // 0 unsigned, 1 two's-complement signed
  std::string strPhotometric = "MONOCHROME2";
  bool bHasPosition = false;
  double adPosition[3] = {};  // ImagePositionPatient: centre of the first pixel, mm
  bool bHasOrientation = false;
  double adOrientation[6] = {};  // ImageOrientationPatient: along a row, then down a column
  bool bHasPixelSpacing = false;
  double adPixelSpacing[2] = {};  // PixelSpacing: between rows, then between columns, mm
  double dSlope = 1.0;            // RescaleSlope
  double dIntercept = 0.0;        // RescaleIntercept
  bool bHasWindow = false;
  double dWindowCenter = 0.0;  // first WindowCenter value
  double dWindowWidth = 0.0;   // first WindowWidth value
};

// One slice: its header and its stored values, row-major, nColumns x nRows.
// 8-bit values are widened; signed ones keep their sign in the 16-bit
// pattern, so vecPixels[i] read as int16_t is the stored value.
struct tagSlice {
  tagSliceHeader header;
  std::vector<std::uint16_t> vecPixels;
};

// A checked stack: what the slices share and where they lie.
struct tagSeriesLayout {
  std::vector<std::size_t> vecOrder;  // indices of the headers, first slice of the stack first
  int nWidth = 0;                     // columns of every slice
  int nHeight = 0;                    // rows of every slice
  double dSliceSpacing = 0.0;         // mm between neighbouring slices, > 0
  double dRowSpacing = 1.0;           // mm between rows
  double dColumnSpacing = 1.0;        // mm between columns
  bool bSigned = false;               // stored values are two's-complement
  bool bInverted = false;             // MONOCHROME1: low values are white
  bool bCommonRescale = true;         // every slice has the first slice's slope and intercept
  double dSlope = 1.0;                // of the first slice
  double dIntercept = 0.0;
  bool bHasWindow = false;  // the middle slice names a usable window
  double dWindowCenter = 0.0;
  double dWindowWidth = 0.0;
  std::vector<std::string> vecWarnings;  // things a person should know, none of them fatal
};

// A series ready to reslice: the slices in stack order and their layout
// (vecOrder is then 0, 1, 2, ...).
struct tagSeries {
  std::string strInput;  // the folder, or "built-in phantom"
  std::vector<tagSlice> vecSlices;
  tagSeriesLayout layout;
};

}  // namespace mprtool
