// The reformat API: sections, slabs, cross-sections and path sampling over
// stacks of every pixel type and layout (slice pointers, padded or reversed
// blocks), with paths anywhere, far off the slice included, any spacing,
// step, pitch or thickness. Checks that a refusal leaves the result alone
// and names an argument, and that an accepted result has the documented
// sizes, finite geometry, the fill wherever a sample lies outside, and
// values between the stack's extremes and the fill.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "Harnesses.h"
#include "mpr/reformat/Reformat.h"

namespace mpr_fuzz {
namespace {

namespace rf = mpr::reformat;

constexpr int kMaxPoints = 12;
// The largest output a request may ask for here: the library's limit is
// what bounds its work, and a small one keeps an execution in milliseconds.
constexpr int kMaxLimit = 4096;

// A stack of any type and layout over memory of exactly the size it needs,
// so that the sanitizer sees any read outside it.
struct tagFUZZ_STACK {
  rf::StackView view;
  std::vector<unsigned char> bytes;
  std::vector<const void*> slices;
  std::vector<double> positions;
  double dLow = 0.0;  // the extremes of the pixel values
  double dHigh = 0.0;
  bool bNaN = false;
};

double PixelValue(rf::PixelType type, CPixelSource& source, bool bSpecials) {
  const std::uint64_t n = source.Next();
  switch (type) {
    case rf::PixelType::UInt8:
      return static_cast<double>(n & 0xFF);
    case rf::PixelType::Int16:
      return static_cast<double>(static_cast<std::int16_t>(n & 0xFFFF));
    case rf::PixelType::UInt16:
      return static_cast<double>(n & 0xFFFF);
    case rf::PixelType::Float32:
      if (bSpecials && (n >> 40) % 16 == 0) {
        return (n >> 50) % 2 == 0 ? std::numeric_limits<double>::quiet_NaN() : -3.0e38;
      }
      return static_cast<double>(static_cast<std::int32_t>(n)) / 4096.0;
  }
  return 0.0;
}

void Store(rf::PixelType type, double v, unsigned char* p) {
  switch (type) {
    case rf::PixelType::UInt8:
      *p = static_cast<std::uint8_t>(v);
      break;
    case rf::PixelType::Int16: {
      const std::int16_t n = static_cast<std::int16_t>(v);
      std::memcpy(p, &n, 2);
      break;
    }
    case rf::PixelType::UInt16: {
      const std::uint16_t n = static_cast<std::uint16_t>(v);
      std::memcpy(p, &n, 2);
      break;
    }
    case rf::PixelType::Float32: {
      const float f = static_cast<float>(v);
      std::memcpy(p, &f, 4);
      break;
    }
  }
}

double Load(rf::PixelType type, const unsigned char* p) {
  switch (type) {
    case rf::PixelType::UInt8:
      return *p;
    case rf::PixelType::Int16: {
      std::int16_t n;
      std::memcpy(&n, p, 2);
      return n;
    }
    case rf::PixelType::UInt16: {
      std::uint16_t n;
      std::memcpy(&n, p, 2);
      return n;
    }
    case rf::PixelType::Float32: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
  }
  return 0.0;
}

void MakeStack(CFuzzInput& in, tagFUZZ_STACK* pStack) {
  rf::StackView& view = pStack->view;
  view.type = static_cast<rf::PixelType>(in.Range(0, 3));
  view.width = in.Size(1, 64);
  view.height = in.Size(1, 64);
  view.count = in.Size(1, 24);
  const std::ptrdiff_t nPixel = static_cast<std::ptrdiff_t>(rf::PixelBytes(view.type));
  // Pixel and row padding, and slices stored last first, in any combination.
  const std::uint8_t nLayout = in.Byte();
  view.pixelStride = nPixel * (1 + (nLayout & 1));
  view.rowStride = view.pixelStride * view.width + nPixel * ((nLayout >> 1) & 3);
  const std::ptrdiff_t nSliceBytes = view.rowStride * view.height;
  const bool bReversed = (nLayout & 8) != 0;
  const bool bPointers = (nLayout & 16) != 0;
  pStack->bytes.assign(static_cast<std::size_t>(nSliceBytes * view.count), 0xA5);
  CPixelSource source(in.Seed());
  const bool bSpecials = in.Byte() % 4 == 0;
  pStack->dLow = std::numeric_limits<double>::infinity();
  pStack->dHigh = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < view.count; ++k) {
    const std::ptrdiff_t nSlot = bReversed ? view.count - 1 - k : k;
    unsigned char* pSlice = pStack->bytes.data() + nSlot * nSliceBytes;
    pStack->slices.push_back(pSlice);
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) {
        const double v = PixelValue(view.type, source, bSpecials);
        Store(view.type, v, pSlice + y * view.rowStride + x * view.pixelStride);
        const double stored = Load(view.type, pSlice + y * view.rowStride + x * view.pixelStride);
        if (std::isnan(stored)) {
          pStack->bNaN = true;
        } else {
          pStack->dLow = std::min(pStack->dLow, stored);
          pStack->dHigh = std::max(pStack->dHigh, stored);
        }
      }
    }
  }
  if (bPointers) {
    view.slices = pStack->slices.data();
  } else {
    view.block = pStack->slices[0];
    view.sliceStride = bReversed ? -nSliceBytes : nSliceBytes;
  }
  const std::uint8_t nGeometry = in.Byte();
  view.spacingX = nGeometry % 8 == 0 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
  view.spacingY = nGeometry % 8 == 1 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
  if (nGeometry & 8) {
    view.firstPosition = nGeometry % 16 == 9 ? in.AnyDouble() : in.Range(-100, 100) / 4.0;
    view.sliceSpacing = (nGeometry & 64) ? in.Spacing() : in.Range(1, 64) / 16.0;
  } else {
    // Uneven, rising or falling, now and then not monotonic or not finite.
    const bool bFalling = (nGeometry & 16) != 0;
    double z = in.Range(-100, 100) / 4.0;
    for (int k = 0; k < view.count; ++k) {
      pStack->positions.push_back(z);
      const double dStep = in.Byte() % 16 == 0 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
      z += bFalling ? -dStep : dStep;
    }
    view.slicePositions = pStack->positions.data();
  }
  if (in.Byte() % 16 == 0) {
    // A broken view: a size, a type or a pointer out of its domain.
    switch (in.Byte() % 5) {
      case 0:
        view.width = in.Range(-2, 0);
        break;
      case 1:
        view.count = 0;
        break;
      case 2:
        view.type = static_cast<rf::PixelType>(in.Range(4, 255));
        break;
      case 3:
        if (bPointers) {
          pStack->slices[static_cast<std::size_t>(in.Range(0, view.count - 1))] = nullptr;
        } else {
          view.block = nullptr;
        }
        break;
      default:
        view.height = in.Range(-3, 0);
        break;
    }
  }
}

