#include "PlaneSampling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "Kernels.h"
#include "PathSampling.h"
#include "PlaneKernel.h"
#include "Refusal.h"
#include "SlabBlend.h"
#include "TableBuilders.h"
#include "Vec3Math.h"
#include "WorkerRounds.h"

namespace mpr::reformat::detail {

namespace {

// How far outside the stack a sample may land and still count as on its
// edge: positions formed from patient millimetres carry rounding, and a
// plane laid exactly on the first slice must not lose it to a last bit.
constexpr double kEdgeSlack = 1e-9;

// Rows a thread takes at a time: neighbouring rows read mostly the same
// cache lines, so a thread keeps a band of them (on the benchmark's plane 16
// rows gave four threads 3.0 times one thread's speed, 4 rows 2.7), while
// there are still enough bands for the threads to finish together.
constexpr std::size_t kRowsPerTake = 16;

// The stack as the sampler reads it. Along the normal a sample is either at
// a fractional slice index (an even stack, whose rows are turned into index
// steps once) or at a position in mm, made rising by the sign, among the
// slices' own positions.
struct Volume {
  const char* const* bases;
  int nx, ny, nk;
  std::ptrdiff_t pixelStride, rowStride;
  std::ptrdiff_t nextX, nextY;  // to the next pixel and row, 0 where there is none
  int lastBaseX, lastBaseY;     // the last pixel or row a linear pair may start at
  double first, gap;            // even: position of slice 0 and the gap
  const double* rising;         // uneven: positions times the sign that makes them rise
  double lowZ, highZ;           // the range along the normal, with its slack
};

// A row in the stack's own coordinates: x and y in pixels, z as a slice
// index (even) or a rising position in mm (uneven).
struct StackRow {
  double x0, y0, z0;
  double dx, dy, dz;
  double ax, ay, az;  // one mm across, for the slab
};

// The kernels' rounding (RoundToPixel), inline here: the call per pixel
// cost as much as the sample. Clamped first (a NaN to the low end), then
// halves away from zero, decided on the exact remainder v - trunc(v).
template <class T>
MPR_INLINE_KERNEL T ToPixel(double v) {
  if constexpr (std::is_floating_point_v<T>) {
    return RoundToPixel<T>(v);
  } else {
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
    v = v > kLow ? v : kLow;
    v = v < kHigh ? v : kHigh;
    const std::int32_t n = static_cast<std::int32_t>(v);
    const double rest = v - static_cast<double>(n);
    return static_cast<T>(n + static_cast<std::int32_t>(rest + rest));
  }
}

template <class T>
MPR_INLINE_KERNEL double Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<double>(v);
}

// The slice pair around z and the fraction between them; false outside.
template <bool Even>
MPR_INLINE_KERNEL bool LocateSlice(const Volume& vol, double z, int* hint, int* sliceOut,
                                   double* fractionOut) {
  if (!(z >= vol.lowZ && z <= vol.highZ)) {
    return false;
  }
  if (vol.nk == 1) {
    *sliceOut = 0;
    *fractionOut = 0.0;
    return true;
  }
  if (Even) {
    const double w = std::min(std::max(z, 0.0), static_cast<double>(vol.nk - 1));
    int k = static_cast<int>(w);
    k = std::min(k, vol.nk - 2);
    *sliceOut = k;
    *fractionOut = w - static_cast<double>(k);
    return true;
  }
  // Along a row z moves one way, so the last pair found is the place to
  // start: the walk costs a step or two a sample.
  int k = *hint;
  while (k + 2 < vol.nk && z > vol.rising[k + 1]) {
    ++k;
  }
  while (k > 0 && z < vol.rising[k]) {
    --k;
  }
  *hint = k;
  *sliceOut = k;
  const double a = vol.rising[k];
  const double b = vol.rising[k + 1];
  *fractionOut = std::min(std::max((z - a) / (b - a), 0.0), 1.0);
  return true;
}

MPR_INLINE_KERNEL bool InPlane(const Volume& vol, double x, double y) {
  return x >= -kEdgeSlack && x <= static_cast<double>(vol.nx - 1) + kEdgeSlack && y >= -kEdgeSlack &&
         y <= static_cast<double>(vol.ny - 1) + kEdgeSlack;
}

// Keys' cubic convolution weights (a = -0.5) of the taps at -1, 0, 1, 2
// around a sample a fraction t past tap 0.
MPR_INLINE_KERNEL void KeysWeights(double t, double w[4]) {
  w[0] = ((-0.5 * t + 1.0) * t - 0.5) * t;
  w[1] = (1.5 * t - 2.5) * t * t + 1.0;
  w[2] = ((-1.5 * t + 2.0) * t + 0.5) * t;
  w[3] = (0.5 * t - 0.5) * t * t;
}

template <class T, Sampling S, bool Even>
MPR_INLINE_KERNEL bool SampleAt(const Volume& vol, double x, double y, double z, int* hint,
                                double* valueOut) {
  if (!InPlane(vol, x, y)) {
    return false;
  }
  int k = 0;
  double fz = 0.0;
  if (!LocateSlice<Even>(vol, z, hint, &k, &fz)) {
    return false;
  }
  x = std::min(std::max(x, 0.0), static_cast<double>(vol.nx - 1));
  y = std::min(std::max(y, 0.0), static_cast<double>(vol.ny - 1));
  if (S == Sampling::Nearest) {
    // The nearest on the exact remainder: adding 0.5 first would take
    // 0.49999999999999994 to the next pixel.
    int ix = static_cast<int>(x);
    int iy = static_cast<int>(y);
    ix = std::min(x - ix >= 0.5 ? ix + 1 : ix, vol.nx - 1);
    iy = std::min(y - iy >= 0.5 ? iy + 1 : iy, vol.ny - 1);
    const int kk = fz >= 0.5 ? std::min(k + 1, vol.nk - 1) : k;
    *valueOut = Load<T>(vol.bases[kk] + iy * vol.rowStride + ix * vol.pixelStride);
    return true;
  }
  if (S == Sampling::Linear) {
    const int ix = std::min(static_cast<int>(x), vol.lastBaseX);
    const int iy = std::min(static_cast<int>(y), vol.lastBaseY);
    const double fx = x - static_cast<double>(ix);
    const double fy = y - static_cast<double>(iy);
    const std::ptrdiff_t offset = iy * vol.rowStride + ix * vol.pixelStride;
    // Each blend as a + f (b - a): a plane of values comes out as the plane.
    const char* p = vol.bases[k] + offset;
    double top = Load<T>(p);
    top += fx * (Load<T>(p + vol.nextX) - top);
    double bottom = Load<T>(p + vol.nextY);
    bottom += fx * (Load<T>(p + vol.nextY + vol.nextX) - bottom);
    double v = top + fy * (bottom - top);
    if (fz != 0.0) {
      const char* q = vol.bases[k + 1] + offset;
      double top1 = Load<T>(q);
      top1 += fx * (Load<T>(q + vol.nextX) - top1);
      double bottom1 = Load<T>(q + vol.nextY);
      bottom1 += fx * (Load<T>(q + vol.nextY + vol.nextX) - bottom1);
      const double v1 = top1 + fy * (bottom1 - top1);
      v += fz * (v1 - v);
    }
    *valueOut = v;
    return true;
  }
  const int ix = static_cast<int>(x);
  const int iy = static_cast<int>(y);
  double wx[4];
  double wy[4];
  double wz[4];
  KeysWeights(x - static_cast<double>(ix), wx);
  KeysWeights(y - static_cast<double>(iy), wy);
  KeysWeights(fz, wz);
  std::ptrdiff_t columnOffsets[4];
  std::ptrdiff_t rowOffsets[4];
  for (int j = 0; j < 4; ++j) {
    columnOffsets[j] = std::min(std::max(ix - 1 + j, 0), vol.nx - 1) * vol.pixelStride;
    rowOffsets[j] = std::min(std::max(iy - 1 + j, 0), vol.ny - 1) * vol.rowStride;
  }
  double v = 0.0;
  for (int jz = 0; jz < 4; ++jz) {
    const char* base = vol.bases[std::min(std::max(k - 1 + jz, 0), vol.nk - 1)];
    double inSlice = 0.0;
    for (int jy = 0; jy < 4; ++jy) {
      const char* row = base + rowOffsets[jy];
      double inRow = 0.0;
      for (int jx = 0; jx < 4; ++jx) {
        inRow += wx[jx] * Load<T>(row + columnOffsets[jx]);
      }
      inSlice += wy[jy] * inRow;
    }
    v += wz[jz] * inSlice;
  }
  *valueOut = v;
  return true;
}

// The range of slab samples j (offset o_j = (j - h) * step) whose points
// p + o_j * a can lie in [low, high] along one axis, one sample wider each
// way than the bounds say, so that rounding never drops an inside sample;
// the sampler's own test decides.
MPR_INLINE_KERNEL void ClipAxis(double p, double a, double low, double high, double step, double h,
                                double* from, double* to) {
  if (a == 0.0) {
    if (!(p >= low && p <= high)) {
      *from = 1.0;
      *to = 0.0;
    }
    return;
  }
  double o0 = (low - p) / a;
  double o1 = (high - p) / a;
  if (o0 > o1) {
    std::swap(o0, o1);
  }
  *from = std::max(*from, o0 / step + h - 1.0);
  *to = std::min(*to, o1 / step + h + 1.0);
}

// ClipAxis along a row, with its divisions made once: column c's position
// is p0 + c * dp along the axis, and the slab moves it by a a mm.
struct ClipLine {
  double p0, dp;
  double low, high;
  double scale;  // 1 / (a * step); unused where a is 0
  bool flat;     // a == 0: the slab does not move along this axis

