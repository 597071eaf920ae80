/*
 * Windows the slices one after another into 8-bit buffers of their own, in stack order, and on
 * request frees each slice's 16-bit pixels before going on to the next.
 */
#include "GreyStack.h"

namespace mprtool {

std::vector<std::vector<std::uint8_t>> WindowStackReleasing(mpr::series::Series* pSeries,
                                                            const mpr::series::Window& window,
                                                            bool bRelease) {
  std::vector<std::vector<std::uint8_t>> vecStack(pSeries->slices.size());
  for (std::size_t k = 0; k < vecStack.size(); ++k) {
    mpr::series::Slice& slice = pSeries->slices[k];
    // Sized first, one byte per pixel, since WindowSlice writes through a bare pointer.
    vecStack[k].resize(slice.pixels.size());
    mpr::series::WindowSlice(slice, pSeries->layout.is_signed, window, pSeries->layout.inverted,
                             vecStack[k].data());
    if (bRelease) {
      // clear() keeps the capacity; only a swap gives the memory back.
      std::vector<std::uint16_t>().swap(slice.pixels);
    }
  }
  return vecStack;
}

}  // namespace mprtool
