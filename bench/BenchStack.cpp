/*
 * Builds one synthetic volume in the constructor and stores it in the forms the reslices take:
 * 16-bit matrices, 8-bit matrices and plain 8-bit slices. The same case gives the same noise on
 * each build, because the generator starts from a fixed state. The arrays, block table and slice
 * list hold bare pointers to storage owned by other members, so what the accessors hand out lives
 * only as long as the stack.
 */
#include "BenchStack.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// Window [-1000, 1600]: the smooth content spans about -800 to 1400.
constexpr int kWindowLow = -1000;
constexpr int kWindowWidth = 2600;

// xorshift32: fast, and the same noise on every machine.
std::uint32_t NextNoise(std::uint32_t& nState) {
  // The state must not be zero: the shifts and XORs would then return zero forever.
  nState ^= nState << 13;
  nState ^= nState >> 17;
  nState ^= nState << 5;
  return nState;
}

}  // namespace

unsigned char Window8(std::int16_t nValue) {
  // -1000 gives 0, 300 gives 127 (127.5 truncated) and 1600 gives 255. Values outside the window
  // need the clamp, or the narrowing cast would wrap them.
  const int n = (static_cast<int>(nValue) - kWindowLow) * 255 / kWindowWidth;
  return static_cast<unsigned char>(n < 0 ? 0 : (n > 255 ? 255 : n));
}

CBenchStack::CBenchStack(const tagBENCH_CASE& benchCase) : m_Case(benchCase) {
  const int W = benchCase.nWidth;
  const int H = benchCase.nHeight;
  const std::size_t nPixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  // Smooth content: two slanted waves that move through the stack, tabulated
  // per axis so that building 78 M voxels takes a moment only; noise of up to
  // +-12 on top, as CT noise is.
  std::vector<double> vCosY(static_cast<std::size_t>(H));
  for (int y = 0; y < H; ++y) {
    vCosY[static_cast<std::size_t>(y)] = std::cos(0.015 * y);
  }
  std::vector<double> vSinXZ(static_cast<std::size_t>(W));
  // Indexed by x + 2 * y, at most W + 2 * H - 3.
  std::vector<double> vCosXY(static_cast<std::size_t>(W + 2 * H));
  std::vector<std::int16_t> vSlice(nPixels);
  std::vector<unsigned char> vSlice8(nPixels);
  // Set once, before the slice loop, so the noise runs on from slice to slice instead of
  // repeating.
  std::uint32_t nState = 2463534242u;
  for (int k = 0; k < benchCase.nCount; ++k) {
    for (int x = 0; x < W; ++x) {
      vSinXZ[static_cast<std::size_t>(x)] = 700.0 * std::sin(0.019 * x + 0.011 * k);
    }
    for (int s = 0; s < W + 2 * H; ++s) {
      vCosXY[static_cast<std::size_t>(s)] = 400.0 * std::cos(0.009 * s + 0.04 * k);
    }
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const double dSmooth = 300.0 +
                               vSinXZ[static_cast<std::size_t>(x)] * vCosY[static_cast<std::size_t>(y)] +
                               vCosXY[static_cast<std::size_t>(x + 2 * y)];
        const int nNoise = static_cast<int>(NextNoise(nState) % 25u) - 12;
        const std::size_t i =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x);
        // At most 300 + 700 + 400 + 12 = 1412 and at least -812, well inside 16 bits.
        vSlice[i] = static_cast<std::int16_t>(std::lround(dSmooth) + nNoise);
        vSlice8[i] = Window8(vSlice[i]);
      }
    }
    m_vMatrices.push_back(std::make_unique<MetaMatrix>(W, H, 16, 1));
    std::memcpy(m_vMatrices.back()->GetPixelData(), vSlice.data(), nPixels * sizeof(std::int16_t));
    // The pointer stays valid as m_vMatrices grows, since only the unique_ptrs move, not the
    // matrices.
    m_Array16.Add(m_vMatrices.back().get());
    m_vBlocks16.push_back(m_vMatrices.back()->GetPixelData());

    m_vMatrices.push_back(std::make_unique<MetaMatrix>(W, H, 8, 0));
    std::memcpy(m_vMatrices.back()->GetPixelData(), vSlice8.data(), nPixels);
    m_Array8.Add(m_vMatrices.back().get());
    m_vSlices8.push_back(vSlice8);
  }
  for (std::vector<unsigned char>& vSliceBytes : m_vSlices8) {
    // The list points into the buffers of m_vSlices8, which must not be resized or removed from
    // here on.
    m_SliceLst8.AddTail(vSliceBytes.data());
  }
}

CBenchStack::~CBenchStack() = default;

std::string CBenchStack::Describe() const {
  std::ostringstream os;
  os << m_Case.pszName << ": " << m_Case.nWidth << " x " << m_Case.nHeight << " x " << m_Case.nCount
     << ", line (" << m_Case.ptStart.x << ", " << m_Case.ptStart.y << ")-(" << m_Case.ptEnd.x << ", "
     << m_Case.ptEnd.y << "), spacing " << m_Case.dSpacing << ", 16-bit row pitch " << m_Case.dPixelSize;
  return os.str();
}
