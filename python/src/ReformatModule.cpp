// mpr._reformat: the reformat API on numpy volumes. A volume is viewed in
// place through its pointer and strides, whatever they are; the result's
// pixels are handed to numpy without a copy. The GIL is released while the
// library works, and the library keeps no state, so threads may call at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ArrayArgs.h"
#include "PlaneModule.h"
#include "SignalWatch.h"
#include "StackViews.h"
#include "mpr/reformat/Reformat.h"

namespace py = pybind11;
namespace rf = mpr::reformat;

namespace {

using mprpy::g_mainThread;
using mprpy::RunWatched;

// What a call needs to keep alive while the library reads the volume.
struct VolumeView {
  // Keeps the caller's array, or what AsArray made of it, referenced while view reads its memory.
  // The struct must outlive the library call made on view.
  py::array array;
  rf::StackView view;
  // Filled only when slice positions are given, and then view.slicePositions points into it.
  // FrameOf also takes an empty vector as the sign of an evenly spaced stack.
  std::vector<double> slicePositions;
};

// (row spacing, column spacing) in mm, the order of the volume's axes and of
// DICOM's Pixel Spacing.
std::pair<double, double> PixelSpacing(const py::handle& obj) {
  // A string is a sequence too, so "11" would pass the length test if strings were not ruled out.
  // The length is asked for last, once the object is known to be a sequence.
  if (!py::isinstance<py::sequence>(obj) || py::isinstance<py::str>(obj) || py::len(obj) != 2) {
    throw py::type_error("pixel_spacing must be a pair (row spacing, column spacing) in mm");
  }
  const py::sequence seq = py::reinterpret_borrow<py::sequence>(obj);
  // The two values are checked separately so that an error names the entry at fault,
  // pixel_spacing[0] or pixel_spacing[1].
  const double rowSpacing =
      mprpy::CheckPositiveLength(mprpy::ToNumber(seq[0], "pixel_spacing[0]"), "pixel_spacing[0]");
  const double columnSpacing =
      mprpy::CheckPositiveLength(mprpy::ToNumber(seq[1], "pixel_spacing[1]"), "pixel_spacing[1]");
  return {rowSpacing, columnSpacing};
}

VolumeView ViewVolume(const py::handle& volume, const py::handle& pixelSpacing, double sliceSpacing,
                      const py::handle& slicePositions) {
  VolumeView vol;
  vol.array = mprpy::AsArray(volume, "volume");
  mprpy::CheckStackShape(vol.array, "volume");
  vol.view = mprpy::BlockView(vol.array);
  rf::StackView& view = vol.view;
  const auto spacing = PixelSpacing(pixelSpacing);
  // The spacing between rows is the step along y, so the pair is crossed over here: (0.4, 0.6)
  // sets spacingY to 0.4 and spacingX to 0.6. FrameOf puts it back in the caller's order.
  view.spacingY = spacing.first;
  view.spacingX = spacing.second;
  // Slice spacing is checked and used only without positions. When positions are given it is
  // ignored, whatever its value.
  if (slicePositions.is_none()) {
    view.sliceSpacing = mprpy::CheckPositiveLength(sliceSpacing, "slice_spacing");
  } else {
    // The library reads count positions; only here is their number known.
    const py::array positionsArray = mprpy::AsArray(slicePositions, "slice_positions");
    if (positionsArray.ndim() != 1) {
      throw py::type_error("slice_positions must be a 1-D array, not " +
                           std::to_string(positionsArray.ndim()) + "-D");
    }
    if (positionsArray.shape(0) != view.count) {
      throw py::value_error("slice_positions holds " + std::to_string(positionsArray.shape(0)) +
                            " positions for a volume of " + std::to_string(view.count) + " slices");
    }
    // Letters of numpy's dtype kinds: floating, signed and unsigned integers. Booleans and complex
    // numbers are turned away because the forced conversion below would accept them, and would
    // drop a complex number's imaginary part.
    const char kind = positionsArray.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u') {
      throw py::type_error("slice_positions must hold real numbers, not " + mprpy::DtypeName(positionsArray));
    }
    // The result is a contiguous array of doubles, converted where needed, so an int32 array or
    // every second element of a longer one can be read straight through its pointer.
    const auto positions =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(positionsArray);
    // Copied into the struct because the converted array may be a temporary that ends with this
    // block, while the view needs the positions until the library is done.
    vol.slicePositions.assign(positions.data(), positions.data() + view.count);
    view.slicePositions = vol.slicePositions.data();
  }
  return vol;
}

