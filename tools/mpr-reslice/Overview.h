// The overview picture: a windowed slice in colour with the section line on
// it, so that a person sees where the section was taken.
#pragma once

#include <cstdint>
#include <vector>

namespace mprtool {

// Line colour and start mark colour of the overview (RGB).
constexpr std::uint8_t kLineRgb[3] = {255, 48, 48};
constexpr std::uint8_t kStartRgb[3] = {48, 255, 48};

// Radius in pixels of the disc that marks the line's start on a slice of
// nWidth x nHeight: large enough to see, small beside the slice.
int StartMarkRadius(int nWidth, int nHeight);

// RGB picture (3 bytes per pixel) of the nWidth x nHeight grey slice grey
// with every pixel of the line from (x0, y0) to (x1, y1) drawn (both
// ends included) and a disc on the start point. Parts outside the slice are
// left out.
std::vector<std::uint8_t> DrawOverview(const std::uint8_t* grey, int nWidth, int nHeight, int x0, int y0,
                                       int x1, int y1);

// The same with the polyline through vecPoints (x0, y0, x1, y1, ...) drawn,
// segment by segment, and the disc on its first point.
std::vector<std::uint8_t> DrawPathOverview(const std::uint8_t* grey, int nWidth, int nHeight,
                                           const std::vector<int>& vecPoints);

}  // namespace mprtool
