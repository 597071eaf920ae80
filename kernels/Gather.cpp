#include "Gather.h"

#include <cstdint>
#include <cstring>

#include "Prefetch.h"

namespace mpr {
namespace {

const char* RowSlice(const tagSLICE_BASES& slices, const tagROW_TABLE& rows, std::size_t r) {
  const int nSlice = rows.pRow[r].nSlice0;
  if (nSlice < 0 || static_cast<std::size_t>(nSlice) >= slices.nCount) {
    return nullptr;
  }
  return slices.ppBase[nSlice];
}

}  // namespace

template <class ELEMENT>
void GatherNearest(const tagSLICE_BASES& slices, const tagCOLUMN_TABLE& columns, const tagROW_TABLE& rows,
                   ELEMENT* pOut, std::size_t nOutStride) {
  const std::ptrdiff_t* pOffset = columns.pOffset;
  const std::size_t nColumns = columns.nColumns;
  for (std::size_t r = 0; r < rows.nRows; ++r) {
    const char* pSlice = RowSlice(slices, rows, r);
    if (pSlice == nullptr) {
      continue;
    }
    ELEMENT* pRow = pOut + r * nOutStride;
    // The next row's pixels are asked for while this one is read: a path
    // crosses a slice row per pixel or so, and the reads would otherwise
    // wait for memory a few lines at a time.
    const char* pNext = r + 1 < rows.nRows ? RowSlice(slices, rows, r + 1) : nullptr;
    if (pNext != nullptr) {
      for (std::size_t c = 0; c < nColumns; ++c) {
        PrefetchForRead(pNext + pOffset[c]);
        std::memcpy(&pRow[c], pSlice + pOffset[c], sizeof(ELEMENT));
      }
    } else {
      for (std::size_t c = 0; c < nColumns; ++c) {
        std::memcpy(&pRow[c], pSlice + pOffset[c], sizeof(ELEMENT));
      }
    }
  }
}

template void GatherNearest<std::uint8_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagROW_TABLE&,
                                          std::uint8_t*, std::size_t);
template void GatherNearest<std::uint16_t>(const tagSLICE_BASES&, const tagCOLUMN_TABLE&, const tagROW_TABLE&,
                                           std::uint16_t*, std::size_t);

}  // namespace mpr