// The path as (x, y) points in slice pixels.
std::vector<rf::Point2> PathPoints(const py::handle& path) {
  const py::array arr = mprpy::AsArray(path, "path");
  // The number of dimensions is tested first, since a 1-D array has no shape(1) to ask for.
  if (arr.ndim() != 2 || arr.shape(1) != 2) {
    throw py::type_error("path must be an (N, 2) array of (x, y) slice pixels, not of shape " +
                         py::str(arr.attr("shape")).cast<std::string>());
  }
  const char kind = arr.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u') {
    throw py::type_error("path must hold real numbers, not " + mprpy::DtypeName(arr));
  }
  // MakePath narrows the number of points to int. Refusing longer paths here keeps that cast from
  // wrapping.
  if (arr.shape(0) > INT_MAX) {
    throw py::value_error("path has more than " + std::to_string(INT_MAX) + " points");
  }
  const auto points = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(arr);
  // The points are copied out of numpy, so the library can read them with the GIL released and a
  // later change to the caller's array does not reach a running call.
  std::vector<rf::Point2> result(static_cast<std::size_t>(points.shape(0)));
  const auto xy = points.unchecked<2>();
  for (py::ssize_t i = 0; i < points.shape(0); ++i) {
    result[static_cast<std::size_t>(i)] = rf::Point2{xy(i, 0), xy(i, 1)};
  }
  return result;
}

// The path borrows the vector's buffer, so the vector must outlive it and must not be resized
// meanwhile. The callers hold it as a const local for the length of the call.
rf::Path MakePath(const std::vector<rf::Point2>& points, bool smooth) {
  rf::Path path;
  path.points = points.data();
  path.count = static_cast<int>(points.size());
  path.shape = smooth ? rf::PathShape::Smooth : rf::PathShape::Straight;
  return path;
}

// None becomes an empty optional, which leaves the choice of a length to the library. Any other
// value must be a positive number, and name is what the error calls it.
std::optional<double> OptionalLength(const py::handle& obj, const char* name) {
  if (obj.is_none()) {
    return std::nullopt;
  }
  return mprpy::CheckPositiveLength(mprpy::ToNumber(obj, name), name);
}

// Compares in order and collects the names it passes, so a failed search has the list ready for
// its message: rows must be one of 'first', 'last', not 'top'. Callers name E explicitly, because
// it cannot be deduced from nested braces.
template <class E>
E Choice(const std::string& value, const char* name,
         std::initializer_list<std::pair<const char*, E>> choices) {
  std::string accepted;
  for (const auto& choice : choices) {
    if (value == choice.first) {
      return choice.second;
    }
    accepted += accepted.empty() ? "" : ", ";
    accepted += std::string("'") + choice.first + "'";
  }
  throw py::value_error(std::string(name) + " must be one of " + accepted + ", not '" + value + "'");
}

// The bindings at the end of the module fill this by position. slabMode and rows are neighbours of
// one type, as are maxPixels and maxWorkBytes, so a change of order here would still compile there
// and swap their meaning.
struct SectionArgs {
  // Kept as Python objects so that None can be told from a number, and OptionalLength can name the
  // argument it refuses.
  py::object step, pitch;
  std::string sampling;
  bool smooth;
  double slab;
  std::string slabMode;
  std::string rows;
  double fill;
  long long maxPixels;
  long long maxWorkBytes;
  // The float32 image handed back as float64, the same values widened.
  bool widen;
};

rf::SectionOptions SectionOptions(const SectionArgs& args) {
  rf::SectionOptions options;
  // Sections accept linear and nearest. Cubic, which the plane bindings take, is refused here by
  // name.
  options.sampling = Choice<rf::Sampling>(
      args.sampling, "sampling", {{"linear", rf::Sampling::Linear}, {"nearest", rf::Sampling::Nearest}});
  options.fill = args.fill;
  options.columnStep = OptionalLength(args.step, "step");
  options.rowPitch = OptionalLength(args.pitch, "pitch");
  options.rowOrder = Choice<rf::RowOrder>(
      args.rows, "rows", {{"first", rf::RowOrder::FirstSliceFirst}, {"last", rf::RowOrder::LastSliceFirst}});
  // The slab, the fill and the two limits go in as given. If the library refuses one, the status
  // comes back and PythonMessage puts it in the caller's words. The cancel pointer is left for the
  // caller to set.
  options.slabThickness = args.slab;
  options.maxOutputPixels = args.maxPixels;
  options.maxWorkBytes = args.maxWorkBytes;
  options.slabMode = Choice<rf::SlabMode>(
      args.slabMode, "slab_mode",
      {{"max", rf::SlabMode::Max}, {"min", rf::SlabMode::Min}, {"mean", rf::SlabMode::Mean}});
  return options;
}