double Coordinate(CFuzzInput& in, int nSize) {
  switch (in.Byte() % 8) {
    case 0:
      return in.AnyDouble();
    case 1:
      // Far off the slice, but with a length the output limit can refuse.
      return (in.Bool() ? -1.0 : 1.0) * std::ldexp(1.0, in.Range(6, 40));
    default:
      return in.Range(-4 * 16, (nSize + 4) * 16) / 16.0;
  }
}

std::optional<double> OptionalStep(CFuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0:
      return std::nullopt;
    case 1:
      return in.AnyDouble();
    default:
      return in.Range(1, 128) / 32.0;
  }
}

rf::SectionOptions MakeOptions(CFuzzInput& in) {
  rf::SectionOptions options;
  options.sampling = static_cast<rf::Sampling>(in.Byte() % 9 == 0 ? in.Range(2, 9) : in.Range(0, 1));
  options.fill = in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(-300, 300);
  options.columnStep = OptionalStep(in);
  options.rowPitch = OptionalStep(in);
  options.rowOrder = static_cast<rf::RowOrder>(in.Range(0, 1));
  switch (in.Byte() % 6) {
    case 0:
      options.slabThickness = in.AnyDouble();
      break;
    case 1:
      // Huge: most samples fall off the slice, or the limit refuses.
      options.slabThickness = std::ldexp(1.0, in.Range(8, 60));
      break;
    case 2:
    case 3:
      options.slabThickness = in.Range(0, 64) / 8.0;
      break;
    default:
      break;
  }
  options.slabStep = OptionalStep(in);
  options.slabMode = static_cast<rf::SlabMode>(in.Byte() % 11 == 0 ? in.Range(3, 9) : in.Range(0, 2));
  options.maxOutputPixels = in.Byte() % 8 == 0 ? in.Range(-2, 16) : in.Range(1, kMaxLimit);
  // Mostly the default, so that inputs made before the work limit keep
  // their way through the code.
  if (in.Byte() % 8 == 7) {
    options.maxWorkBytes = in.Range(-2, 1 << 16);
  }
  return options;
}

