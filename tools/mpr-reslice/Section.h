// The section itself: the series handed to libmpr the way a viewer hands it
// over, in the mode the user chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Windowing.h>

#include "MPRAPI.h"
#include "Options.h"

namespace mprtool {

using mpr::series::Series;
using mpr::series::SeriesLayout;
using mpr::series::Window;

// The fixed distance between output rows of libmpr's 8-bit reslices, in the
// unit of the slice spacing handed to it.
constexpr double kLibraryRowPitch = MPR_ROW_PITCH;

// The largest section the tool asks for, in pixels.
constexpr long long kMaxSectionPixels = 1LL << 28;

// In the 8-bit modes a row may stand for this fraction more or less than a
// pixel along the line before the tool warns that the proportions are off.
constexpr double kRowTolerance = 0.05;

struct SectionRequest {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the line, slice pixels
  SectionMode mode = SectionMode::Linear;
  Window window = {0.5, 1.0};
  bool hasPitch = false;  // trilinear: false takes the pixel spacing along the line
  double pitch = 0.0;
  // The largest picture the output format holds (0: no bound of its own),
  // checked before anything is computed.
  long long maxColumns = 0;
  long long maxRows = 0;
  const char* pszFormat = "";  // names the format in the refusal
};

struct Section {
  int nWidth = 0;                     // columns: samples along the line
  int nHeight = 0;                    // rows: steps across the stack
  std::vector<std::uint8_t> vecGrey;  // the windowed picture, row-major
  std::vector<std::uint16_t> raw;     // trilinear: the library's 16-bit result (stored units)
  double columnMm = 0.0;              // distance between neighbouring columns
  double rowMm = 0.0;                 // distance between neighbouring rows, the real one
  std::string warning;                // non-empty: the proportions are off, and why
};

// Millimetres covered by one pixel of length along the line (the line's
// direction weighs the row and column spacing); the column spacing for a
// line of one point.
double SpacingAlongLine(const SeriesLayout& layout, int x0, int y0, int x1, int y1);

// False with a reason naming the slice size when an end of the line lies
// outside [0, nWidth) x [0, nHeight).
bool CheckLine(const SeriesLayout& layout, int x0, int y0, int x1, int y1, std::string* error);

// Windows the slices to 8 bits (each with its own rescale; MONOCHROME1
// inverted), in stack order.
std::vector<std::vector<std::uint8_t>> WindowStack(const Series& series, const Window& window);

// Reslices: for linear and bezier, MPRRebuild over greyStack (the windowed
// slices of WindowStack) with a spacing of the whole number of row pitches
// nearest to the slice spacing over the pixel spacing along the line, so
// that each row stands for about one pixel; for trilinear, LineMPR16
// over the stored values as image matrices, rows pitch (or the pixel
// spacing along the line) apart, its result windowed. Fails with a reason
// for a line outside the slice, fewer slices than the mode needs, slices
// less than half a pixel apart in the 8-bit modes, differing rescales in
// trilinear mode, a section larger than kMaxSectionPixels or than the
// request's output format holds, or a refusal by the library.
bool ComputeSection(const Series& series, const std::vector<std::vector<std::uint8_t>>* greyStack,
                    const SectionRequest& request, Section* pSection, std::string* error);

// ComputeSection for a caller done with the 16-bit slices: in trilinear mode
// each slice's pixels are freed as soon as they are copied into their image
// matrix (headers and layout stay), so that the volume is held only once.
// The result is that of ComputeSection.
bool ComputeSectionReleasing(Series* series, const std::vector<std::vector<std::uint8_t>>* greyStack,
                             const SectionRequest& request, Section* pSection, std::string* error);

}  // namespace mprtool
