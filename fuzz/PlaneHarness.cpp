// The patient-space reformats: planes (any axes, degenerate ones included,
// far outside the stack, huge slabs), linked views, centrelines and the
// reformats along them, over stacks of every pixel type and layout, with
// or without a placement in patient space. Checks that a refusal leaves the
// result alone and names an argument, and that an accepted result has the
// documented sizes, orthonormal frames and axes, and values between the
// stack's extremes and the fill.
#include <algorithm>
#include <atomic>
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

// Counts of zero and one are drawn too, so the centreline calls also meet paths with no segment.
constexpr int kMaxPoints = 10;
// Small outputs keep an execution in milliseconds; the library's limit is
// what bounds its work.
constexpr int kMaxLimit = 4096;

// The view holds raw pointers into bytes, slices and positions of the same object. A copied Stack
// would have a view that still points into the original's vectors, so it is filled in place and
// passed by pointer or reference. low and high span the stored pixels that are not NaN, and nan
// records whether one was stored.
struct Stack {
  rf::StackView view;
  std::vector<unsigned char> bytes;
  std::vector<const void*> slices;
  std::vector<double> positions;
  double low = 0.0;
  double high = 0.0;
  bool nan = false;
};

// Converts v to the pixel type and copies its bytes to p. The integer casts have no clamp, and
// casting a double outside the type's range is undefined, so the caller must pass a value that
// fits, as Value does.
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

// Reverses Store. A double holds every value of the four types exactly, so nothing is lost in the
// checks that compare loaded pixels.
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

// Takes one draw per pixel whatever the type, and returns a value that Store can convert without
// leaving the type's range.
double Value(rf::PixelType type, CPixelSource& source) {
  const std::uint64_t n = source.Next();
  switch (type) {
    case rf::PixelType::UInt8:
      return static_cast<double>(n & 0xFF);
    case rf::PixelType::Int16:
      return static_cast<double>(static_cast<std::int16_t>(n & 0xFFFF));
    case rf::PixelType::UInt16:
      return static_cast<double>(n & 0xFFFF);
    case rf::PixelType::Float32:
      // Bits 40 to 44 decide on NaN, apart from the low 32 bits that give the value, so about one
      // float pixel in 32 is NaN.
      if ((n >> 40) % 32 == 0) {
        return std::numeric_limits<double>::quiet_NaN();
      }
      // The low 32 bits read as signed give values from -524288 up to just under 524288, in steps
      // of 1/4096.
      return static_cast<double>(static_cast<std::int32_t>(n)) / 4096.0;
  }
  return 0.0;
}

