#include "TableKernel.h"

#include <cstdint>

namespace mpr::reformat::detail {

namespace {

// How many slices ahead of the one being read its pixels are asked for: the
// reads of one slice follow the path through its rows, one or two cache
// lines a column, and without the hint they wait for memory a few at a time.
constexpr int kPrefetchSlices = 2;

eSLAB_REDUCTION Reduction(SlabMode slabMode) {
  switch (slabMode) {
    case SlabMode::Max:
      return eSLAB_REDUCTION::Max;
    case SlabMode::Min:
      return eSLAB_REDUCTION::Min;
    default:
      return eSLAB_REDUCTION::Mean;
  }
}

template <class PIXEL>
void Run(const tagSLICE_BASES& slices, const tagCOLUMN_STORAGE& columns, const tagROW_TABLE& rows,
         const int* pReadAhead, eSLAB_REDUCTION nReduction, double dFill, void* pOut, double* pScratch,
         const std::atomic<bool>* pCancel) {
  BlendSlab<PIXEL>(slices, columns.Table(), columns.Layers(), rows, pReadAhead, nReduction, dFill,
                   static_cast<PIXEL*>(pOut), columns.nColumns, pScratch, eKERNEL::Best, pCancel);
}

}  // namespace

std::vector<int> PlanRowReadAhead(const std::vector<tagROW_SAMPLE>& rows, std::size_t nSlices) {
  std::vector<int> readAhead(nSlices, -1);
  const tagROW_TABLE table = {rows.size(), rows.data()};
  PlanReadAhead(table, static_cast<int>(nSlices), kPrefetchSlices, readAhead.data());
  return readAhead;
}

void RunTablesFor(PixelType type, const std::vector<const char*>& bases, const tagCOLUMN_STORAGE& columns,
                  const std::vector<tagROW_SAMPLE>& rows, const std::vector<int>& readAhead,
                  SlabMode slabMode, double dFill, void* pOut, std::vector<double>* pScratch,
                  const std::atomic<bool>* pCancel) {
  pScratch->resize(SlabScratchDoubles(columns.nColumns, columns.nAcross));
  const tagSLICE_BASES slices = {bases.data(), bases.size()};
  const tagROW_TABLE table = {rows.size(), rows.data()};
  const int* pReadAhead = readAhead.empty() ? nullptr : readAhead.data();
  const eSLAB_REDUCTION nReduction = Reduction(slabMode);
  switch (type) {
    case PixelType::UInt8:
      Run<std::uint8_t>(slices, columns, table, pReadAhead, nReduction, dFill, pOut, pScratch->data(),
                        pCancel);
      break;
    case PixelType::Int16:
      Run<std::int16_t>(slices, columns, table, pReadAhead, nReduction, dFill, pOut, pScratch->data(),
                        pCancel);
      break;
    case PixelType::UInt16:
      Run<std::uint16_t>(slices, columns, table, pReadAhead, nReduction, dFill, pOut, pScratch->data(),
                         pCancel);
      break;
    case PixelType::Float32:
      Run<float>(slices, columns, table, pReadAhead, nReduction, dFill, pOut, pScratch->data(), pCancel);
      break;
  }
}

}  // namespace mpr::reformat::detail
