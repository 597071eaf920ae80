// One image of a series as the series code sees it: the header values that
// place and describe it, and its stored values. Plain values only, so that
// the checks over them run without files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mpr::series {

// What one image's header says, decoded but not yet checked against the
// other slices. The has_ flags tell a missing attribute from a zero one.
struct SliceHeader {
  std::string source;  // file name (or "phantom slice N"), for messages
  std::string series_uid;
  std::string modality;            // CT, MR...
  std::string series_description;  // as the scanner names the series
  std::string series_number;       // SeriesNumber as written
  // Whose images and which visit, for a listing: PatientName (as written,
  // components separated by ^), PatientID, StudyInstanceUID, StudyDate
  // (YYYYMMDD), StudyDescription.
  std::string patient_name;
  std::string patient_id;
  std::string study_uid;
  std::string study_date;
  std::string study_description;
  int columns = 0;
  int rows = 0;
  int frames = 1;
  int frame = 0;    // the frame of a multi-frame file this slice is, from 1; 0 for a single-frame image
  int volumes = 1;  // volumes the slice's file holds (a multi-frame or 4-D file); at most INT_MAX
  int samples_per_pixel = 1;
  int bits_allocated = 16;
  int bits_stored = 16;
  int pixel_representation = 0;  // 0 unsigned, 1 two's-complement signed
  std::string photometric = "MONOCHROME2";
  bool has_position = false;
  double position[3] = {};  // ImagePositionPatient: centre of the first pixel, mm
  bool has_orientation = false;
  double orientation[6] = {};  // ImageOrientationPatient: along a row, then down a column
  bool has_pixel_spacing = false;
  double pixel_spacing[2] = {};  // PixelSpacing: between rows, then between columns, mm
  double slope = 1.0;            // RescaleSlope
  double intercept = 0.0;        // RescaleIntercept
  bool has_window = false;
  double window_center = 0.0;  // first WindowCenter value
  double window_width = 0.0;   // first WindowWidth value
};

// One slice: its header and its stored values, row-major, columns x rows.
// 8-bit values are widened; signed ones keep their sign in the 16-bit
// pattern, so pixels[i] read as int16_t is the stored value.
struct Slice {
  SliceHeader header;
  std::vector<std::uint16_t> pixels;
};

}  // namespace mpr::series
