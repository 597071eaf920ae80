// One image of a series as the series code sees it: the header values that
// place and describe it, and its stored values. Plain values only, so that
// the checks over them run without files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpr::series {

// One attribute that says whose an image is and where it was made (the
// patient, the study, the frame of reference, the equipment), for images
// derived from it to carry over: the value as the file holds it, padding
// included, in the file's character set.
struct SourceAttribute {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  std::string vr;     // two letters
  std::string value;  // the bytes
};

// What one image's header says, decoded but not yet checked against the
// other slices. The has_ flags tell a missing attribute from a zero one.
struct SliceHeader {
  std::string source;  // file name (or "phantom slice N"), for messages
  std::string seriesUid;
  std::string modality;           // CT, MR...
  std::string seriesDescription;  // as the scanner names the series
  int columns = 0;
  int rows = 0;
  int frames = 1;
  int frame = 0;    // the frame of a multi-frame file this slice is, from 1; 0 for a single-frame image
  int volumes = 1;  // volumes the slice's file holds (a multi-frame or 4-D file); at most INT_MAX
  int samplesPerPixel = 1;
  int bitsAllocated = 16;
  int bitsStored = 16;
  int pixelRepresentation = 0;  // 0 unsigned, 1 two's-complement signed
  std::string photometric = "MONOCHROME2";
  bool hasPosition = false;
  double position[3] = {};  // ImagePositionPatient: centre of the first pixel, mm
  bool hasOrientation = false;
  double orientation[6] = {};  // ImageOrientationPatient: along a row, then down a column
  bool hasPixelSpacing = false;
  double pixelSpacing[2] = {};  // PixelSpacing: between rows, then between columns, mm
  double slope = 1.0;           // RescaleSlope
  double intercept = 0.0;       // RescaleIntercept
  bool hasWindow = false;
  double windowCenter = 0.0;   // first WindowCenter value
  double windowWidth = 0.0;    // first WindowWidth value
  std::string sopClassUid;     // SOPClassUID; the frames of one file share it
  std::string sopInstanceUid;  // SOPInstanceUID; the frames of one file share it
  // The file's patient, study, frame of reference and equipment attributes
  // (those it holds of the ones derived images carry over), in tag order;
  // of a multi-frame file, those its top level and its shared functional
  // groups hold.
  std::vector<SourceAttribute> identity;
};

// One slice: its header and its stored values, row-major, columns x rows.
// 8-bit values are widened; signed ones keep their sign in the 16-bit
// pattern, so pixels[i] read as int16_t is the stored value.
struct Slice {
  SliceHeader header;
  std::vector<std::uint16_t> pixels;
};

}  // namespace mpr::series