// The library's message with the names of its C++ arguments turned into
// the Python keywords that set them: in the argument it names all of them,
// in the explanation only the unmistakable ones.
std::string PythonMessage(const rf::Status& status) {
  using Names = std::vector<std::pair<std::string, std::string>>;
  // These bare names have no prefix to match on and are replaced wherever they occur, in the
  // argument as well as in the reason. An ordinary English word must not be added here, or it
  // would be rewritten in the middle of a sentence.
  static const Names kIdentifiers = {
      {"columnStep", "step"},
      {"rowPitch", "pitch"},
      {"slabThickness", "slab"},
      {"slabMode", "slab_mode"},
      {"rowOrder", "rows"},
      {"sliceSpacing", "slice_spacing"},
      {"maxOutputPixels", "max_pixels"},
      {"maxWorkBytes", "max_work_bytes"},
  };
  static const Names kLimits = {
      {"options.section.maxWorkBytes", "max_work_bytes"},
      {"options.maxWorkBytes", "max_work_bytes"},
  };
  // The order matters, because each entry works on what the earlier ones left. With options.
  // first, options.section.rowPitch would keep a stray section. in front, and with stack. first
  // the slice and pixel spacings would be reported as parts of the volume.
  static const Names kArguments = {
      {"options.section.", ""},
      {"options.", ""},
      {"stack.sliceSpacing", "slice_spacing"},
      {"stack.slicePositions", "slice_positions"},
      {"stack.spacingX", "pixel_spacing[1]"},
      {"stack.spacingY", "pixel_spacing[0]"},
      {"spacingX", "pixel_spacing[1]"},
      {"spacingY", "pixel_spacing[0]"},
      {"path.points", "path"},
      {"stack.", "volume."},
      {"interval", "every"},
  };
  // The cut's step has no Python keyword of its own: its name says which.
  static const Names kSteps = {{"per interval", "per cut (every)"}};
  const auto replaceAll = [](std::string* text, const Names& names) {
    for (const auto& name : names) {
      // Matches anywhere in the text, not only at its start. The search resumes behind the
      // inserted words, so it ends even if a new name should contain the old one.
      for (std::size_t at = text->find(name.first); at != std::string::npos;
           at = text->find(name.first, at + name.second.size())) {
        text->replace(at, name.first.size(), name.second);
      }
    }
  };
  std::string argument = status.argument;
  std::string why = status.Reason();
  // Prefixes go first, then the bare names: options.section.rowPitch becomes rowPitch and then
  // pitch.
  replaceAll(&argument, kArguments);
  replaceAll(&argument, kIdentifiers);
  // The limits must be replaced before the bare identifiers. Otherwise maxWorkBytes would be
  // rewritten inside options.maxWorkBytes, and the reason would speak of options.max_work_bytes.
  replaceAll(&why, kLimits);
  replaceAll(&why, kSteps);
  replaceAll(&why, kIdentifiers);
  // A status that names no argument gives its reason alone, without a leading colon.
  return argument.empty() ? why : argument + ": " + why;
}

void ThrowIfRefused(const rf::Status& status) {
  // There is no default label, so a compiler that checks switches over enums can point out a
  // status code added later. Until it is handled, such a code ends in the runtime_error below,
  // together with Internal.
  switch (status.code) {
    case rf::StatusCode::Ok:
      return;
    case rf::StatusCode::InvalidArgument:
    case rf::StatusCode::OutputTooLarge:
    case rf::StatusCode::WorkTooLarge:
      throw py::value_error(PythonMessage(status));
    case rf::StatusCode::OutOfMemory:
      // Sets Python's error indicator, which error_already_set then takes over. Thrown without a
      // pending error, it would have nothing to carry.
      PyErr_SetString(PyExc_MemoryError, status.message);
      throw py::error_already_set();
    case rf::StatusCode::Cancelled:
      // Only a signal cancels, and RunWatched raises its exception first.
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    case rf::StatusCode::Internal:
      break;
  }
  throw std::runtime_error(std::string("libmpr_reformat: ") + status.message);
}

