// What every mode makes, in one shape for the writers: its layers, each
// with its pixels, depth and size and where its rows and columns lie, and
// how to show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mpr/series/DicomWriting.h>
#include <mpr/series/SectionImage.h>
#include <mpr/series/Windowing.h>

namespace mprtool {

// The overview picture: the middle slice in colour with the path drawn.
struct Overview {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<std::uint8_t> rgb;  // nWidth x nHeight x 3
  double columnMm = 0.0;
  double rowMm = 0.0;
};

struct Layers {
  // One image (a section, a panoramic) or one per cut. 8-bit layers hold
  // windowed grey; 16-bit layers stored values read with scale.
  std::vector<mpr::series::SectionImage> images;
  mpr::series::ValueScale scale;
  // The display grey of each 16-bit layer, for a windowed PNG (empty when
  // no such output is asked for); 8-bit layers are their own grey.
  std::vector<std::vector<std::uint8_t>> vecGrey;
  bool toFolder = false;  // one file per layer (cross-sections)
  mpr::series::DerivedSeriesInfo info;
  Overview overview;  // empty unless --overview is given
  // For the run's line: the mode and path ("line 0,0-39,29; mode linear")
  // and the result ("452x298", "section 452x298, columns ...").
  std::string modeName;
  std::string what;
  std::vector<std::string> warnings;
};

}  // namespace mprtool
