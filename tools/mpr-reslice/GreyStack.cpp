/*
 * Turns a series into one 8-bit buffer per slice, in slice order, optionally freeing each slice's
 * 16-bit pixels along the way.
 */
#include "GreyStack.h"

namespace mprtool {

std::vector<std::vector<std::uint8_t>> WindowStackReleasing(mpr::series::Series* series,
                                                            const mpr::series::Window& window, bool release) {
  std::vector<std::vector<std::uint8_t>> stack(series->slices.size());
  for (std::size_t k = 0; k < stack.size(); ++k) {
    mpr::series::Slice& slice = series->slices[k];
    // Sized first, since WindowSlice gets only a bare pointer to write one byte per pixel through.
    stack[k].resize(slice.pixels.size());
    mpr::series::WindowSlice(slice, series->layout.isSigned, window, series->layout.inverted,
                             stack[k].data());
    if (release) {
      // clear() keeps the capacity; only a swap gives the memory back.
      std::vector<std::uint16_t>().swap(slice.pixels);
    }
  }
  return stack;
}

}  // namespace mprtool
