/*
 * Presents a series to the reformat code as one stack of slices with a position for each, and
 * turns reformatted layers into grey bytes. The constructor works out positions and normal first,
 * then picks stored integers or rescaled floats, and last builds the view from pointers to both.
 * PatientPoint later uses the same positions and normal to lead back to patient coordinates.
 * WindowLayer stands apart from the class and works on a result image alone.
 */
#include <mpr/series/SeriesStack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <mpr/series/Assembly.h>

namespace mpr::series {
namespace {

namespace rf = mpr::reformat;

// The same 16 bits read either way: 0xFFFF is -1 when signed and 65535 when not.
double StoredValue(std::uint16_t stored, bool isSigned) {
  return isSigned ? static_cast<double>(static_cast<std::int16_t>(stored)) : static_cast<double>(stored);
}

}  // namespace

// Gives one position per slice, in patient coordinates along the normal when *hasFrame comes back
// true, else as multiples of the slice spacing. An empty series gives no positions, a zero normal
// and no frame.
std::vector<double> SlicePositions(const Series& series, double normal[3], bool* hasFrame) {
  const SeriesLayout& layout = series.layout;
  const std::size_t count = series.slices.size();
  std::vector<double> positions;
  normal[0] = normal[1] = normal[2] = 0.0;
  *hasFrame = false;
  if (count == 0) return positions;
  // Positions along the normal of the first slice's orientation, so that
  // they are those of the patient frame; k times the spacing without one.
  const SliceHeader& first = series.slices.front().header;
  if (first.hasOrientation) {
    const double* o = first.orientation;
    // The cross product of the row and column directions: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    normal[0] = o[1] * o[5] - o[2] * o[4];
    normal[1] = o[2] * o[3] - o[0] * o[5];
    normal[2] = o[0] * o[4] - o[1] * o[3];
  }
  *hasFrame = first.hasOrientation;
  // One slice without a position is enough to put the whole stack on plain spacing, since the two
  // kinds of position cannot be mixed.
  for (const Slice& slice : series.slices) *hasFrame = *hasFrame && slice.header.hasPosition;
  for (std::size_t k = 0; k < count; ++k) {
    const SliceHeader& header = series.slices[k].header;
    if (*hasFrame) {
      positions.push_back(header.position[0] * normal[0] + header.position[1] * normal[1] +
                          header.position[2] * normal[2]);
    } else {
      positions.push_back(static_cast<double>(k) * layout.sliceSpacing);
    }
  }
  // The series code sorts along the normal, but a position may still go
  // the other way; the reformat API needs them strictly monotonic.
  bool monotonic = true;
  for (std::size_t k = 1; k < count; ++k) {
    // Equal neighbours fail too, so positions 0, 5, 5, 10 fall back to the spacing; so does a NaN,
    // which compares false.
    monotonic = monotonic && positions[k] > positions[k - 1];
  }
  if (!monotonic) {
    *hasFrame = false;
    for (std::size_t k = 0; k < count; ++k) {
      positions[k] = static_cast<double>(k) * layout.sliceSpacing;
    }
    normal[2] = 0.0;
  }
  return positions;
}

// True when the normal points mainly towards the head, which is +z in DICOM patient coordinates.
// (0, 0, 1) passes; (0, -0.8, 0.6) does not, because y outweighs z.
bool HeadUpIsLastSlice(const double normal[3]) {
  const double z = std::fabs(normal[2]);
  return normal[2] > 0.0 && z >= std::fabs(normal[0]) && z >= std::fabs(normal[1]);
}

// Measures each inner slice against the straight line from first to last, so a slow drift shows as
// well as a single jump. For 0, 1, 2.5, 3 the mean step is 1, and the third slice is 0.5 away from
// its expected 2. Fewer than three positions have nothing to compare.
bool IsEvenlySpaced(const std::vector<double>& positions) {
  const std::size_t count = positions.size();
  if (count < 3) return true;
  const double mean = (positions.back() - positions.front()) / static_cast<double>(count - 1);
  for (std::size_t k = 1; k + 1 < count; ++k) {
    const double expected = positions.front() + static_cast<double>(k) * mean;
    if (std::fabs(positions[k] - expected) > kSpacingTolerance * std::fabs(mean)) return false;
  }
  return true;
}

SeriesStack::SeriesStack(const Series& series) : series_(series) {
  const SeriesLayout& layout = series_.layout;
  const std::size_t count = series_.slices.size();
  positions_ = SlicePositions(series_, normal_, &has_frame_);
  // Positions grow towards the last slice along the normal.
  head_up_is_last_ = HeadUpIsLastSlice(normal_);

  // When slices differ in slope or intercept, equal stored numbers mean different values, so each
  // slice is converted to float with its own pair. Otherwise the stored integers are used as they
  // are.
  rescaled_values_ = !layout.commonRescale;
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
  double lowest = std::numeric_limits<double>::infinity();
  if (rescaled_values_) {
    // The outer vector gets its full size here, and each inner one before its data() is taken, so
    // the pointers put in slices_ stay valid.
    rescaled_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      const Slice& slice = series_.slices[k];
      rescaled_[k].resize(pixels);
      for (std::size_t i = 0; i < pixels; ++i) {
        rescaled_[k][i] = static_cast<float>(
            RescaledValue(slice.pixels[i], layout.isSigned, slice.header.slope, slice.header.intercept));
        lowest = std::min(lowest, static_cast<double>(rescaled_[k][i]));
      }
      slices_.push_back(rescaled_[k].data());
    }
  } else {
    for (const Slice& slice : series_.slices) {
      slices_.push_back(slice.pixels.data());
      for (std::uint16_t stored : slice.pixels)
        lowest = std::min(lowest, StoredValue(stored, layout.isSigned));
    }
  }
  // The fill is the lowest value in the units of the view, stored or rescaled. With no pixels
  // lowest is still infinity, and 0 is used.
  fill_ = std::isfinite(lowest) ? lowest : 0.0;
  const rf::PixelType type = rescaled_values_  ? rf::PixelType::Float32
                             : layout.isSigned ? rf::PixelType::Int16
                                               : rf::PixelType::UInt16;
  view_ = rf::StackView::Slices(type, slices_.data(), layout.width, layout.height, static_cast<int>(count),
                                layout.columnSpacing, layout.rowSpacing, positions_.data());
}