  void Narrow(double dc, double h, double* from, double* to) const {
    const double p = p0 + dc * dp;
    if (flat) {
      if (!(p >= low && p <= high)) {
        *from = 1.0;
        *to = 0.0;
      }
      return;
    }
    double t0 = (low - p) * scale;
    double t1 = (high - p) * scale;
    if (t0 > t1) {
      std::swap(t0, t1);
    }
    *from = std::max(*from, t0 + h - 1.0);
    *to = std::min(*to, t1 + h + 1.0);
  }
};

inline ClipLine MakeClipLine(double p0, double dp, double a, double low, double high, double step) {
  return {p0, dp, low, high, a != 0.0 ? 1.0 / (a * step) : 0.0, a == 0.0};
}

struct Slab {
  const std::vector<double>* offsets;
  double step;
  SlabMode mode;
};

// A thread's working memory for a slab drawn by the kernel, a layer at a
// time, one entry a column.
struct SlabScratch {
  std::vector<double> values, best, sum, count;
  std::vector<unsigned char> inside;

  void Prepare(std::size_t columnCount) {
    values.resize(columnCount);
    best.resize(columnCount);
    sum.resize(columnCount);
    inside.resize(columnCount);
    count.resize(columnCount);
  }
};

// The reduction of a slab's samples, the inside ones in order and those
// outside as the fill: the value the column takes.
inline double Reduce(SlabMode mode, std::size_t insideCount, std::size_t acrossCount, double best, double sum,
                     double fill) {
  const std::size_t outsideCount = acrossCount - insideCount;
  if (mode == SlabMode::Mean) {
    // The inside samples in their order, then the outside ones at once.
    return (outsideCount == 0  ? sum
            : insideCount == 0 ? static_cast<double>(outsideCount) * fill
                               : sum + static_cast<double>(outsideCount) * fill) /
           static_cast<double>(acrossCount);
  }
  if (insideCount == 0) {
    return fill;
  }
  if (outsideCount > 0 && (mode == SlabMode::Max ? fill > best : fill < best)) {
    return fill;
  }
  return best;
}

// A slab of trilinear samples on an even stack, layer by layer: each layer
// of the slab is a row of its own, shifted along the slab's axis, that the
// kernel draws whole; the layers no column can reach are left out.
template <class T>
void DrawKernelSlab(const Volume& vol, const StackRow& row, std::size_t columnCount, const Slab& slab,
                    double fill, SlabScratch* scratch, T* out) {
  const std::vector<double>& offsets = *slab.offsets;
  const std::size_t acrossCount = offsets.size();
  const double h = 0.5 * static_cast<double>(acrossCount - 1);
  const double last = static_cast<double>(acrossCount - 1);
  // The layers some column may reach: each column's range as ClipAxis
  // finds it, with the divisions taken out of the loop (the ranges are a
  // sample wider each way than the bounds, which covers the rounding).
  const ClipLine lines[3] = {
      MakeClipLine(row.x0, row.dx, row.ax, -kEdgeSlack, vol.nx - 1 + kEdgeSlack, slab.step),
      MakeClipLine(row.y0, row.dy, row.ay, -kEdgeSlack, vol.ny - 1 + kEdgeSlack, slab.step),
      MakeClipLine(row.z0, row.dz, row.az, vol.lowZ, vol.highZ, slab.step)};
  double from = last;
  double to = 0.0;
  for (std::size_t c = 0; c < columnCount; ++c) {
    const double dc = static_cast<double>(c);
    double a = 0.0;
    double b = last;
    for (const ClipLine& line : lines) {
      line.Narrow(dc, h, &a, &b);
    }
    if (a <= b) {
      from = std::min(from, a);
      to = std::max(to, b);
    }
  }
  SlabScratch& s = *scratch;
  // Sized before the threads start (Prepare): nothing here allocates.
  const bool isMax = slab.mode == SlabMode::Max;
  const double infinity = std::numeric_limits<double>::infinity();
  std::fill(s.best.begin(), s.best.end(), isMax ? -infinity : infinity);
  std::fill(s.sum.begin(), s.sum.end(), 0.0);
  std::fill(s.count.begin(), s.count.end(), 0.0);
  if (from <= to) {
    const std::size_t j0 = static_cast<std::size_t>(std::ceil(std::max(from, 0.0)));
    const std::size_t j1 = static_cast<std::size_t>(std::floor(std::min(to, last)));
    for (std::size_t j = j0; j <= j1; ++j) {
      const double o = offsets[j];
      const LinearRow layer{vol.bases,
                            vol.nx,
                            vol.ny,
                            vol.nk,
                            vol.pixelStride,
                            vol.rowStride,
                            kEdgeSlack,
                            row.x0 + o * row.ax,
                            row.y0 + o * row.ay,
                            row.z0 + o * row.az,
                            row.dx,
                            row.dy,
                            row.dz,
                            columnCount};
      LinearEvenValues<T>(layer, s.values.data(), s.inside.data());
      // The sum starts at 0 rather than at the first value: the same
      // value, but for the sign of a zero, which the rounding drops.
      FoldSlabLayer(s.values.data(), s.inside.data(), columnCount, isMax, s.best.data(), s.sum.data(),
                    s.count.data());
    }
  }
  for (std::size_t c = 0; c < columnCount; ++c) {
    out[c] = ToPixel<T>(
        Reduce(slab.mode, static_cast<std::size_t>(s.count[c]), acrossCount, s.best[c], s.sum[c], fill));
  }
}

template <class T, Sampling S, bool Even>
void DrawRow(const Volume& vol, const StackRow& row, std::size_t columnCount, const Slab& slab, double fill,
             SlabScratch* scratch, T* out) {
  const T fillPixel = RoundToPixel<T>(fill);
  int hint = 0;
  const std::size_t acrossCount = slab.offsets->size();
  if constexpr (S == Sampling::Linear && Even && !std::is_floating_point_v<T>) {
    if (acrossCount == 1) {
      const LinearRow line{vol.bases, vol.nx, vol.ny, vol.nk, vol.pixelStride, vol.rowStride, kEdgeSlack,
                           row.x0,    row.y0, row.z0, row.dx, row.dy,          row.dz,        columnCount};
      LinearEvenRow<T>(line, fillPixel, out);
    } else {
      DrawKernelSlab<T>(vol, row, columnCount, slab, fill, scratch, out);
    }
    return;
  }
  if (acrossCount == 1) {
    for (std::size_t c = 0; c < columnCount; ++c) {
      const double dc = static_cast<double>(c);
      double v;
      out[c] = SampleAt<T, S, Even>(vol, row.x0 + dc * row.dx, row.y0 + dc * row.dy, row.z0 + dc * row.dz,
                                    &hint, &v)
                   ? ToPixel<T>(v)
                   : fillPixel;
    }
    return;
  }
  const std::vector<double>& offsets = *slab.offsets;
  const double h = 0.5 * static_cast<double>(acrossCount - 1);
  const double last = static_cast<double>(acrossCount - 1);
  for (std::size_t c = 0; c < columnCount; ++c) {
    const double dc = static_cast<double>(c);
    const double x = row.x0 + dc * row.dx;
    const double y = row.y0 + dc * row.dy;
    const double z = row.z0 + dc * row.dz;
    // Only the samples that can lie in the stack are visited: a slab far
    // thicker than the stack costs what its inside part costs.
    double from = 0.0;
    double to = last;
    ClipAxis(x, row.ax, -kEdgeSlack, vol.nx - 1 + kEdgeSlack, slab.step, h, &from, &to);
    ClipAxis(y, row.ay, -kEdgeSlack, vol.ny - 1 + kEdgeSlack, slab.step, h, &from, &to);
    ClipAxis(z, row.az, vol.lowZ, vol.highZ, slab.step, h, &from, &to);
    std::size_t insideCount = 0;
    double best = 0.0;
    double sum = 0.0;
    // Also false for a NaN bound (a position beyond the double range).
    if (from <= to) {
      const std::size_t j0 = static_cast<std::size_t>(std::ceil(std::max(from, 0.0)));
      const std::size_t j1 = static_cast<std::size_t>(std::floor(std::min(to, last)));
      for (std::size_t j = j0; j <= j1; ++j) {
        const double o = offsets[j];
        double v;
        if (!SampleAt<T, S, Even>(vol, x + o * row.ax, y + o * row.ay, z + o * row.az, &hint, &v)) {
          continue;
        }
        if (insideCount == 0) {
          best = v;
          sum = v;
        } else {
          sum += v;
          if (slab.mode == SlabMode::Max ? v > best : v < best) {
            best = v;
          }
        }
        ++insideCount;
      }
    }
    out[c] = ToPixel<T>(Reduce(slab.mode, insideCount, acrossCount, best, sum, fill));
  }
}

template <class T, Sampling S, bool Even>
void DrawRange(const Volume& vol, const std::vector<StackRow>& rows, std::size_t rowFrom, std::size_t rowTo,
               std::size_t columnCount, const Slab& slab, double fill, SlabScratch* scratch, void* out) {
  T* pixels = static_cast<T*>(out);
  for (std::size_t r = rowFrom; r < rowTo; ++r) {
    DrawRow<T, S, Even>(vol, rows[r], columnCount, slab, fill, scratch, pixels + r * columnCount);
  }
}

using RangeFn = void (*)(const Volume&, const std::vector<StackRow>&, std::size_t, std::size_t, std::size_t,
                         const Slab&, double, SlabScratch*, void*);

template <class T>
RangeFn PickForType(Sampling sampling, bool isEven) {
  switch (sampling) {
    case Sampling::Nearest:
      return isEven ? &DrawRange<T, Sampling::Nearest, true> : &DrawRange<T, Sampling::Nearest, false>;
    case Sampling::Cubic:
      return isEven ? &DrawRange<T, Sampling::Cubic, true> : &DrawRange<T, Sampling::Cubic, false>;
    default:
      return isEven ? &DrawRange<T, Sampling::Linear, true> : &DrawRange<T, Sampling::Linear, false>;
  }
}

RangeFn Pick(PixelType type, Sampling sampling, bool isEven) {
  switch (type) {
    case PixelType::UInt8:
      return PickForType<std::uint8_t>(sampling, isEven);
    case PixelType::Int16:
      return PickForType<std::int16_t>(sampling, isEven);
    case PixelType::UInt16:
      return PickForType<std::uint16_t>(sampling, isEven);
    default:
      return PickForType<float>(sampling, isEven);
  }
}

Vec3 ToStack(const Stack& stack, const Vec3& d) {
  return {Dot(stack.toStack[0], d), Dot(stack.toStack[1], d), Dot(stack.toStack[2], d)};
}

}  // namespace