// The path's length in mm, by its chords.
double PathMm(const rf::StackView& view, const std::vector<rf::Point2>& points) {
  double path = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Points are in pixels, so each axis is scaled by its own spacing before the length is taken.
    // A step of 6 columns at 0.5 mm and 4 rows at 1.0 mm is 3 by 4 mm, so 5 mm long. An empty path
    // or a single point has length 0.
    path += std::hypot((points[i].x - points[i - 1].x) * view.spacingX,
                       (points[i].y - points[i - 1].y) * view.spacingY);
  }
  return path;
}

// Falls back to the finer of the two pixel spacings when no step was given. This serves the
// estimates only; the options handed to the library keep their empty columnStep.
double ColumnStep(const rf::StackView& view, const rf::SectionOptions& options) {
  return options.columnStep.value_or(std::min(view.spacingX, view.spacingY));
}

// The samples a call of this many columns reads, roughly: enough to tell a
// call of milliseconds from one of seconds. Not a number, or infinite, for
// a request the library then refuses.
double RoughSamples(const rf::StackView& view, const rf::SectionOptions& options, double columns) {
  // Positions may descend, hence fabs, and a single slice has depth 0 either way. For 101 slices 1
  // mm apart and a step of 0.5 mm the depth is 100 and the rows 201, so 300 columns without a slab
  // make 60300 samples.
  const double depth = view.slicePositions != nullptr
                           ? std::fabs(view.slicePositions[view.count - 1] - view.slicePositions[0])
                           : (view.count - 1) * view.sliceSpacing;
  const double step = ColumnStep(view, options);
  // Without a pitch the rows are counted at the column step, and so are the slab's samples when no
  // slab step is set. The added 1 counts the sample at the far end, and keeps the product from
  // being 0 for one slice or no slab.
  const double rows = depth / options.rowPitch.value_or(step) + 1.0;
  const double across = options.slabThickness / options.slabStep.value_or(step) + 1.0;
  return columns * rows * across;
}

// The image's bytes become the array's without a copy: numpy owns the
// vector through a capsule.
py::array ImageArray(rf::Image&& image) {
  // Moves the pixel vector to the heap, where the capsule deletes it once no array refers to it.
  // The image's size and type are not touched by the move, so the lines below can still use them.
  auto* bytes = new rf::ImageBytes(std::move(image.bytes));
  const py::capsule owner(bytes, [](void* p) { delete static_cast<rf::ImageBytes*>(p); });
  const auto pixelBytes = static_cast<py::ssize_t>(rf::PixelBytes(image.type));
  std::vector<py::ssize_t> shape{image.height, image.width};
  // In bytes, outermost axis first: 4-byte pixels in rows of 300 give 1200 and 4. pixelBytes leads
  // each product so that it is computed as py::ssize_t and not as int.
  std::vector<py::ssize_t> strides{pixelBytes * image.width, pixelBytes};
  if (image.depth != 1) {
    shape.insert(shape.begin(), image.depth);
    strides.insert(strides.begin(), pixelBytes * image.width * image.height);
  }
  // The capsule is passed as the base, which tells pybind11 to use the memory as it is. Left out,
  // the constructor would make a copy and the vector would be freed at the end of this function.
  return py::array(mprpy::DtypeOf(image.type), shape, strides, bytes->data(), owner);
}

// astype makes a new float64 array, so for a moment both exist and the memory needed is three
// times that of a float32 image. Without widen the array passes through uncopied.
py::array Widened(py::array image, bool widen) {
  return widen ? py::array(image.attr("astype")("float64")) : image;
}

py::array_t<double> Doubles(const std::vector<double>& values) {
  py::array_t<double> arr(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), arr.mutable_data());
  return arr;
}

// The columns' geometry: x, y (slice pixels), normals (..., 2) and arc (mm),
// shaped (columns) for a section and (cuts, columns) for cross-sections.
struct ColumnGeometry {
  py::array_t<double> x, y, normals, arc;
};

