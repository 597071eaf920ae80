// The layers of a reformat result as the writers take them: stored 16-bit
// values with their scale, each layer as a SectionImage placed in the
// patient.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mpr/reformat/Reformat.h>
#include <mpr/series/SectionImage.h>
#include <mpr/series/SeriesStack.h>

#include "Options.h"

namespace mprtool {

// The stored values of a result and the scale to read them with. A
// rescaled (Float32) result keeps whole numbers that fit 16 bits exactly;
// anything else is quantised to 65536 steps over its range.
struct Stored {
  std::vector<std::uint16_t> vecValues;  // all layers
  bool bSigned = false;
  mpr::series::ValueScale scale;
};

// The result's values as stored values, with the rescale of the series
// (or of the quantisation, with a warning in *warnings) and the window
// --window or the series gives.
Stored StoredValuesOf(const mpr::reformat::Image& image, const mpr::series::SeriesLayout& layout,
                      const Options& options, std::vector<std::string>* warnings);

// Whether the columns lie on one straight line: every normal the same.
bool IsFlat(const mpr::reformat::Column* pColumns, int nCount);

// Layer layer (nWidth x nHeight, its columns pColumns, its rows at
// vecRows mm along the normal) as a SectionImage: placed in the patient
// where it is flat and the stack has a patient frame, else curved.
mpr::series::SectionImage LayerImage(const Stored& stored, int layer, int nWidth, int nHeight,
                                     const mpr::reformat::Column* pColumns,
                                     const std::vector<double>& vecRows, double step, double pitch,
                                     const mpr::series::SeriesStack& stack);

}  // namespace mprtool
