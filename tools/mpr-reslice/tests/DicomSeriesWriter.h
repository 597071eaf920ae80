// Writes small DICOM slices with GDCM, for the tests to read back with the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tagTestSlice {
  int nWidth = 0;
  int nHeight = 0;
  bool bSigned = false;
  std::vector<std::uint16_t> vecPixels;  // stored values (signed ones as 16-bit patterns)
  double adPosition[3] = {};
  double adOrientation[6] = {1, 0, 0, 0, 1, 0};
  double dRowSpacing = 1.0;  // mm between rows
  double dColumnSpacing = 1.0;
  double dSlope = 1.0;
  double dIntercept = 0.0;
  bool bHasWindow = false;
  double dWindowCenter = 0.0;
  double dWindowWidth = 0.0;
  std::string strSeriesUid = "1.2.826.0.1.3680043.9.7777.1";
  std::string strDescription;  // SeriesDescription, none when empty
  int nInstance = 1;
  bool bRleCompressed = false;  // RLE Lossless instead of Explicit VR Little Endian
  bool bEightBit = false;       // one byte per pixel (values must fit)
  bool bInverted = false;       // MONOCHROME1 instead of MONOCHROME2
};

// Writes one CT image file; false when GDCM refuses.
bool WriteDicomSlice(const std::string& strPath, const tagTestSlice& slice);

// Replaces one attribute of a written file with strBytes as they are (GDCM's
// image writer would put format values right), for files that lie in their
// headers; false when GDCM cannot read or write the file.
bool PatchDicomValue(const std::string& strPath, std::uint16_t nGroup, std::uint16_t nElement,
                     const std::string& strBytes);

// Takes one attribute out of a written file (the pixel data, say, to make a
// DICOM file that is no image); false when GDCM cannot read or write it.
bool RemoveDicomValue(const std::string& strPath, std::uint16_t nGroup, std::uint16_t nElement);

// The two little-endian bytes of an unsigned short value (US).
std::string UnsignedShortBytes(unsigned int nValue);