ColumnGeometry ColumnArrays(const std::vector<rf::Column>& columns, std::optional<py::ssize_t> cuts) {
  const auto count = static_cast<py::ssize_t>(columns.size());
  std::vector<py::ssize_t> shape{count};
  if (cuts) {
    // The library lists the columns cut after cut in one flat vector, so 1200 columns of 6 cuts
    // take the shape (6, 200). The number of columns must be a multiple of the cuts, since the
    // loop below writes all of them. No cuts give (0, 0) instead of a division by zero.
    shape = {*cuts, *cuts == 0 ? 0 : count / *cuts};
  }
  std::vector<py::ssize_t> shape2 = shape;
  shape2.push_back(2);
  ColumnGeometry out{py::array_t<double>(shape), py::array_t<double>(shape), py::array_t<double>(shape2),
                     py::array_t<double>(shape)};
  double* xs = out.x.mutable_data();
  double* ys = out.y.mutable_data();
  double* normals = out.normals.mutable_data();
  double* arcs = out.arc.mutable_data();
  // One flat index serves both shapes, because new arrays are in C order: column c of cut k is
  // element k * perCut + c, just where the library's list has it. Normals take two places for each
  // column.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    xs[i] = columns[i].x;
    ys[i] = columns[i].y;
    normals[2 * i] = columns[i].normalX;
    normals[2 * i + 1] = columns[i].normalY;
    arcs[i] = columns[i].arc;
  }
  return out;
}

// The Python result types: plain holders of arrays.
// Each also keeps the frame its positions are in, for placing it in the
// patient later: the volume's pixel spacing, the first slice's position
// along the normal (z is measured from it), and the slab's mode.
struct ResultFrame {
  py::tuple pixelSpacing;
  // Stays 0 for an evenly spaced stack, whose positions are measured from its first slice.
  double firstSliceZ = 0.0;
  std::string slabMode;
};

ResultFrame FrameOf(const VolumeView& vol, const SectionArgs& args) {
  // Gives the spacing back in the order it came in, rows before columns. The slab's mode is
  // recorded only for a slab thicker than 0, because otherwise the mode had no part in the result.
  return ResultFrame{py::make_tuple(vol.view.spacingY, vol.view.spacingX),
                     vol.slicePositions.empty() ? 0.0 : vol.slicePositions.front(),
                     args.slab > 0.0 ? args.slabMode : std::string()};
}

// Section fills this by position. Most of the members are arrays of one type, so a change in their
// order must be made there too, as the compiler would not notice a mix-up.
struct PySection {
  py::array image;
  py::array_t<double> x, y, z, normals, arc, slab_offsets;
  ResultFrame frame;
};

// The members x, y, directions and arc have one entry for each cut, and column_x and column_y one
// for each column of each cut. CrossSections fills these by position as well.
struct PyCrossSections {
  py::array images;
  py::array_t<double> x, y, directions, arc, z, column_x, column_y, slab_offsets;
  ResultFrame frame;
};

struct PyPathSamples {
  py::array_t<double> x, y, normals, arc;
};

PySection Section(const py::handle& volume, const py::handle& path, const py::handle& pixelSpacing,
                  double sliceSpacing, const py::handle& slicePositions, const SectionArgs& args) {
  // The volume, the path and the options are converted and checked in this order while the GIL is
  // held, so a wrong argument raises before any work starts and the library sees plain C++ values.
  const VolumeView vol = ViewVolume(volume, pixelSpacing, sliceSpacing, slicePositions);
  const std::vector<rf::Point2> points = PathPoints(path);
  rf::SectionOptions options = SectionOptions(args);
  // The flag and the result live in this frame and are reached from the library call, so they have
  // to outlast RunWatched. The same holds for points, which rfPath only borrows.
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  rf::SectionResult result;
  const rf::Path rfPath = MakePath(points, args.smooth);
  const rf::Status status = RunWatched(
      RoughSamples(vol.view, options, PathMm(vol.view, points) / ColumnStep(vol.view, options) + 1.0),
      &cancel, [&] { return rf::Section(vol.view, rfPath, options, &result); });
  ThrowIfRefused(status);
  ColumnGeometry cols = ColumnArrays(result.columns, std::nullopt);
  // Only the image is moved out of the result. The rows, columns and offsets are copied into
  // arrays of their own, so the result can go when this returns.
  return PySection{Widened(ImageArray(std::move(result.image)), args.widen),
                   cols.x,
                   cols.y,
                   Doubles(result.rowPositions),
                   cols.normals,
                   cols.arc,
                   Doubles(result.slabOffsets),
                   FrameOf(vol, args)};
}

// mpr.Workers. In a child made by fork() the library itself lets go of the
// parent's threads: the child's calls draw on their calling thread, and
// its end waits for none.
struct PyWorkers {
  std::unique_ptr<rf::Workers> workers;

  // Counts the calling thread, so without a pool the answer is 1 and not 0.
  int Threads() const { return workers ? workers->Threads() : 1; }
};