double SmallestSpacing(const Stack& stack) {
  double d = std::min(stack.stackView->spacingX, stack.stackView->spacingY);
  for (std::size_t k = 0; k + 1 < stack.positions.size(); ++k) {
    d = std::min(d, std::fabs(stack.positions[k + 1] - stack.positions[k]));
  }
  return d;
}

Status CheckSampling(const Stack& stack, const PlaneOptions& options, const char* prefix, double spacing,
                     std::size_t columnCount, std::vector<double>* offsetsOut) {
  if (options.sampling != Sampling::Nearest && options.sampling != Sampling::Linear &&
      options.sampling != Sampling::Cubic) {
    return Refuse(StatusCode::InvalidArgument, "%ssampling: is not Nearest, Linear or Cubic", prefix);
  }
  if (options.slabMode != SlabMode::Max && options.slabMode != SlabMode::Min &&
      options.slabMode != SlabMode::Mean) {
    return Refuse(StatusCode::InvalidArgument, "%sslabMode: is not Max, Min or Mean", prefix);
  }
  if (std::isnan(options.fill) && stack.stackView->type != PixelType::Float32) {
    return Refuse(StatusCode::InvalidArgument, "%sfill: is NaN, which an integer pixel cannot hold", prefix);
  }
  if (options.workers == nullptr && options.threads < 1) {
    return Refuse(StatusCode::InvalidArgument, "%sthreads: must be at least 1 (is %d)", prefix,
                  options.threads);
  }
  if (options.maxOutputPixels < 1) {
    return Refuse(StatusCode::InvalidArgument, "%smaxOutputPixels: must be at least 1 (is %lld)", prefix,
                  options.maxOutputPixels);
  }
  if (!(options.slabThickness >= 0.0) || !std::isfinite(options.slabThickness)) {
    return Refuse(StatusCode::InvalidArgument, "%sslabThickness: must be finite and >= 0 (is %g)", prefix,
                  options.slabThickness);
  }
  const double step = options.slabStep.value_or(spacing);
  if (!IsPositiveFinite(step)) {
    return Refuse(StatusCode::InvalidArgument, "%sslabStep: must be finite and > 0 (is %g)", prefix, step);
  }
  const long long maxAcross =
      options.maxOutputPixels / static_cast<long long>(std::max<std::size_t>(columnCount, 1));
  const long long acrossCount = SamplesAlong(options.slabThickness, step, std::max(maxAcross, 1LL));
  if (acrossCount < 0) {
    return Refuse(StatusCode::OutputTooLarge,
                  "%sslabThickness: %g mm at a step of %g mm takes more samples across %zu columns than the "
                  "output limit of %lld",
                  prefix, options.slabThickness, step, columnCount, options.maxOutputPixels);
  }
  *offsetsOut = SlabOffsets(static_cast<std::size_t>(acrossCount), step);
  return Status{};
}