// A unit vector most of the time, otherwise anything: zero, long, NaN.
rf::Vec3 Direction(CFuzzInput& in) {
  if (in.Byte() % 8 == 0) {
    return {in.AnyDouble(), in.AnyDouble(), in.AnyDouble()};
  }
  // a turns about the z axis and b lifts out of the xy plane. The squared length is cos²b (cos²a +
  // sin²a) + sin²b = 1, so the result is unit up to rounding.
  const double a = in.Range(0, 360) * 3.14159265358979 / 180.0;
  const double b = in.Range(-90, 90) * 3.14159265358979 / 180.0;
  return {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
}

// A second unit vector perpendicular to a (when a is unit), or anything.
rf::Vec3 Perpendicular(CFuzzInput& in, rf::Vec3 a) {
  if (in.Byte() % 8 == 0) {
    return Direction(in);
  }
  // The cross product of a with a parallel helper is zero, so the y axis stands in when a is close
  // to x. For a = (1, 0, 0) the helper is (0, 1, 0) and p becomes (0, 0, 1).
  const rf::Vec3 helper = std::fabs(a.x) < 0.9 ? rf::Vec3{1.0, 0.0, 0.0} : rf::Vec3{0.0, 1.0, 0.0};
  rf::Vec3 p{a.y * helper.z - a.z * helper.y, a.z * helper.x - a.x * helper.z,
             a.x * helper.y - a.y * helper.x};
  const double n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  // Written as a negation so that a NaN length is caught along with zero. The degenerate vector is
  // then returned as it is, without a division by zero.
  if (!(n > 0.0)) {
    return p;
  }
  p = {p.x / n, p.y / n, p.z / n};
  // Turned about a by some angle.
  const double t = in.Range(0, 360) * 3.14159265358979 / 180.0;
  // q is a x p. For a unit a, p and q are unit and perpendicular to each other and to a, so the
  // mix by cos t and sin t below stays unit and perpendicular to a.
  const rf::Vec3 q{a.y * p.z - a.z * p.y, a.z * p.x - a.x * p.z, a.x * p.y - a.y * p.x};
  return {std::cos(t) * p.x + std::sin(t) * q.x, std::cos(t) * p.y + std::sin(t) * q.y,
          std::cos(t) * p.z + std::sin(t) * q.z};
}

// Builds the layout first, then the pixels, then the spacing and placement. Each draw uses up
// input, so adding or moving one changes what the later bytes of a saved input mean.
void MakeStack(CFuzzInput& in, Stack* pStack) {
  rf::StackView& view = pStack->view;
  view.type = static_cast<rf::PixelType>(in.Range(0, 3));
  view.width = in.Size(1, 32);
  view.height = in.Size(1, 32);
  view.count = in.Size(1, 16);
  const std::ptrdiff_t nPixel = static_cast<std::ptrdiff_t>(rf::PixelBytes(view.type));
  const std::uint8_t nLayout = in.Byte();
  // Bit 0 leaves a gap of one pixel after each pixel, and bits 1 and 2 pad each row by 0 to 3
  // pixels. With UInt16, width 5 and nLayout 5, the pixel stride is 4 bytes and the row stride 4 *
  // 5 + 2 * 2 = 24.
  view.pixelStride = nPixel * (1 + (nLayout & 1));
  view.rowStride = view.pixelStride * view.width + nPixel * ((nLayout >> 1) & 3);
  const std::ptrdiff_t nSliceBytes = view.rowStride * view.height;
  const bool bReversed = (nLayout & 8) != 0;
  // Gaps and row padding keep 0xA5. They are not counted in low and high, so a sample taken from
  // them by a wrong stride can fall outside the checked range.
  pStack->bytes.assign(static_cast<std::size_t>(nSliceBytes * view.count), 0xA5);
  CPixelSource source(in.Seed());
  pStack->low = std::numeric_limits<double>::infinity();
  pStack->high = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < view.count; ++k) {
    // When reversed, slice 0 lies last in memory. With three slices, k = 0 starts at 2 *
    // nSliceBytes and k = 2 at 0.
    unsigned char* pSlice = pStack->bytes.data() + (bReversed ? view.count - 1 - k : k) * nSliceBytes;
    pStack->slices.push_back(pSlice);
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) {
        unsigned char* p = pSlice + y * view.rowStride + x * view.pixelStride;
        Store(view.type, Value(view.type, source), p);
        // Reads the pixel back instead of using the drawn value, because storing as float may
        // round it and the extremes must be those the library sees.
        const double v = Load(view.type, p);
        if (std::isnan(v)) {
          pStack->nan = true;
        } else {
          pStack->low = std::min(pStack->low, v);
          pStack->high = std::max(pStack->high, v);
        }
      }
    }
  }
  // Bit 4 chooses between a table of slice pointers and one block with a stride. The table is
  // complete by now, so its data pointer stays valid.
  if ((nLayout & 16) != 0) {
    view.slices = pStack->slices.data();
  } else {
    // The block starts at slice 0, not at the lowest address. For a reversed stack that is the
    // last slice in memory, hence the negative stride.
    view.block = pStack->slices[0];
    view.sliceStride = bReversed ? -nSliceBytes : nSliceBytes;
    // Now and then one slice seen count times: its values are among all
    // the slices' ones, so the value checks hold as they are.
    if ((nLayout & 0x60) == 0x60) {
      view.sliceStride = 0;
    }
  }
  view.spacingX = in.Byte() % 16 == 0 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
  view.spacingY = in.Byte() % 16 == 0 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
  if (in.Bool()) {
    view.firstPosition = in.Range(-100, 100) / 4.0;
    view.sliceSpacing = in.Byte() % 16 == 0 ? in.Spacing() : in.Range(1, 64) / 16.0;
  } else {
    const bool bFalling = in.Bool();
    double z = in.Range(-100, 100) / 4.0;
    for (int k = 0; k < view.count; ++k) {
      pStack->positions.push_back(z);
      // The usual step is 1/16 to 4, which keeps the positions strictly rising or falling. One
      // draw in 32 takes any double and can break that order.
      const double dStep = in.Byte() % 32 == 0 ? in.AnyDouble() : in.Range(1, 64) / 16.0;
      z += bFalling ? -dStep : dStep;
    }
    // Taken after the loop, since push_back may move the vector's storage.
    view.slicePositions = pStack->positions.data();
  }
  if (in.Bool()) {
    rf::PatientPlacement placement;
    placement.origin = in.Byte() % 16 == 0 ? rf::Vec3{in.AnyDouble(), in.AnyDouble(), in.AnyDouble()}
                                           : rf::Vec3{in.Range(-64, 64) / 2.0, in.Range(-64, 64) / 2.0,
                                                      in.Range(-64, 64) / 2.0};
    placement.rowDirection = Direction(in);
    placement.columnDirection = Perpendicular(in, placement.rowDirection);
    view.patient = placement;
  }
}