PyCrossSections CrossSections(const py::handle& volume, const py::handle& path, double every, double width,
                              const py::handle& pixelSpacing, double sliceSpacing,
                              const py::handle& slicePositions, const SectionArgs& args, int threads,
                              PyWorkers* workers) {
  const VolumeView vol = ViewVolume(volume, pixelSpacing, sliceSpacing, slicePositions);
  const std::vector<rf::Point2> points = PathPoints(path);
  rf::CrossSectionOptions options;
  options.section = SectionOptions(args);
  options.interval = every;
  options.width = width;
  options.threads = threads;
  // Borrowed from the Python object, which the caller's argument keeps alive during the call. Null
  // means that no workers were given.
  options.workers = workers != nullptr ? workers->workers.get() : nullptr;
  std::atomic<bool> cancel{false};
  options.section.cancel = &cancel;
  rf::CrossSectionResult result;
  const rf::Path rfPath = MakePath(points, args.smooth);
  const rf::Status status =
      RunWatched(RoughSamples(vol.view, options.section,
                              (PathMm(vol.view, points) / every + 1.0) *
                                  (width / ColumnStep(vol.view, options.section) + 1.0)),
                 &cancel, [&] { return rf::CrossSections(vol.view, rfPath, options, &result); });
  ThrowIfRefused(status);
  const auto cuts = static_cast<py::ssize_t>(result.cuts.size());
  py::array_t<double> x(cuts), y(cuts), arc(cuts), directions({cuts, static_cast<py::ssize_t>(2)});
  for (py::ssize_t k = 0; k < cuts; ++k) {
    const rf::Cut& cut = result.cuts[static_cast<std::size_t>(k)];
    x.mutable_at(k) = cut.x;
    y.mutable_at(k) = cut.y;
    arc.mutable_at(k) = cut.arc;
    directions.mutable_at(k, 0) = cut.directionX;
    directions.mutable_at(k, 1) = cut.directionY;
  }
  // Passing the number of cuts gives the column arrays their (cuts, columns) shape; Section and
  // SamplePath pass none and get flat ones.
  ColumnGeometry cols = ColumnArrays(result.columns, cuts);
  return PyCrossSections{Widened(ImageArray(std::move(result.image)), args.widen),
                         x,
                         y,
                         directions,
                         arc,
                         Doubles(result.rowPositions),
                         cols.x,
                         cols.y,
                         Doubles(result.slabOffsets),
                         FrameOf(vol, args)};
}

PyPathSamples SamplePath(const py::handle& path, const py::handle& pixelSpacing, const py::handle& step,
                         bool smooth) {
  const std::vector<rf::Point2> points = PathPoints(path);
  const auto spacing = PixelSpacing(pixelSpacing);
  const std::optional<double> columnStep = OptionalLength(step, "step");
  std::vector<rf::Column> columns;
  rf::Status status;
  {
    // By now the path, the spacing and the step are plain C++ values, so nothing in this block
    // touches Python. The block ends before ThrowIfRefused and the new arrays, which need the GIL
    // again.
    py::gil_scoped_release release;
    // The pair holds the row spacing first, while this function takes x before y, hence second
    // before first. The temporary path borrows points and lives until the call returns.
    status = rf::SamplePath(MakePath(points, smooth), spacing.second, spacing.first, columnStep, &columns);
  }
  ThrowIfRefused(status);
  ColumnGeometry cols = ColumnArrays(columns, std::nullopt);
  return PyPathSamples{cols.x, cols.y, cols.normals, cols.arc};
}

std::string ShapeText(const py::array& arr) { return py::str(arr.attr("shape")).cast<std::string>(); }

}  // namespace

