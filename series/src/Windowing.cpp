#include <mpr/series/Windowing.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace mpr::series {

double RescaledValue(std::uint16_t stored, bool isSigned, double slope, double intercept) {
  const double value = isSigned ? static_cast<double>(static_cast<std::int16_t>(stored)) : stored;
  return value * slope + intercept;
}

std::uint8_t WindowToByte(double value, const Window& window) {
  const double low = window.center - 0.5 - (window.width - 1.0) / 2.0;
  const double high = window.center - 0.5 + (window.width - 1.0) / 2.0;
  if (!(value > low)) {
    return 0;
  }
  if (value > high) {
    return 255;
  }
  // Width 1 never gets here: then low equals high.
  const double grey = ((value - (window.center - 0.5)) / (window.width - 1.0) + 0.5) * 255.0;
  return static_cast<std::uint8_t>(std::clamp(std::floor(grey + 0.5), 0.0, 255.0));
}

Window WindowForRange(double low, double high) {
  // Values a huge RescaleSlope or RescaleIntercept makes can span more than a
  // double holds; an infinite width would turn the ramp of WindowToByte into
  // inf / inf. Halving before adding keeps the centre finite too, and gives
  // the same centre wherever the sum does not overflow.
  return {low / 2.0 + high / 2.0 + 0.5, std::min(high - low + 1.0, std::numeric_limits<double>::max())};
}

Window DefaultWindow(const Series& series) {
  const SeriesLayout& layout = series.layout;
  if (layout.hasWindow) {
    return {layout.windowCenter, layout.windowWidth};
  }
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const Slice& slice : series.slices) {
    if (slice.pixels.empty()) {
      continue;
    }
    const auto [lowest, highest] =
        layout.isSigned
            ? std::minmax_element(slice.pixels.begin(), slice.pixels.end(),
                                  [](std::uint16_t a, std::uint16_t b) {
                                    return static_cast<std::int16_t>(a) < static_cast<std::int16_t>(b);
                                  })
            : std::minmax_element(slice.pixels.begin(), slice.pixels.end());
    // A negative slope turns the stored extremes round.
    const double a = RescaledValue(*lowest, layout.isSigned, slice.header.slope, slice.header.intercept);
    const double b = RescaledValue(*highest, layout.isSigned, slice.header.slope, slice.header.intercept);
    low = std::min({low, a, b});
    high = std::max({high, a, b});
  }
  if (!(low <= high)) {
    return {0.5, 1.0};
  }
  return WindowForRange(low, high);
}

void WindowSlice(const Slice& slice, bool isSigned, const Window& window, bool invert, std::uint8_t* out) {
  // A table over every 16-bit pattern costs less than windowing each pixel
  // of a slice a few hundred pixels square.
  std::vector<std::uint8_t> table(65536);
  for (std::size_t n = 0; n < table.size(); ++n) {
    const std::uint8_t grey = WindowToByte(
        RescaledValue(static_cast<std::uint16_t>(n), isSigned, slice.header.slope, slice.header.intercept),
        window);
    table[n] = invert ? static_cast<std::uint8_t>(255 - grey) : grey;
  }
  for (std::size_t i = 0; i < slice.pixels.size(); ++i) {
    out[i] = table[slice.pixels[i]];
  }
}

}  // namespace mpr::series
