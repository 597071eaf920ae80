/*
 * Runs the slab blend over prepared column and row tables, picking the kernel's instantiation from
 * a pixel type known only at run time. PlanRowReadAhead is called once for a set of rows, and its
 * result goes to RunTablesFor with each section drawn over them. RunTablesFor hands the kernel
 * plain views into the caller's vectors, without copying, so these must stay unchanged until it
 * returns. It resizes scratch, so calls running at the same time need one each.
 */
#include "TableKernel.h"

#include <cstdint>

namespace mpr::reformat::detail {

namespace {

// How many slices ahead of the one being read its pixels are asked for: the
// reads of one slice follow the path through its rows, one or two cache
// lines a column, and without the hint they wait for memory a few at a time.
constexpr int kPrefetchSlices = 2;

// A mode added to SlabMode blends as Mean until it has a case here.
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

template <class Pixel>
void Run(const tagSLICE_BASES& slices, const ColumnStorage& columns, const tagROW_TABLE& rows,
         const int* readAheadTable, eSLAB_REDUCTION reduction, double fill, void* out, double* scratch,
         const std::atomic<bool>* cancel) {
  // The cast needs out aligned for Pixel, with room for rows times nColumns of them.
  BlendSlab<Pixel>(slices, columns.Table(), columns.Layers(), rows, readAheadTable, reduction, fill,
                   static_cast<Pixel*>(out), columns.nColumns, scratch, eKERNEL::Best, cancel);
}

}  // namespace

std::vector<int> PlanRowReadAhead(const std::vector<tagROW_SAMPLE>& rows, std::size_t slices) {
  std::vector<int> readAhead(slices, -1);
  const tagROW_TABLE table = {rows.size(), rows.data()};
  PlanReadAhead(table, static_cast<int>(slices), kPrefetchSlices, readAhead.data());
  return readAhead;
}

void RunTablesFor(PixelType type, const std::vector<const char*>& bases, const ColumnStorage& columns,
                  const std::vector<tagROW_SAMPLE>& rows, const std::vector<int>& readAhead,
                  SlabMode slabMode, double fill, void* out, std::vector<double>* scratch,
                  const std::atomic<bool>* cancel) {
  // Must come before scratch->data() is taken below, as growing may move the buffer. Shrinking
  // keeps the capacity, so a smaller section allocates nothing.
  scratch->resize(SlabScratchDoubles(columns.nColumns, columns.nAcross));
  const tagSLICE_BASES slices = {bases.data(), bases.size()};
  const tagROW_TABLE table = {rows.size(), rows.data()};
  // An empty plan is passed as null, since data() of an empty vector need not be null.
  const int* readAheadTable = readAhead.empty() ? nullptr : readAhead.data();
  const eSLAB_REDUCTION reduction = Reduction(slabMode);
  switch (type) {
    case PixelType::UInt8:
      Run<std::uint8_t>(slices, columns, table, readAheadTable, reduction, fill, out, scratch->data(),
                        cancel);
      break;
    case PixelType::Int16:
      Run<std::int16_t>(slices, columns, table, readAheadTable, reduction, fill, out, scratch->data(),
                        cancel);
      break;
    case PixelType::UInt16:
      Run<std::uint16_t>(slices, columns, table, readAheadTable, reduction, fill, out, scratch->data(),
                         cancel);
      break;
    case PixelType::Float32:
      Run<float>(slices, columns, table, readAheadTable, reduction, fill, out, scratch->data(), cancel);
      break;
  }
}

}  // namespace mpr::reformat::detail