// A point near the stack (its extent in mm is at most about 128), or far.
rf::Vec3 Point(CFuzzInput& in) {
  switch (in.Byte() % 8) {
    case 0:
      return {in.AnyDouble(), in.AnyDouble(), in.AnyDouble()};
    case 1: {
      // Distances run from 2^8 = 256 to 2^60, where adjacent doubles are 256 apart and small
      // offsets vanish in the sum.
      const double dFar = std::ldexp(1.0, in.Range(8, 60));
      return {dFar * (in.Bool() ? 1 : -1), in.Range(-64, 64) / 2.0, dFar};
    }
    default:
      return {in.Range(-32, 160) / 2.0, in.Range(-32, 160) / 2.0, in.Range(-64, 96) / 2.0};
  }
}

std::optional<double> OptionalLength(CFuzzInput& in) {
  switch (in.Byte() % 4) {
    case 0:
      return std::nullopt;
    case 1:
      return in.AnyDouble();
    default:
      return in.Range(1, 128) / 32.0;
  }
}

rf::PlaneOptions MakeOptions(CFuzzInput& in) {
  rf::PlaneOptions options;
  // About one byte in 13 gives a number from 3 to 9, past the usual 0 to 2, so the library also
  // meets values outside the normal choices. slabMode below is drawn the same way.
  options.sampling = static_cast<rf::Sampling>(in.Byte() % 13 == 0 ? in.Range(3, 9) : in.Range(0, 2));
  options.fill = in.Byte() % 4 == 0 ? in.AnyDouble() : in.Range(-300, 300);
  switch (in.Byte() % 6) {
    case 0:
      options.slabThickness = in.AnyDouble();
      break;
    case 1:
      options.slabThickness = std::ldexp(1.0, in.Range(8, 60));
      break;
    case 2:
      options.slabThickness = in.Range(0, 64) / 8.0;
      break;
    // Half of the six cases end here and keep the library's default thickness.
    default:
      break;
  }
  options.slabStep = OptionalLength(in);
  options.slabMode = static_cast<rf::SlabMode>(in.Byte() % 11 == 0 ? in.Range(3, 9) : in.Range(0, 2));
  options.threads = in.Byte() % 8 == 0 ? in.AnyInt() : in.Range(1, 3);
  // Static, so the pool is built once per process and shared by later runs. The returned options
  // carry a bare pointer to it, which must stay valid after this function returns. The same holds
  // for the two cancel flags below.
  static rf::Workers workers(3);
  if (in.Byte() % 4 == 0) {
    options.workers = &workers;
  }
  options.maxOutputPixels = in.Byte() % 8 == 0 ? in.Range(-2, 16) : in.Range(1, kMaxLimit);
  // Mostly the defaults, so that the inputs made before these keep their
  // way through the code.
  const std::uint8_t nLimits = in.Byte();
  // Remainder 7 of 8 means 7 or 15 of 16, so it never coincides with the 14 and 13 tested below.
  // One call therefore gets a work limit or a cancel flag, not both.
  if (nLimits % 8 == 7) {
    options.maxWorkBytes = in.Range(-2, 1 << 16);
  }
  static const std::atomic<bool> kSet{true};
  static const std::atomic<bool> kClear{false};
  // kSet is raised before the call starts, so CheckImage demands that the call did not succeed.
  // kClear is never raised, so it passes a flag without asking for a stop.
  if (nLimits % 16 == 14) {
    options.cancel = &kSet;
  } else if (nLimits % 16 == 13) {
    options.cancel = &kClear;
  }
  return options;
}