// Takes x and y in pixels and z on the scale of positions_. With positions 0, 2, 4, 6, 8 the
// middle slice lies at 4, so z = 7 goes 3 along the normal from it. The series must have at least
// one slice.
void SeriesStack::PatientPoint(double x, double y, double z, double point[3]) const {
  // The middle slice is the frame the user points in.
  const std::size_t middle = series_.slices.size() / 2;
  const SliceHeader& header = series_.slices[middle].header;
  const double* o = header.orientation;
  // A step along a row crosses columns, so x goes with the column spacing: 10 pixels at 0.5 mm are
  // 5 mm.
  const double alongX = x * series_.layout.columnSpacing;
  const double alongY = y * series_.layout.rowSpacing;
  const double across = z - positions_[middle];
  for (int i = 0; i < 3; ++i) {
    point[i] = header.position[i] + alongX * o[i] + alongY * o[3 + i] + across * normal_[i];
  }
}

// Windows one layer, counted from zero, into out, which needs room for width times height bytes.
// Slope and intercept apply to integer images only; float values go to the window unchanged.
void WindowLayer(const rf::Image& image, int layer, double slope, double intercept, const Window& window,
                 bool invert, std::uint8_t* out) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const std::size_t first = static_cast<std::size_t>(layer) * pixels;
  if (image.type == rf::PixelType::Float32) {
    for (std::size_t i = 0; i < pixels; ++i) {
      float value;
      // The image is a plain byte buffer, so memcpy reads the value whatever its alignment.
      std::memcpy(&value, image.bytes.data() + (first + i) * sizeof(float), sizeof(float));
      const std::uint8_t grey = WindowToByte(value, window);
      out[i] = invert ? static_cast<std::uint8_t>(255 - grey) : grey;
    }
    return;
  }
  // Integer results go through a table over the range they hold, which is
  // a few thousand values where the picture has a quarter of a million
  // pixels.
  std::vector<int> values(pixels);
  const bool isSigned = image.type == rf::PixelType::Int16;
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint16_t stored;
    std::memcpy(&stored, image.bytes.data() + (first + i) * sizeof(std::uint16_t), sizeof(std::uint16_t));
    values[i] = isSigned ? static_cast<int>(static_cast<std::int16_t>(stored)) : static_cast<int>(stored);
  }
  // Without values minmax_element returns the end, which must not be dereferenced.
  if (values.empty()) return;
  const auto range = std::minmax_element(values.begin(), values.end());
  const int low = *range.first;
  // One entry for each integer from lowest to highest: -1000 to 3000 needs 4001. Entry 0 stands
  // for low, so low is taken off again at the lookup.
  std::vector<std::uint8_t> table(static_cast<std::size_t>(*range.second - low) + 1);
  for (std::size_t v = 0; v < table.size(); ++v) {
    const double value = static_cast<double>(low + static_cast<int>(v)) * slope + intercept;
    const std::uint8_t grey = WindowToByte(value, window);
    table[v] = invert ? static_cast<std::uint8_t>(255 - grey) : grey;
  }
  for (std::size_t i = 0; i < pixels; ++i) out[i] = table[static_cast<std::size_t>(values[i] - low)];
}

}  // namespace mpr::series
