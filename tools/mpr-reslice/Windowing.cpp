#include "Windowing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace mprtool {

double RescaledValue(std::uint16_t nStored, bool bSigned, double dSlope, double dIntercept) {
  const double dStored = bSigned ? static_cast<double>(static_cast<std::int16_t>(nStored)) : nStored;
  return dStored * dSlope + dIntercept;
}

std::uint8_t WindowToByte(double dValue, const tagWindow& window) {
  const double dLow = window.dCenter - 0.5 - (window.dWidth - 1.0) / 2.0;
  const double dHigh = window.dCenter - 0.5 + (window.dWidth - 1.0) / 2.0;
  if (!(dValue > dLow)) {
    return 0;
  }
  if (dValue > dHigh) {
    return 255;
  }
  // Width 1 never gets here: then dLow equals dHigh.
  const double dGrey = ((dValue - (window.dCenter - 0.5)) / (window.dWidth - 1.0) + 0.5) * 255.0;
  return static_cast<std::uint8_t>(std::clamp(std::floor(dGrey + 0.5), 0.0, 255.0));
}

tagWindow WindowForRange(double dMin, double dMax) {
  // Values a huge RescaleSlope or RescaleIntercept makes can span more than a
  // double holds; an infinite width would turn the ramp of WindowToByte into
  // inf / inf. Halving before adding keeps the centre finite too, and gives
  // the same centre wherever the sum does not overflow.
  return {dMin / 2.0 + dMax / 2.0 + 0.5, std::min(dMax - dMin + 1.0, std::numeric_limits<double>::max())};
}

tagWindow DefaultWindow(const tagSeries& series) {
  const tagSeriesLayout& layout = series.layout;
  if (layout.bHasWindow) {
    return {layout.dWindowCenter, layout.dWindowWidth};
  }
  double dMin = std::numeric_limits<double>::infinity();
  double dMax = -dMin;
  for (const tagSlice& slice : series.vecSlices) {
    if (slice.vecPixels.empty()) {
      continue;
    }
    const auto [itLow, itHigh] =
        layout.bSigned
            ? std::minmax_element(slice.vecPixels.begin(), slice.vecPixels.end(),
                                  [](std::uint16_t a, std::uint16_t b) {
                                    return static_cast<std::int16_t>(a) < static_cast<std::int16_t>(b);
                                  })
            : std::minmax_element(slice.vecPixels.begin(), slice.vecPixels.end());
    // A negative slope turns the stored extremes round.
    const double dA = RescaledValue(*itLow, layout.bSigned, slice.header.dSlope, slice.header.dIntercept);
    const double dB = RescaledValue(*itHigh, layout.bSigned, slice.header.dSlope, slice.header.dIntercept);
    dMin = std::min({dMin, dA, dB});
    dMax = std::max({dMax, dA, dB});
  }
  if (!(dMin <= dMax)) {
    return {0.5, 1.0};
  }
  return WindowForRange(dMin, dMax);
}

void WindowSlice(const tagSlice& slice, bool bSigned, const tagWindow& window, bool bInvert,
                 std::uint8_t* pOut) {
  // A table over every 16-bit pattern costs less than windowing each pixel
  // of a slice a few hundred pixels square.
  std::vector<std::uint8_t> vecTable(65536);
  for (std::size_t n = 0; n < vecTable.size(); ++n) {
    const std::uint8_t nGrey = WindowToByte(
        RescaledValue(static_cast<std::uint16_t>(n), bSigned, slice.header.dSlope, slice.header.dIntercept),
        window);
    vecTable[n] = bInvert ? static_cast<std::uint8_t>(255 - nGrey) : nGrey;
  }
  for (std::size_t i = 0; i < slice.vecPixels.size(); ++i) {
    pOut[i] = vecTable[slice.vecPixels[i]];
  }
}

}  // namespace mprtool
