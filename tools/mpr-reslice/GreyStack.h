// The windowed 8-bit stack of the linear and bezier modes, made so that the
// series is held about once, not one and a half times.
#pragma once

#include <cstdint>
#include <vector>

#include <mpr/series/Series.h>
#include <mpr/series/Windowing.h>

namespace mprtool {

// Windows the slices to 8 bits as WindowStack (Section.h) does. With
// release each slice's 16-bit pixels are let go as soon as it is windowed
// (its header stays): for a caller that needs nothing of them afterwards,
// so that a 600-slice series never sits in memory in both forms.
std::vector<std::vector<std::uint8_t>> WindowStackReleasing(mpr::series::Series* series,
                                                            const mpr::series::Window& window, bool release);

}  // namespace mprtool