// Checks what a refusal must carry: a non-empty message and one of the four known codes. The
// memchr looks for the terminator inside the message array, so that reading it as a string stays
// in bounds.
void CheckRefusal(const rf::Status& status) {
  MPR_FUZZ_CHECK(status.code != rf::StatusCode::Ok);
  MPR_FUZZ_CHECK(status.message[0] != '\0');
  MPR_FUZZ_CHECK(std::memchr(status.message, '\0', sizeof status.message) != nullptr);
  // A call set to be cancelled may be refused first or stop.
  MPR_FUZZ_CHECK(status.code == rf::StatusCode::InvalidArgument ||
                 status.code == rf::StatusCode::OutputTooLarge ||
                 status.code == rf::StatusCode::WorkTooLarge || status.code == rf::StatusCode::Cancelled);
}

// Gives the value a pixel of this type would hold for v: rounded with halves away from zero, then
// clamped. UInt8 turns 2.5 into 3 and -300 into 0, and Int16 turns 40000 into 32767.
double Quantized(rf::PixelType type, double v) {
  if (type == rf::PixelType::Float32) {
    const double kFloatMax = std::numeric_limits<float>::max();
    // Casting a double beyond the float range is undefined, so such values become an infinity
    // explicitly.
    return v > kFloatMax    ? std::numeric_limits<double>::infinity()
           : v < -kFloatMax ? -std::numeric_limits<double>::infinity()
                            : static_cast<double>(static_cast<float>(v));
  }
  const double lo = type == rf::PixelType::Int16 ? -32768.0 : 0.0;
  const double hi = type == rf::PixelType::UInt8 ? 255.0 : type == rf::PixelType::Int16 ? 32767.0 : 65535.0;
  return std::min(std::max(std::round(v), lo), hi);
}

// Sizes and values of an accepted image. Nearest and linear values are
// weighted means, maxima or minima of the pixels and the fill; the cubic
// kernel's negative lobes may overshoot, by at most a quarter of the
// range on each axis.
void CheckImage(const Stack& stack, const rf::PlaneOptions& options, const rf::Image& image) {
  // A call whose flag was set before it started never succeeds.
  MPR_FUZZ_CHECK(options.cancel == nullptr || !options.cancel->load());
  const rf::StackView& view = stack.view;
  MPR_FUZZ_CHECK(image.type == view.type);
  MPR_FUZZ_CHECK(image.width >= 1 && image.height >= 1 && image.depth >= 1);
  // The first factor is widened before multiplying, since the product of three ints could overflow
  // an int.
  const long long nPixels = static_cast<long long>(image.width) * image.height * image.depth;
  MPR_FUZZ_CHECK(nPixels <= options.maxOutputPixels);
  MPR_FUZZ_CHECK(image.bytes.size() == static_cast<std::size_t>(nPixels) * rf::PixelBytes(view.type));
  // A NaN pixel can spread into any weighted mean, and a NaN fill gives no bound, so only the
  // sizes are checked then. low is still infinite when no pixel was a number.
  if (stack.nan || std::isnan(options.fill) || !std::isfinite(stack.low)) {
    return;
  }
  const double dFill = Quantized(view.type, options.fill);
  // The fill widens the range because samples outside the stack may take it. A UInt8 stack of 10
  // to 200 with a fill of -300 is checked against 0 to 200.
  double dLow = std::min(Quantized(view.type, stack.low), dFill);
  double dHigh = std::max(Quantized(view.type, stack.high), dFill);
  if (options.sampling == rf::Sampling::Cubic) {
    const double dRange = stack.high - stack.low;
    // (1 + 2 * 0.0625 ...)^3: Keys' weights sum to 1 with negatives of at
    // most 0.0625 each side, so each axis widens the range by 1.25 at most.
    const double dSpread = (1.25 * 1.25 * 1.25 - 1.0) * dRange;
    dLow = std::min(Quantized(view.type, stack.low - dSpread), dFill);
    dHigh = std::max(Quantized(view.type, stack.high + dSpread), dFill);
  }
  const std::size_t nPixel = rf::PixelBytes(view.type);
  for (long long i = 0; i < nPixels; ++i) {
    const double v = Load(view.type, image.bytes.data() + static_cast<std::size_t>(i) * nPixel);
    // Integer bounds were rounded like the pixels and need no slack, while float results carry
    // rounding error in proportion to their size. A NaN pixel fails the comparison below as well.
    const double dSlack = view.type == rf::PixelType::Float32 ? 1e-4 * std::max(1.0, std::fabs(v)) : 0.0;
    MPR_FUZZ_CHECK(v >= dLow - dSlack && v <= dHigh + dSlack);
  }
}