void CheckRefusal(const rf::Status& status) {
  MPR_FUZZ_CHECK(status.code != rf::StatusCode::Ok);
  MPR_FUZZ_CHECK(status.message[0] != '\0');
  MPR_FUZZ_CHECK(std::memchr(status.message, '\0', sizeof status.message) != nullptr);
  // A path far off, a huge slab or a fine step runs into the limit: never
  // memory or an internal failure.
  MPR_FUZZ_CHECK(status.code == rf::StatusCode::InvalidArgument ||
                 status.code == rf::StatusCode::OutputTooLarge ||
                 status.code == rf::StatusCode::WorkTooLarge);
}

void CheckColumns(const std::vector<rf::Column>& columns) {
  MPR_FUZZ_CHECK(!columns.empty());
  for (const rf::Column& col : columns) {
    MPR_FUZZ_CHECK(std::isfinite(col.x) && std::isfinite(col.y) && std::isfinite(col.arc));
    MPR_FUZZ_CHECK(std::fabs(std::hypot(col.normalX, col.normalY) - 1.0) < 1e-9);
  }
}

// The value an integer or float output holds for v, as the library rounds.
double Quantized(rf::PixelType type, double v) {
  if (type == rf::PixelType::Float32) {
    const double kFloatMax = std::numeric_limits<float>::max();
    return v > kFloatMax    ? std::numeric_limits<double>::infinity()
           : v < -kFloatMax ? -std::numeric_limits<double>::infinity()
                            : static_cast<double>(static_cast<float>(v));
  }
  const double lo = type == rf::PixelType::Int16 ? -32768.0 : 0.0;
  const double hi = type == rf::PixelType::UInt8 ? 255.0 : type == rf::PixelType::Int16 ? 32767.0 : 65535.0;
  return std::min(std::max(std::round(v), lo), hi);
}

// Sizes, geometry and values of an accepted result.
void CheckImage(const tagFUZZ_STACK& stack, const rf::SectionOptions& options, const rf::Image& image,
                const std::vector<rf::Column>& columns, const std::vector<double>& rows,
                const std::vector<double>& slab) {
  const rf::StackView& view = stack.view;
  MPR_FUZZ_CHECK(image.type == view.type);
  MPR_FUZZ_CHECK(image.width >= 1 && image.height >= 1 && image.depth >= 1);
  const long long nPixels = static_cast<long long>(image.width) * image.height * image.depth;
  MPR_FUZZ_CHECK(nPixels <= options.maxOutputPixels);
  MPR_FUZZ_CHECK(image.bytes.size() == static_cast<std::size_t>(nPixels) * rf::PixelBytes(view.type));
  MPR_FUZZ_CHECK(columns.size() == static_cast<std::size_t>(image.width) * image.depth);
  MPR_FUZZ_CHECK(rows.size() == static_cast<std::size_t>(image.height));
  MPR_FUZZ_CHECK(!slab.empty());
  CheckColumns(columns);
  const double zFirst = view.slicePositions ? view.slicePositions[0] : view.firstPosition;
  const double zLast = view.slicePositions ? view.slicePositions[view.count - 1]
                                           : view.firstPosition + (view.count - 1) * view.sliceSpacing;
  for (double z : rows) {
    MPR_FUZZ_CHECK(z >= std::min(zFirst, zLast) && z <= std::max(zFirst, zLast));
  }
  const double dFill = Quantized(view.type, options.fill);
  const double dLow = std::min(Quantized(view.type, stack.dLow), dFill);
  const double dHigh = std::max(Quantized(view.type, stack.dHigh), dFill);
  const std::size_t nPixel = rf::PixelBytes(view.type);
  for (int k = 0; k < image.depth; ++k) {
    for (int c = 0; c < image.width; ++c) {
      const rf::Column& col = columns[static_cast<std::size_t>(k) * image.width + c];
      // Whether every slab sample of the column lies off the slice.
      bool bAllOutside = true;
      for (double t : slab) {
        const double x = col.x + t * col.normalX / view.spacingX;
        const double y = col.y + t * col.normalY / view.spacingY;
        bAllOutside &= !(x >= 0 && x <= view.width - 1 && y >= 0 && y <= view.height - 1);
      }
      for (int r = 0; r < image.height; ++r) {
        const std::size_t n = (static_cast<std::size_t>(k) * image.height + r) * image.width + c;
        const double v = Load(view.type, image.bytes.data() + n * nPixel);
        if (bAllOutside && !std::isnan(options.fill)) {
          MPR_FUZZ_CHECK(v == dFill);
        }
        if (!stack.bNaN && !std::isnan(options.fill) && std::isfinite(stack.dLow)) {
          // Weighted averages, maxima and minima of the samples: never
          // beyond the extremes (a float stack by its rounding).
          const double dSlack =
              view.type == rf::PixelType::Float32 ? 1e-4 * std::max(1.0, std::fabs(v)) : 0.0;
          MPR_FUZZ_CHECK(v >= dLow - dSlack && v <= dHigh + dSlack);
        }
      }
    }
  }
}

}  // namespace