void DrawRows(const Stack& stack, const std::vector<PatientRow>& rows, std::size_t columnCount,
              const PlaneOptions& options, const std::vector<double>& slabOffsets, void* out) {
  const StackView& view = *stack.stackView;
  const std::vector<double>& positions = stack.positions;
  const int nk = view.count;
  const bool isEven = view.slicePositions == nullptr;
  const double sign = positions.back() >= positions.front() ? 1.0 : -1.0;
  std::vector<double> rising(positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    rising[k] = sign * positions[k];
  }
  Volume vol{};
  vol.bases = stack.bases.data();
  vol.nx = view.width;
  vol.ny = view.height;
  vol.nk = nk;
  vol.pixelStride = view.pixelStride;
  vol.rowStride = view.rowStride;
  vol.nextX = view.width > 1 ? view.pixelStride : 0;
  vol.nextY = view.height > 1 ? view.rowStride : 0;
  vol.lastBaseX = std::max(view.width - 2, 0);
  vol.lastBaseY = std::max(view.height - 2, 0);
  vol.first = positions.front();
  vol.gap = view.sliceSpacing;
  vol.rising = rising.data();
  if (isEven) {
    vol.lowZ = -kEdgeSlack;
    vol.highZ = static_cast<double>(nk - 1) + kEdgeSlack;
  } else {
    const double slack = kEdgeSlack * (nk > 1 ? std::fabs(rising[1] - rising[0]) : 1.0);
    vol.lowZ = rising.front() - slack;
    vol.highZ = rising.back() + slack;
  }

  // Each row's start and step in the stack's coordinates, once: the
  // columns then cost a multiplication and an addition per coordinate.
  std::vector<StackRow> stackRows(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Vec3 p = ToStack(stack, Sub(rows[r].start, stack.base));
    const Vec3 d = ToStack(stack, rows[r].step);
    const Vec3 a = ToStack(stack, rows[r].across);
    StackRow& row = stackRows[r];
    row.x0 = p.x;
    row.y0 = p.y;
    row.dx = d.x;
    row.dy = d.y;
    row.ax = a.x;
    row.ay = a.y;
    if (isEven) {
      row.z0 = (p.z - vol.first) / vol.gap;
      row.dz = d.z / vol.gap;
      row.az = a.z / vol.gap;
    } else {
      row.z0 = sign * p.z;
      row.dz = sign * d.z;
      row.az = sign * a.z;
    }
  }

  const RangeFn draw = Pick(view.type, options.sampling, isEven);
  const Slab slab{&slabOffsets, slabOffsets.size() > 1 ? slabOffsets[1] - slabOffsets[0] : 1.0,
                  options.slabMode};
  const std::size_t rowCount = rows.size();
  // Held until the round ends, so that the Workers' destructor waits for it.
  const WorkersCall kept(options.workers);
  const std::size_t asked =
      static_cast<std::size_t>(options.workers != nullptr ? kept.Threads() : options.threads);
  const std::size_t takeCount = (rowCount + kRowsPerTake - 1) / kRowsPerTake;
  const std::size_t threadCount = std::min({asked, takeCount, static_cast<std::size_t>(kMaxRoundThreads)});
  // Each thread's slab memory is made here, on the calling thread, where a
  // failure to allocate is still a refusal.
  std::vector<SlabScratch> scratch(std::max<std::size_t>(threadCount, 1));
  if (slabOffsets.size() > 1) {
    for (SlabScratch& s : scratch) {
      s.Prepare(columnCount);
    }
  }
  if (threadCount <= 1) {
    draw(vol, stackRows, 0, rowCount, columnCount, slab, options.fill, &scratch[0], out);
    return;
  }
  // Threads take a few rows at a time from a shared counter until none is
  // left: the calling thread alone finishes the work if no other wakes.
  std::atomic<std::size_t> next{0};
  auto job = [&](std::size_t t) {
    for (;;) {
      const std::size_t rowFrom = next.fetch_add(kRowsPerTake);
      if (rowFrom >= rowCount) {
        return;
      }
      draw(vol, stackRows, rowFrom, std::min(rowFrom + kRowsPerTake, rowCount), columnCount, slab,
           options.fill, &scratch[t], out);
    }
  };
  std::optional<CallThreads> started;
  WorkerThreads* workers = kept.State();
  if (options.workers == nullptr) {
    workers = started.emplace(static_cast<int>(threadCount)).State();
  }
  RunRound(workers, threadCount, job);
}

}  // namespace mpr::reformat::detail
