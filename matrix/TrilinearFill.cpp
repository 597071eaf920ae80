#include "TrilinearFill.h"

#include <cstddef>
#include <cstdint>

#include "MprInternal.h"
#include "SampleTables.h"
#include "TrilinearAxis.h"
#include "TrilinearBlend.h"

// The result is defined to the bit by this arithmetic: steps computed in
// double and stored as float, positions accumulated by float addition (not
// recomputed from the index), weights in float, each of the eight terms
// S * w_x * w_y * w_z formed in double left to right, the terms summed in
// their order, then + 0.5 and truncation toward zero. Do not reorder, fuse
// or widen any of it.
//
// Every row restarts at ptStart, so the x and y positions, neighbours and
// weights are the same for all rows: they are walked once, into the column
// table, and the z walk into the row table; the blend kernel does the rest.

namespace mpr {
namespace {

// How many slices ahead of the one being read the pixels are asked for. The
// reads of one slice follow the line through the rows of the slice, one or
// two cache lines per row; without the hint they would wait for memory a few
// lines at a time.
constexpr int kPrefetchSlices = 2;

}  // namespace

template <class SAMPLE>
void FillTrilinear(const char* const* ppBlock, int nCount, int nWidth, int nHeight, CPoint ptStart,
                   CPoint ptEnd, double dSpacing, double dPixelSize, int nOutWidth, int nOutHeight,
                   unsigned short* pOut, eKERNEL nKernel) {
  const float fStepX = static_cast<float>(static_cast<double>(ptEnd.x - ptStart.x) / nOutWidth);
  const float fStepY = static_cast<float>(static_cast<double>(ptEnd.y - ptStart.y) / nOutWidth);
  const float fStepZ = static_cast<float>(dPixelSize / dSpacing);
  constexpr std::ptrdiff_t kSampleBytes = static_cast<std::ptrdiff_t>(sizeof(SAMPLE));

  const std::size_t W = static_cast<std::size_t>(nOutWidth);
  CWorkArray<std::ptrdiff_t> offsets(4 * W);
  CWorkArray<double> weights(4 * W);
  double* pWx = weights.Get();
  double* pFx = pWx + W;
  double* pWy = pWx + 2 * W;
  double* pFy = pWx + 3 * W;
  float x = static_cast<float>(ptStart.x);
  float y = static_cast<float>(ptStart.y);
  for (std::size_t c = 0; c < W; ++c) {
    const tagAXIS_NEIGHBOURS xAxis = AxisNeighbours(x, nWidth);
    const tagAXIS_NEIGHBOURS yAxis = AxisNeighbours(y, nHeight);
    std::ptrdiff_t* pOffset = offsets.Get() + 4 * c;
    pOffset[0] = (static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n0) * kSampleBytes;
    pOffset[1] = (static_cast<std::ptrdiff_t>(yAxis.n0) * nWidth + xAxis.n1) * kSampleBytes;
    pOffset[2] = (static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n0) * kSampleBytes;
    pOffset[3] = (static_cast<std::ptrdiff_t>(yAxis.n1) * nWidth + xAxis.n1) * kSampleBytes;
    pFx[c] = xAxis.fFraction;
    pFy[c] = yAxis.fFraction;
    pWx[c] = static_cast<float>(1.0f - xAxis.fFraction);
    pWy[c] = static_cast<float>(1.0f - yAxis.fFraction);
    x += fStepX;
    y += fStepY;
  }

  // The z walk: each row's two slices and their float weights.
  const std::size_t H = static_cast<std::size_t>(nOutHeight);
  CWorkArray<tagROW_SAMPLE> rowTable(H);
  float z = 0.0f;
  for (std::size_t r = 0; r < H; ++r) {
    const tagAXIS_NEIGHBOURS zAxis = AxisNeighbours(z, nCount);
    const float fz = zAxis.fFraction;
    rowTable.Get()[r] = {zAxis.n0, zAxis.n1, static_cast<double>(1.0f - fz), static_cast<double>(fz)};
    z += fStepZ;
  }

  const tagSLICE_BASES slices = {ppBlock, static_cast<std::size_t>(nCount)};
  const tagCOLUMN_TABLE columns = {W, kBilinearTaps, offsets.Get(), pWx, pFx, pWy, pFy};
  const tagROW_TABLE rows = {H, rowTable.Get()};
  CWorkArray<int> readAhead(static_cast<std::size_t>(nCount));
  PlanReadAhead(rows, nCount, kPrefetchSlices, readAhead.Get());
  BlendTrilinear16<SAMPLE>(slices, columns, rows, readAhead.Get(), pOut, W, nKernel);
}

template void FillTrilinear<std::uint16_t>(const char* const*, int, int, int, CPoint, CPoint, double, double,
                                           int, int, unsigned short*, eKERNEL);
template void FillTrilinear<std::int16_t>(const char* const*, int, int, int, CPoint, CPoint, double, double,
                                          int, int, unsigned short*, eKERNEL);

}  // namespace mpr