int ReformatHarness(const std::uint8_t* pData, std::size_t nSize) {
  CFuzzInput in(pData, nSize);
  tagFUZZ_STACK stack;
  MakeStack(in, &stack);
  std::vector<rf::Point2> points(static_cast<std::size_t>(in.Range(0, kMaxPoints)));
  for (rf::Point2& p : points) {
    p.x = Coordinate(in, std::max(stack.view.width, 1));
    p.y = Coordinate(in, std::max(stack.view.height, 1));
  }
  const rf::PathShape shape =
      static_cast<rf::PathShape>(in.Byte() % 13 == 0 ? in.Range(2, 9) : in.Range(0, 1));
  const rf::Path path{points.data(), static_cast<int>(points.size()), shape};

  switch (in.Byte() % 3) {
    case 0: {
      const rf::SectionOptions options = MakeOptions(in);
      rf::SectionResult result;
      result.rowPositions = {-1.0};
      const rf::Status status = rf::Section(stack.view, path, options, &result);
      if (!status.ok()) {
        CheckRefusal(status);
        MPR_FUZZ_CHECK(result.rowPositions.size() == 1 && result.image.bytes.empty());
        break;
      }
      CheckImage(stack, options, result.image, result.columns, result.rowPositions, result.slabOffsets);
      break;
    }
    case 1: {
      rf::CrossSectionOptions options;
      options.section = MakeOptions(in);
      options.interval = in.Byte() % 6 == 0 ? in.AnyDouble() : in.Range(1, 64) / 8.0;
      options.width = in.Byte() % 6 == 0 ? in.AnyDouble() : in.Range(1, 128) / 8.0;
      options.threads = in.Byte() % 8 == 0 ? in.AnyInt() : in.Range(1, 3);
      // Kept threads too, one set for the whole run: each input is then
      // also a round after every earlier input's.
      static rf::Workers workers(3);
      if (in.Byte() % 4 == 0) {
        options.workers = &workers;
      }
      rf::CrossSectionResult result;
      result.cuts.resize(1);
      const rf::Status status = rf::CrossSections(stack.view, path, options, &result);
      if (!status.ok()) {
        CheckRefusal(status);
        MPR_FUZZ_CHECK(result.cuts.size() == 1 && result.image.bytes.empty());
        break;
      }
      MPR_FUZZ_CHECK(result.cuts.size() == static_cast<std::size_t>(result.image.depth));
      for (const rf::Cut& cut : result.cuts) {
        MPR_FUZZ_CHECK(std::fabs(std::hypot(cut.directionX, cut.directionY) - 1.0) < 1e-9);
      }
      CheckImage(stack, options.section, result.image, result.columns, result.rowPositions,
                 result.slabOffsets);
      break;
    }
    default: {
      const double sx = in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
      const double sy = in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
      const std::optional<double> step = OptionalStep(in);
      const long long nMax = in.Range(-1, 1 << 16);
      std::vector<rf::Column> columns(2);
      const rf::Status status = rf::SamplePath(path, sx, sy, step, &columns, nMax);
      if (!status.ok()) {
        CheckRefusal(status);
        MPR_FUZZ_CHECK(columns.size() == 2);
        break;
      }
      MPR_FUZZ_CHECK(static_cast<long long>(columns.size()) <= nMax);
      CheckColumns(columns);
      for (std::size_t c = 1; c < columns.size(); ++c) {
        MPR_FUZZ_CHECK(columns[c].arc >= columns[c - 1].arc);
      }
      break;
    }
  }
  return 0;
}

}  // namespace mpr_fuzz