// Compares the squared length, which saves the root; 1e-6 there allows about 5e-7 on the length. A
// NaN component makes it false.
bool Unit(rf::Vec3 a) { return std::fabs(a.x * a.x + a.y * a.y + a.z * a.z - 1.0) < 1e-6; }
double Dot(rf::Vec3 a, rf::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void CheckFrames(const std::vector<rf::CentrelineFrame>& frames) {
  MPR_FUZZ_CHECK(!frames.empty());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const rf::CentrelineFrame& f = frames[i];
    MPR_FUZZ_CHECK(Unit(f.tangent) && Unit(f.normal) && Unit(f.lateral));
    MPR_FUZZ_CHECK(std::fabs(Dot(f.tangent, f.normal)) < 1e-6);
    // Equal arc lengths may follow each other, but a decrease fails. The i == 0 test must come
    // first, as i - 1 would wrap around.
    MPR_FUZZ_CHECK(std::isfinite(f.arc) && (i == 0 || f.arc >= frames[i - 1].arc));
  }
}

}  // namespace

// Decodes the stack, options and centreline in the same order for every input, then lets one byte
// choose the operation. The options are shared, so CheckImage judges a result by the same limit,
// fill and cancel flag the call was given.
int PlaneHarness(const std::uint8_t* pData, std::size_t nSize) {
  CFuzzInput in(pData, nSize);
  Stack stack;
  MakeStack(in, &stack);
  const rf::PlaneOptions options = MakeOptions(in);
  std::vector<rf::Vec3> points(static_cast<std::size_t>(in.Range(0, kMaxPoints)));
  for (rf::Vec3& p : points) {
    p = Point(in);
  }
  rf::Centreline centreline;
  // The centreline borrows the vector's storage, so points must not grow or go out of scope before
  // the calls below.
  centreline.points = points.data();
  centreline.count = static_cast<int>(points.size());
  centreline.shape = static_cast<rf::PathShape>(in.Byte() % 13 == 0 ? in.Range(2, 9) : in.Range(0, 1));
  if (in.Byte() % 4 == 0) {
    centreline.up = Direction(in);
  }

  switch (in.Byte() % 4) {
    case 0: {
      rf::PlaneGrid plane;
      if (in.Bool()) {
        // One of the linked views through a point.
        rf::LinkedViews views;
        std::optional<rf::Rotation> rotation;
        if (in.Bool()) {
          rotation =
              rf::RotationAbout(Direction(in), in.Byte() % 8 == 0 ? in.AnyDouble() : in.Range(-180, 180));
        }
        const rf::Status status = rf::OrthogonalViews(Point(in), rotation, &views);
        if (!status.ok()) {
          CheckRefusal(status);
          // Leaves the harness, because without a view there is no plane to reformat.
          return 0;
        }
        const rf::ViewPlane& view = views.planes[in.Range(0, 2)];
        plane.center = view.center;
        plane.u = view.u;
        plane.v = view.v;
      } else {
        plane.center = Point(in);
        plane.u = Direction(in);
        plane.v = Perpendicular(in, plane.u);
      }
      // Any int may be zero, negative or so large that rows times columns overflows an int. The
      // usual 64 x 64 is 4096 pixels, the largest limit MakeOptions draws.
      plane.columns = in.Byte() % 8 == 0 ? in.AnyInt() : in.Range(1, 64);
      plane.rows = in.Byte() % 8 == 0 ? in.AnyInt() : in.Range(1, 64);
      plane.spacing = OptionalLength(in);
      rf::PlaneResult result;
      // A marker value: if it is still there after a refusal, the call did not write the result.
      // The curved and section cases use it too.
      result.spacing = -1.0;
      const rf::Status status = rf::Plane(stack.view, plane, options, &result);
      if (!status.ok()) {
        CheckRefusal(status);
        MPR_FUZZ_CHECK(result.spacing == -1.0 && result.image.bytes.empty());
        break;
      }
      MPR_FUZZ_CHECK(result.image.width == plane.columns && result.image.height == plane.rows);
      MPR_FUZZ_CHECK(Unit(result.normal) && !result.slabOffsets.empty());
      CheckImage(stack, options, result.image);
      break;
    }
    case 1: {
      // Starts with one frame so that a refusal can be seen to leave the vector at that size.
      std::vector<rf::CentrelineFrame> frames(1);
      // With a limit of 0 or -1 the call has to be refused, since an accepted one must give at
      // least one frame and no more than nMax.
      const long long nMax = in.Range(-1, 1 << 12);
      const rf::Status status = rf::SampleCentreline(
          centreline, in.Byte() % 6 == 0 ? in.AnyDouble() : in.Range(1, 64) / 8.0, &frames, nMax);
      if (!status.ok()) {
        CheckRefusal(status);
        MPR_FUZZ_CHECK(frames.size() == 1);
        break;
      }
      MPR_FUZZ_CHECK(static_cast<long long>(frames.size()) <= nMax);
      CheckFrames(frames);
      break;
    }
    case 2: {
      rf::CurvedOptions curved;
      curved.kind = static_cast<rf::CurvedKind>(in.Byte() % 13 == 0 ? in.Range(2, 9) : in.Range(0, 1));
      curved.width = in.Byte() % 6 == 0 ? in.AnyDouble() : in.Range(1, 128) / 8.0;
      curved.angle = in.Byte() % 8 == 0 ? in.AnyDouble() : in.Range(-360, 360);
      curved.step = OptionalLength(in);
      curved.spacing = OptionalLength(in);
      curved.viewDirection = Direction(in);
      curved.sampling = options;
      rf::CurvedResult result;
      result.spacing = -1.0;
      const rf::Status status = rf::CurvedReformat(stack.view, centreline, curved, &result);
      if (!status.ok()) {
        CheckRefusal(status);
        MPR_FUZZ_CHECK(result.spacing == -1.0 && result.frames.empty());
        break;
      }
      // Each image row across the curve has its own frame, so the loop below can index the axes by
      // row.
      MPR_FUZZ_CHECK(result.frames.size() == static_cast<std::size_t>(result.image.height));
      CheckFrames(result.frames);
      for (std::size_t r = 0; r < result.frames.size(); ++r) {
        MPR_FUZZ_CHECK(Unit(result.columnAxes[r]) && Unit(result.slabAxes[r]));
        MPR_FUZZ_CHECK(std::fabs(Dot(result.columnAxes[r], result.slabAxes[r])) < 1e-6);
      }
      CheckImage(stack, options, result.image);
      break;
    }
    default: {
      rf::CentrelineSectionOptions cuts;
      cuts.interval = in.Byte() % 6 == 0 ? in.AnyDouble() : in.Range(1, 64) / 8.0;
      cuts.width = in.Byte() % 6 == 0 ? in.AnyDouble() : in.Range(1, 64) / 8.0;
      cuts.angle = in.Range(-180, 180);
      cuts.spacing = OptionalLength(in);
      cuts.sampling = options;
      rf::CentrelineSectionResult result;
      result.spacing = -1.0;
      const rf::Status status = rf::CentrelineSections(stack.view, centreline, cuts, &result);
      if (!status.ok()) {
        CheckRefusal(status);
        MPR_FUZZ_CHECK(result.spacing == -1.0 && result.frames.empty());
        break;
      }
      // Here the frames run along the depth: one section image per frame.
      MPR_FUZZ_CHECK(result.frames.size() == static_cast<std::size_t>(result.image.depth));
      CheckFrames(result.frames);
      for (std::size_t k = 0; k < result.frames.size(); ++k) {
        const rf::Vec3 u = result.u[k];
        const rf::Vec3 v = result.v[k];
        // n is u x v, and its dot product with the tangent must be 1, which also fixes the
        // handedness. With u = (1, 0, 0), v = (0, 1, 0) and tangent (0, 0, 1) it is 1; swapping u
        // and v gives -1 and fails.
        const rf::Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        MPR_FUZZ_CHECK(std::fabs(Dot(n, result.frames[k].tangent) - 1.0) < 1e-6);
      }
      CheckImage(stack, options, result.image);
      break;
    }
  }
  return 0;
}

}  // namespace mpr_fuzz