PYBIND11_MODULE(_reformat, m) {
  // Each docstring starts with its own signature, in Python's terms.
  py::options options;
  // The setting lasts as long as the options object, whose destructor restores the old one. It
  // must remain a named local so that it covers all definitions below, those of DefinePlanes
  // included.
  options.disable_function_signatures();
  m.doc() = "The reformat API of libmpr on numpy volumes; use it through the package mpr.";
  // Python runs signal handlers in its main thread only, so the watch has to know which thread
  // that is. It is looked up by name because the import itself may run in another thread.
  g_mainThread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  // There is no py::init, so Python code can receive a Section but not construct one. The
  // attributes cannot be rebound, though the arrays they return can still be written to.
  py::class_<PySection>(m, "Section",
                        "A section: .image (rows x columns, the volume's dtype) and where it came from.")
      .def_readonly("image", &PySection::image, "rows x columns, of the volume's dtype")
      .def_readonly("x", &PySection::x, "each column's x on the slice, pixels")
      .def_readonly("y", &PySection::y, "each column's y on the slice, pixels")
      .def_readonly("z", &PySection::z, "each row's position along the stack's normal, mm")
      .def_readonly("normals", &PySection::normals,
                    "(columns, 2): each column's in-plane unit normal (x, y) in mm space")
      .def_readonly("arc", &PySection::arc, "each column's arc length from the path's first point, mm")
      .def_readonly("slab_offsets", &PySection::slab_offsets,
                    "mm along the column normal of each slab sample; [0.0] without a slab")
      .def_property_readonly(
          "pixel_spacing", [](const PySection& r) { return r.frame.pixelSpacing; },
          "(row spacing, column spacing) of the volume, mm")
      .def_property_readonly(
          "first_slice_z", [](const PySection& r) { return r.frame.firstSliceZ; },
          "the volume's first slice's position along the normal, mm: z = this at slice 0")
      .def_property_readonly(
          "slab_mode", [](const PySection& r) { return r.frame.slabMode; },
          "the slab's mode ('max', 'min', 'mean'), '' without a slab")
      .def("__repr__", [](const PySection& s) {
        return "<mpr.Section image " + ShapeText(s.image) + " " + mprpy::DtypeName(s.image) + ">";
      });

  py::class_<PyCrossSections>(m, "CrossSections",
                              "Cuts across a path: .images (cuts x rows x columns) and each cut's geometry.")
      .def_readonly("images", &PyCrossSections::images, "cuts x rows x columns, of the volume's dtype")
      .def_readonly("x", &PyCrossSections::x, "each cut's centre x on the path, slice pixels")
      .def_readonly("y", &PyCrossSections::y, "each cut's centre y on the path, slice pixels")
      .def_readonly("directions", &PyCrossSections::directions,
                    "(cuts, 2): each cut's unit direction (x, y) in mm space, the path's normal there")
      .def_readonly("arc", &PyCrossSections::arc, "each cut's arc length along the path, mm")
      .def_readonly("z", &PyCrossSections::z, "each row's position along the stack's normal, mm (all cuts)")
      .def_readonly("column_x", &PyCrossSections::column_x,
                    "(cuts, columns): each cut column's x, slice pixels")
      .def_readonly("column_y", &PyCrossSections::column_y,
                    "(cuts, columns): each cut column's y, slice pixels")
      .def_readonly("slab_offsets", &PyCrossSections::slab_offsets,
                    "mm along each cut's normal (the path's tangent) of each slab sample")
      .def_property_readonly(
          "pixel_spacing", [](const PyCrossSections& r) { return r.frame.pixelSpacing; },
          "(row spacing, column spacing) of the volume, mm")
      .def_property_readonly(
          "first_slice_z", [](const PyCrossSections& r) { return r.frame.firstSliceZ; },
          "the volume's first slice's position along the normal, mm: z = this at slice 0")
      .def_property_readonly(
          "slab_mode", [](const PyCrossSections& r) { return r.frame.slabMode; },
          "the slab's mode ('max', 'min', 'mean'), '' without a slab")
      .def("__repr__", [](const PyCrossSections& s) {
        return "<mpr.CrossSections images " + ShapeText(s.images) + " " + mprpy::DtypeName(s.images) + ">";
      });

  // The threads wait asleep and never take the GIL, so ending them from
  // Python's deallocation cannot deadlock.
  py::class_<PyWorkers>(m, "Workers",
                        "Threads kept from one cross_sections call to the next; mpr.Workers documents it.")
      .def(py::init([](int threads) { return PyWorkers{std::make_unique<rf::Workers>(threads)}; }),
           py::arg("threads"))
      .def_property_readonly("threads", &PyWorkers::Threads,
                             "threads in all, the calling one included: the threads that started, plus one")
      .def("__repr__",
           [](const PyWorkers& w) { return "<mpr.Workers of " + std::to_string(w.Threads()) + " threads>"; });

  py::class_<PyPathSamples>(m, "PathSamples", "A path's columns: positions, normals and arc lengths.")
      .def_readonly("x", &PyPathSamples::x, "each column's x, slice pixels")
      .def_readonly("y", &PyPathSamples::y, "each column's y, slice pixels")
      .def_readonly("normals", &PyPathSamples::normals,
                    "(columns, 2): in-plane unit normals (x, y) in mm space")
      .def_readonly("arc", &PyPathSamples::arc, "arc length from the path's first point, mm")
      .def("__repr__", [](const PyPathSamples& s) {
        return "<mpr.PathSamples of " + std::to_string(s.x.size()) + " columns>";
      });

  // The lambda packs the keywords into a SectionArgs for Section, and its parameters must keep the
  // order of the py::arg list. The two limits take their defaults from a fresh rf::SectionOptions,
  // so the library remains the one place that sets them.
  m.def(
      "section",
      [](const py::handle& volume, const py::handle& path, const py::handle& pixelSpacing,
         double sliceSpacing, const py::handle& slicePositions, const py::object& step,
         const py::object& pitch, const std::string& sampling, bool smooth, double slab,
         const std::string& slabMode, const std::string& rows, double fill, long long maxPixels,
         long long maxWorkBytes, bool widen) {
        return Section(volume, path, pixelSpacing, sliceSpacing, slicePositions,
                       SectionArgs{step, pitch, sampling, smooth, slab, slabMode, rows, fill, maxPixels,
                                   maxWorkBytes, widen});
      },
      py::arg("volume"), py::arg("path"), py::kw_only(), py::arg("pixel_spacing") = py::make_tuple(1.0, 1.0),
      py::arg("slice_spacing") = 1.0, py::arg("slice_positions") = py::none(), py::arg("step") = py::none(),
      py::arg("pitch") = py::none(), py::arg("sampling") = "linear", py::arg("smooth") = false,
      py::arg("slab") = 0.0, py::arg("slab_mode") = "max", py::arg("rows") = "first", py::arg("fill") = 0.0,
      py::arg("max_pixels") = rf::SectionOptions().maxOutputPixels,
      py::arg("max_work_bytes") = rf::SectionOptions().maxWorkBytes, py::arg("widen") = false,
      "section(volume, path, **keywords) -> Section\n\nThe binding under mpr.section, which documents it.");

  // Here workers stands between max_pixels and max_work_bytes, while SectionArgs has the two
  // limits side by side, so take care when adding a parameter. pybind11 turns None into a null
  // PyWorkers pointer.
  m.def(
      "cross_sections",
      [](const py::handle& volume, const py::handle& path, double every, double width,
         const py::handle& pixelSpacing, double sliceSpacing, const py::handle& slicePositions,
         const py::object& step, const py::object& pitch, const std::string& sampling, bool smooth,
         double slab, const std::string& slabMode, const std::string& rows, double fill, int threads,
         long long maxPixels, PyWorkers* workers, long long maxWorkBytes, bool widen) {
        return CrossSections(volume, path, every, width, pixelSpacing, sliceSpacing, slicePositions,
                             SectionArgs{step, pitch, sampling, smooth, slab, slabMode, rows, fill, maxPixels,
                                         maxWorkBytes, widen},
                             threads, workers);
      },
      py::arg("volume"), py::arg("path"), py::arg("every"), py::arg("width"), py::kw_only(),
      py::arg("pixel_spacing") = py::make_tuple(1.0, 1.0), py::arg("slice_spacing") = 1.0,
      py::arg("slice_positions") = py::none(), py::arg("step") = py::none(), py::arg("pitch") = py::none(),
      py::arg("sampling") = "linear", py::arg("smooth") = false, py::arg("slab") = 0.0,
      py::arg("slab_mode") = "max", py::arg("rows") = "first", py::arg("fill") = 0.0, py::arg("threads") = 1,
      py::arg("max_pixels") = rf::SectionOptions().maxOutputPixels, py::arg("workers") = py::none(),
      py::arg("max_work_bytes") = rf::SectionOptions().maxWorkBytes, py::arg("widen") = false,
      "cross_sections(volume, path, every, width, **keywords) -> CrossSections\n\nThe binding under "
      "mpr.cross_sections, which documents it.");

  m.def("sample_path", &SamplePath, py::arg("path"), py::kw_only(),
        py::arg("pixel_spacing") = py::make_tuple(1.0, 1.0), py::arg("step") = py::none(),
        py::arg("smooth") = false,
        "sample_path(path, **keywords) -> PathSamples\n\nThe binding under mpr.sample_path, which documents "
        "it.");

  // PyWorkers is local to this source file, so the plane bindings get at its threads through this
  // function. The lambda captures nothing, which is what lets it convert to the plain pointer
  // WorkersOf. An object of another type makes the cast throw.
  mprpy::DefinePlanes(m, [](const py::handle& workers) -> rf::Workers* {
    return workers.is_none() ? nullptr : workers.cast<PyWorkers&>().workers.get();
  });
}
