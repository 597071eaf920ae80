// Planes and centrelines in patient space for mpr._reformat. mpr._planes
// checks and converts what a caller hands over (each argument named in its
// error) and passes plain values here: the volume in one of the four pixel
// types, read in place through its strides, and its geometry as a dict.
#include "PlaneModule.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ArrayArgs.h"
#include "SignalWatch.h"
#include "StackViews.h"
#include "mpr/reformat/Reformat.h"

namespace rf = mpr::reformat;

namespace mprpy {

namespace {

// DefinePlanes sets this while the module loads, before it registers the functions that reach it,
// and SamplingOptions calls through it on each request. It is called without a null check, so it
// has to be assigned first.
WorkersOf g_workersOf = nullptr;

using Triple = std::array<double, 3>;

rf::Vec3 ToVec3(const Triple& t) { return {t[0], t[1], t[2]}; }

// What a call keeps alive while the library reads the volume.
struct Volume {
  // Holds a reference to the numpy array whose memory view points into. The binding keeps the
  // whole struct as a local until the library has returned, because view itself owns nothing.
  py::array array;
  rf::StackView view;
  // Stays empty when the geometry gives None. Otherwise view.slicePositions points into this
  // vector's buffer: moving the struct carries the buffer along, but a copy would leave its view
  // pointing into the vector it was copied from.
  std::vector<double> slicePositions;
};

// The volume and its placement in patient space; geometry holds
// pixelSpacing (row, column), sliceSpacing, slicePositions (None or
// float64), origin, rowDirection and columnDirection.
Volume ViewVolume(const py::handle& volume, const py::dict& geometry) {
  Volume vol;
  vol.array = AsArray(volume, "volume");
  CheckStackShape(vol.array, "volume");
  vol.view = mprpy::BlockView(vol.array);
  rf::StackView& view = vol.view;
  // The pair is (row spacing, column spacing), and the distance between rows is a step along y. So
  // (0.5, 0.7) gives spacingY 0.5 and spacingX 0.7; swapping them would distort any volume with
  // oblong pixels.
  const auto spacing = geometry["pixel_spacing"].cast<std::pair<double, double>>();
  view.spacingY = spacing.first;
  view.spacingX = spacing.second;
  view.sliceSpacing = geometry["slice_spacing"].cast<double>();
  const py::object positions = geometry["slice_positions"];
  if (!positions.is_none()) {
    vol.slicePositions = positions.cast<std::vector<double>>();
    // The view carries a bare pointer with no length of its own, so a list shorter than view.count
    // would be read past its end. The lengths are compared here, while the vector still knows its
    // size.
    if (vol.slicePositions.size() != static_cast<std::size_t>(view.count)) {
      throw py::value_error("slice_positions holds " + std::to_string(vol.slicePositions.size()) +
                            " positions for a volume of " + std::to_string(view.count) + " slices");
    }
    // Taken once the vector has its final contents. Assigning to it or growing it after this line
    // could move the buffer and leave the view with a stale pointer.
    view.slicePositions = vol.slicePositions.data();
  }
  rf::PatientPlacement placement;
  placement.origin = ToVec3(geometry["origin"].cast<Triple>());
  placement.rowDirection = ToVec3(geometry["row_direction"].cast<Triple>());
  placement.columnDirection = ToVec3(geometry["column_direction"].cast<Triple>());
  view.patient = placement;
  return vol;
}

// options holds sampling, slab, slabMode, fill, threads, max_pixels,
// max_work_bytes and workers, their names and values already checked.
rf::PlaneOptions SamplingOptions(const py::dict& options) {
  // The cancel pointer is not set here. Each binding points it at a flag in its own stack frame
  // after this returns.
  rf::PlaneOptions out;
  const auto sampling = options["sampling"].cast<std::string>();
  // Any name other than nearest or cubic comes out as linear, and below any mode other than min or
  // mean as max. A new mode therefore needs a branch here as well as a place in the Python checks,
  // or it would quietly run as the default.
  out.sampling = sampling == "nearest" ? rf::Sampling::Nearest
                 : sampling == "cubic" ? rf::Sampling::Cubic
                                       : rf::Sampling::Linear;
  const auto mode = options["slab_mode"].cast<std::string>();
  out.slabMode = mode == "min" ? rf::SlabMode::Min : mode == "mean" ? rf::SlabMode::Mean : rf::SlabMode::Max;
  out.slabThickness = options["slab"].cast<double>();
  out.fill = options["fill"].cast<double>();
  out.threads = options["threads"].cast<int>();
  out.maxOutputPixels = options["max_pixels"].cast<long long>();
  out.maxWorkBytes = options["max_work_bytes"].cast<long long>();
  // The pointer is borrowed: the Python object in options keeps owning the threads, and None gives
  // null.
  out.workers = g_workersOf(options["workers"]);
  return out;
}

// The argument a library message names, as the Python caller named it.
// Longer names first, so that a prefix never shadows a longer one.
std::string PythonArgument(const std::string& argument, rf::StatusCode code) {
  // Too large an output is a matter of the whole shape, not of one side. Without this case the
  // table below would blame shape[1] or shape[0] alone.
  if (code == rf::StatusCode::OutputTooLarge && (argument == "plane.columns" || argument == "plane.rows")) {
    return "shape";
  }
  // The loop below does not stop at its first match, so one entry can work on what an earlier one
  // left: options.sampling.slabThickness loses its prefix to become slabThickness, which a later
  // entry turns into slab. Entries that strip a prefix must therefore stand before the bare names.
  static const std::pair<const char*, const char*> kNames[] = {
      {"stack.patient.rowDirection", "orientation"},
      {"stack.patient.origin", "origin"},
      {"stack.patient", "origin"},
      {"stack.slicePositions", "slice_positions"},
      {"stack.sliceSpacing", "slice_spacing"},
      {"stack.spacingX", "pixel_spacing[1]"},
      {"stack.spacingY", "pixel_spacing[0]"},
      {"stack.", "volume."},
      {"plane.center", "center"},
      {"plane.u", "axes"},
      {"plane.rows", "shape[0]"},
      {"plane.columns", "shape[1]"},
      {"plane.spacing", "spacing"},
      {"options.sampling.", ""},
      {"options.", ""},
      {"centreline.points", "centreline"},
      {"centreline.up", "up"},
      {"slabThickness", "slab"},
      {"slabMode", "slab_mode"},
      {"maxOutputPixels", "max_pixels"},
      {"maxWorkBytes", "max_work_bytes"},
      {"viewDirection", "view_direction"},
      {"interval", "every"},
  };
  std::string name = argument;
  for (const auto& entry : kNames) {
    const std::string from = entry.first;
    // Matches at the start of the name only, and keeps whatever follows the match. stack.count,
    // which has no entry of its own, becomes volume.count through the general stack. entry.
    if (name.compare(0, from.size(), from) == 0) {
      name = entry.second + name.substr(from.size());
    }
  }
  return name;
}

// Turns a status into the Python exception that fits it: MemoryError, KeyboardInterrupt,
// RuntimeError for an internal failure and ValueError for the rest. It needs the GIL, and must run
// before any result field is read, since a refused call has no result to hand back.
void ThrowIfRefused(const rf::Status& status) {
  if (status.ok()) {
    return;
  }
  if (status.code == rf::StatusCode::OutOfMemory) {
    // The Python error has to be set first, because error_already_set picks up the pending error
    // when it is constructed.
    PyErr_SetString(PyExc_MemoryError, status.message);
    throw py::error_already_set();
  }
  if (status.code == rf::StatusCode::Cancelled) {
    // Only a signal cancels, and RunWatched raises its exception first.
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (status.code == rf::StatusCode::Internal) {
    throw std::runtime_error(std::string("libmpr_reformat: ") + status.message);
  }
  // Every other refusal is of an argument or a limit the caller set.
  std::string message = status.message;
  // The message is split at its first colon and space into the argument and the reason, so
  // "plane.spacing: R" is reported as "spacing: R". A message without that separator is passed on
  // unchanged.
  const std::size_t colon = message.find(": ");
  if (colon == std::string::npos) {
    throw py::value_error(message);
  }
  const std::string argument = message.substr(0, colon);
  std::string why = message.substr(colon + 2);
  // These two name one vector and speak of the other.
  if (argument == "plane.u") {
    // plane.u is reported as axes and stack.patient.rowDirection as orientation, each a single
    // Python argument that stands for both vectors. That is why the new texts speak of two.
    why = "must be two finite, unit and perpendicular vectors (within 1e-6)";
  } else if (argument == "stack.patient.rowDirection") {
    why = "must be two finite, unit and perpendicular directions (within 1e-4)";
  }
  // The limit a byte count is measured against, as the caller set it.
  for (const char* limit : {"options.sampling.maxWorkBytes", "options.maxWorkBytes"}) {
    // Replaces the first occurrence of each spelling. Neither spelling contains the other, so the
    // order in which they are tried does not matter.
    const std::size_t at = why.find(limit);
    if (at != std::string::npos) {
      why.replace(at, std::string(limit).size(), "max_work_bytes");
    }
  }
  // The argument is translated only at this point because the comparisons above are made against
  // the library's own names.
  throw py::value_error(PythonArgument(argument, status.code) + ": " + why);
}

// The image's bytes become the array's without a copy: numpy owns the
// vector through a capsule.
py::array ImageArray(rf::Image&& image) {
  // Only the bytes are moved out, so the image's type, width, height and depth can still be read
  // below. The vector object lives on the heap until the capsule's deleter runs, which is when the
  // last array referring to it is gone.
  auto* bytes = new rf::ImageBytes(std::move(image.bytes));
  const py::capsule owner(bytes, [](void* p) { delete static_cast<rf::ImageBytes*>(p); });
  const auto pixelBytes = static_cast<py::ssize_t>(rf::PixelBytes(image.type));
  std::vector<py::ssize_t> shape{image.height, image.width};
  // Rows are packed without padding: a 512-wide image of 2-byte pixels has strides of 1024 and 2.
  // Starting each product with pixelBytes, a py::ssize_t, keeps the multiplication out of int,
  // where a large stack could overflow.
  std::vector<py::ssize_t> strides{pixelBytes * image.width, pixelBytes};
  // An image of depth 1 comes back as rows x columns with no leading axis. SectionsOf has to put
  // that axis back for a single cut.
  if (image.depth != 1) {
    shape.insert(shape.begin(), image.depth);
    strides.insert(strides.begin(), pixelBytes * image.width * image.height);
  }
  // Passing owner as the base makes pybind11 wrap the existing memory. Without a base it would
  // copy the pixels.
  return py::array(mprpy::DtypeOf(image.type), shape, strides, bytes->data(), owner);
}

py::array_t<double> Doubles(const std::vector<double>& values) {
  py::array_t<double> arr(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), arr.mutable_data());
  return arr;
}

py::array_t<double> VectorArray(const rf::Vec3& v) {
  py::array_t<double> arr(3);
  double* out = arr.mutable_data();
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  return arr;
}

// Writes three adjacent doubles. Callers pass the address of the first element along the last axis
// of a freshly made C-ordered array, where the three components do lie side by side.
void Put(double* out, const rf::Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The 4 x 4 (column, row, 0, 1) -> patient mm of a plane of the given
// size and spacing through center along u and v, its third column the
// normal, as PlaneResult gives it.
void PlaneAffine(const rf::Vec3& center, const rf::Vec3& u, const rf::Vec3& v, int columns, int rows,
                 double spacing, double* out) {
  // The centre lies midway between the first and last pixel centres, which are columns - 1 steps
  // apart. Five columns at 0.5 mm put column 0 at -1.0 mm; four put it at -0.75 mm, so the centre
  // then falls between columns 1 and 2.
  const double halfU = -0.5 * static_cast<double>(columns - 1) * spacing;
  const double halfV = -0.5 * static_cast<double>(rows - 1) * spacing;
  // The cross product of u and v, of unit length because those two are unit and perpendicular. It
  // is not scaled by the spacing, so one step along the third coordinate is 1 mm.
  const rf::Vec3 normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const rf::Vec3 corner{center.x + u.x * halfU + v.x * halfV, center.y + u.y * halfU + v.y * halfV,
                        center.z + u.z * halfU + v.z * halfV};
  const rf::Vec3 columnsOf[4] = {{u.x * spacing, u.y * spacing, u.z * spacing},
                                 {v.x * spacing, v.y * spacing, v.z * spacing},
                                 normal,
                                 corner};
  // out is row-major with 16 entries, so vector j fills column j. For j = 3 the corner goes to
  // out[3], out[7] and out[11], and the closing 1 to out[15].
  for (int j = 0; j < 4; ++j) {
    out[0 * 4 + j] = columnsOf[j].x;
    out[1 * 4 + j] = columnsOf[j].y;
    out[2 * 4 + j] = columnsOf[j].z;
    out[3 * 4 + j] = j == 3 ? 1.0 : 0.0;
  }
}

// The samples a call reads, roughly, to tell one of milliseconds from one
// of seconds (RunWatched): the smallest voxel spacing, the polyline's
// length, and a slab's samples across. Not a number, or infinite, for a
// request the library then refuses.
double SmallestSpacing(const rf::StackView& view) {
  double mm = std::min(view.spacingX, view.spacingY);
  if (view.count > 1) {
    // Given positions contribute their mean gap, and fabs allows for a descending stack: 10, 7, 4
    // gives 6 / 2 = 3 mm. A single slice has no gap, and skipping it also avoids a division by
    // zero.
    const double depth = view.slicePositions != nullptr
                             ? std::fabs(view.slicePositions[view.count - 1] - view.slicePositions[0])
                             : (view.count - 1) * view.sliceSpacing;
    mm = std::min(mm, depth / (view.count - 1));
  }
  return mm;
}

// Adds up straight chords even for a smooth path, which is near enough for an estimate. Zero
// points or one give 0, and the callers add 1 so that the product does not vanish.
double ChordsMm(const std::vector<rf::Vec3>& points) {
  double mm = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const rf::Vec3 a = points[i - 1];
    const rf::Vec3 b = points[i];
    mm += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  return mm;
}

double SlabSamples(const rf::StackView& view, const rf::PlaneOptions& options,
                   std::optional<double> spacing) {
  // The step across the slab is the slab step if set, else the requested pixel spacing, else the
  // smallest voxel spacing. A 10 mm slab at 0.5 mm counts 21 samples, and no slab counts 1.
  return options.slabThickness / options.slabStep.value_or(spacing.value_or(SmallestSpacing(view))) + 1.0;
}

py::dict PlaneOf(const py::handle& volume, const py::dict& geometry, const py::dict& options,
                 const Triple& center, const Triple& u, const Triple& v, int rows, int columns,
                 std::optional<double> spacing) {
  const Volume vol = ViewVolume(volume, geometry);
  rf::PlaneOptions sampling = SamplingOptions(options);
  // The flag, the grid and the result are locals that the library call reaches by pointer or
  // reference. They must stay in scope until RunWatched has returned.
  std::atomic<bool> cancel{false};
  sampling.cancel = &cancel;
  rf::PlaneGrid grid;
  grid.center = ToVec3(center);
  grid.u = ToVec3(u);
  grid.v = ToVec3(v);
  grid.rows = rows;
  grid.columns = columns;
  grid.spacing = spacing;
  rf::PlaneResult result;
  // rows is widened to double before the multiplication, because 50000 x 50000 pixels would
  // already overflow an int.
  const double samples = static_cast<double>(rows) * columns * SlabSamples(vol.view, sampling, spacing);
  const rf::Status status =
      mprpy::RunWatched(samples, &cancel, [&] { return rf::Plane(vol.view, grid, sampling, &result); });
  ThrowIfRefused(status);
  py::array_t<double> affine({4, 4});
  double* a = affine.mutable_data();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i * 4 + j] = result.affine[i][j];
    }
  }
  py::dict out;
  out["image"] = ImageArray(std::move(result.image));
  out["affine"] = affine;
  out["center"] = VectorArray(result.center);
  out["u"] = VectorArray(result.u);
  out["v"] = VectorArray(result.v);
  out["normal"] = VectorArray(result.normal);
  out["spacing"] = result.spacing;
  out["slab_offsets"] = Doubles(result.slabOffsets);
  return out;
}

// centreline: a C-contiguous (N, 3) float64 array, N <= INT_MAX.
struct CentrelinePoints {
  // Owns the coordinates that line.points refers to. As with Volume, the pair may be moved but not
  // copied apart from its source.
  std::vector<rf::Vec3> points;
  rf::Centreline line;
};

CentrelinePoints Centreline(const py::array_t<double, py::array::c_style | py::array::forcecast>& points,
                            bool smooth, const std::optional<Triple>& up) {
  CentrelinePoints out;
  // unchecked<2> verifies that there are two dimensions and then skips the bounds check on each
  // access. That there are three columns must already be certain when this is called.
  const auto p = points.unchecked<2>();
  out.points.resize(static_cast<std::size_t>(p.shape(0)));
  for (py::ssize_t i = 0; i < p.shape(0); ++i) {
    out.points[static_cast<std::size_t>(i)] = {p(i, 0), p(i, 1), p(i, 2)};
  }
  // Set after the vector has been resized and filled, so the pointer stays valid. The cast on the
  // next line relies on the limit of INT_MAX points stated above.
  out.line.points = out.points.data();
  out.line.count = static_cast<int>(out.points.size());
  out.line.shape = smooth ? rf::PathShape::Smooth : rf::PathShape::Straight;
  // Without an up vector the field keeps the library's default.
  if (up) {
    out.line.up = ToVec3(*up);
  }
  return out;
}

// Frames' positions and tangents, (n, 3) each, and their arc lengths.
void FrameArrays(const std::vector<rf::CentrelineFrame>& frames, py::dict* out) {
  const auto n = static_cast<py::ssize_t>(frames.size());
  py::array_t<double> points({n, py::ssize_t{3}});
  py::array_t<double> tangents({n, py::ssize_t{3}});
  py::array_t<double> arc(n);
  for (py::ssize_t i = 0; i < n; ++i) {
    const rf::CentrelineFrame& frame = frames[static_cast<std::size_t>(i)];
    Put(points.mutable_data(i, 0), frame.position);
    Put(tangents.mutable_data(i, 0), frame.tangent);
    arc.mutable_at(i) = frame.arc;
  }
  (*out)["points"] = points;
  (*out)["tangents"] = tangents;
  (*out)["arc"] = arc;
}

py::dict CurvedOf(const py::handle& volume, const py::dict& geometry, const py::dict& options,
                  const py::array_t<double, py::array::c_style | py::array::forcecast>& points, bool smooth,
                  const std::optional<Triple>& up, const std::string& kind, double width, double angle,
                  std::optional<double> step, std::optional<double> spacing, const Triple& viewDirection) {
  const Volume vol = ViewVolume(volume, geometry);
  const CentrelinePoints line = Centreline(points, smooth, up);
  rf::CurvedOptions curved;
  // Any kind other than stretched is taken as straightened.
  curved.kind = kind == "stretched" ? rf::CurvedKind::Stretched : rf::CurvedKind::Straightened;
  curved.width = width;
  curved.angle = angle;
  curved.step = step;
  curved.spacing = spacing;
  curved.viewDirection = ToVec3(viewDirection);
  curved.sampling = SamplingOptions(options);
  std::atomic<bool> cancel{false};
  curved.sampling.cancel = &cancel;
  rf::CurvedResult result;
  const double mm = SmallestSpacing(vol.view);
  // Samples along the path, times those across the width, times those through the slab. A 100 mm
  // path at step 0.5, 40 mm wide at spacing 0.5 and without a slab, counts 201 x 81 x 1 = 16281.
  const double samples = (ChordsMm(line.points) / step.value_or(mm) + 1.0) *
                         (width / spacing.value_or(mm) + 1.0) *
                         SlabSamples(vol.view, curved.sampling, spacing);
  const rf::Status status = mprpy::RunWatched(
      samples, &cancel, [&] { return rf::CurvedReformat(vol.view, line.line, curved, &result); });
  ThrowIfRefused(status);
  py::dict out;
  FrameArrays(result.frames, &out);
  const auto n = static_cast<py::ssize_t>(result.frames.size());
  py::array_t<double> frames({n, py::ssize_t{2}, py::ssize_t{3}});
  for (py::ssize_t i = 0; i < n; ++i) {
    // Entry [i, 0] is the column axis and [i, 1] the slab axis of frame i. The two axis vectors
    // are indexed by the number of frames, so they must run parallel to result.frames.
    Put(frames.mutable_data(i, 0, 0), result.columnAxes[static_cast<std::size_t>(i)]);
    Put(frames.mutable_data(i, 1, 0), result.slabAxes[static_cast<std::size_t>(i)]);
  }
  out["image"] = ImageArray(std::move(result.image));
  out["frames"] = frames;
  out["spacing"] = result.spacing;
  out["step"] = result.step;
  out["slab_offsets"] = Doubles(result.slabOffsets);
  return out;
}

py::dict SectionsOf(const py::handle& volume, const py::dict& geometry, const py::dict& options,
                    const py::array_t<double, py::array::c_style | py::array::forcecast>& points, bool smooth,
                    const std::optional<Triple>& up, double every, double width, double angle,
                    std::optional<double> spacing) {
  const Volume vol = ViewVolume(volume, geometry);
  const CentrelinePoints line = Centreline(points, smooth, up);
  rf::CentrelineSectionOptions cuts;
  cuts.interval = every;
  cuts.width = width;
  cuts.angle = angle;
  cuts.spacing = spacing;
  cuts.sampling = SamplingOptions(options);
  std::atomic<bool> cancel{false};
  cuts.sampling.cancel = &cancel;
  rf::CentrelineSectionResult result;
  // A cut is taken to be square for the estimate, so the one width counts for both of its sides.
  const double side = width / spacing.value_or(SmallestSpacing(vol.view)) + 1.0;
  const double samples =
      (ChordsMm(line.points) / every + 1.0) * side * side * SlabSamples(vol.view, cuts.sampling, spacing);
  const rf::Status status = mprpy::RunWatched(
      samples, &cancel, [&] { return rf::CentrelineSections(vol.view, line.line, cuts, &result); });
  ThrowIfRefused(status);
  py::dict out;
  FrameArrays(result.frames, &out);
  const auto n = static_cast<py::ssize_t>(result.frames.size());
  py::array_t<double> affines({n, py::ssize_t{4}, py::ssize_t{4}});
  py::array_t<double> u({n, py::ssize_t{3}});
  py::array_t<double> v({n, py::ssize_t{3}});
  for (py::ssize_t k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Each cut is centred on its frame's position, and all cuts share one size and one spacing, so
    // their affines differ only in the centre, u and v.
    PlaneAffine(result.frames[i].position, result.u[i], result.v[i], result.image.width, result.image.height,
                result.spacing, affines.mutable_data(k, 0, 0));
    Put(u.mutable_data(k, 0), result.u[i]);
    Put(v.mutable_data(k, 0), result.v[i]);
  }
  // One cut is still a stack of one.
  const int depth = result.image.depth;
  py::array images = ImageArray(std::move(result.image));
  if (depth == 1) {
    // One 300 x 200 cut arrives as (300, 200) and leaves as (1, 300, 200). The memory is
    // contiguous, so numpy's reshape gives a view that keeps the pixels alive instead of copying
    // them.
    images = images.attr("reshape")(py::make_tuple(1, images.shape(0), images.shape(1)));
  }
  out["images"] = images;
  out["affines"] = affines;
  out["u"] = u;
  out["v"] = v;
  out["spacing"] = result.spacing;
  out["slab_offsets"] = Doubles(result.slabOffsets);
  return out;
}

py::dict ViewsOf(const Triple& point, const std::optional<std::array<Triple, 3>>& rotation) {
  std::optional<rf::Rotation> turn;
  if (rotation) {
    rf::Rotation r;
    for (int i = 0; i < 3; ++i) {
      r.rows[i] = ToVec3((*rotation)[static_cast<std::size_t>(i)]);
    }
    turn = r;
  }
  rf::LinkedViews views;
  // Called directly, without RunWatched or a cancel flag, because no volume is read here.
  ThrowIfRefused(rf::OrthogonalViews(ToVec3(point), turn, &views));
  py::array_t<double> planes({py::ssize_t{3}, py::ssize_t{4}, py::ssize_t{3}});
  py::array_t<double> cutPoints({py::ssize_t{3}, py::ssize_t{3}, py::ssize_t{3}});
  py::array_t<double> cutDirections({py::ssize_t{3}, py::ssize_t{3}, py::ssize_t{3}});
  py::array_t<double> cutAlong({py::ssize_t{3}, py::ssize_t{3}, py::ssize_t{2}});
  // Axis 1 of planes holds centre, u, v and normal in that order, and the reader in Python has to
  // unpack it the same way. In the cut arrays [a, b] describes where plane b crosses plane a.
  for (py::ssize_t a = 0; a < 3; ++a) {
    const rf::ViewPlane& plane = views.planes[static_cast<std::size_t>(a)];
    Put(planes.mutable_data(a, 0, 0), plane.center);
    Put(planes.mutable_data(a, 1, 0), plane.u);
    Put(planes.mutable_data(a, 2, 0), plane.v);
    Put(planes.mutable_data(a, 3, 0), plane.normal);
    for (py::ssize_t b = 0; b < 3; ++b) {
      // cuts[a][a] is unset: a plane does not cut itself.
      const rf::CrossLine line =
          a == b ? rf::CrossLine{} : views.cuts[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
      // The default line is written for a == b too, because a new numpy array starts with
      // undefined contents.
      Put(cutPoints.mutable_data(a, b, 0), line.point);
      Put(cutDirections.mutable_data(a, b, 0), line.direction);
      cutAlong.mutable_at(a, b, 0) = line.alongU;
      cutAlong.mutable_at(a, b, 1) = line.alongV;
    }
  }
  py::dict out;
  out["planes"] = planes;
  out["cut_points"] = cutPoints;
  out["cut_directions"] = cutDirections;
  out["cut_along"] = cutAlong;
  return out;
}

}  // namespace

void DefinePlanes(py::module_& m, WorkersOf workersOf) {
  g_workersOf = workersOf;
  // No argument here has a default, so the caller supplies all of them and passes None where the
  // parameter is a std::optional. py::arg names are matched by position: a new parameter needs its
  // name at the same place in the list.
  m.def("plane", &PlaneOf, py::arg("volume"), py::arg("geometry"), py::arg("options"), py::arg("center"),
        py::arg("u"), py::arg("v"), py::arg("rows"), py::arg("columns"), py::arg("spacing"),
        "plane(volume, geometry, options, center, u, v, rows, columns, spacing) -> dict\n\n"
        "The binding under mpr.plane, which documents it.");
  m.def("curved_reformat", &CurvedOf, py::arg("volume"), py::arg("geometry"), py::arg("options"),
        py::arg("points"), py::arg("smooth"), py::arg("up"), py::arg("kind"), py::arg("width"),
        py::arg("angle"), py::arg("step"), py::arg("spacing"), py::arg("view_direction"),
        "curved_reformat(volume, geometry, options, points, smooth, up, kind, width, angle, step, spacing, "
        "view_direction) -> dict\n\nThe binding under mpr.cpr, which documents it.");
  m.def("centreline_sections", &SectionsOf, py::arg("volume"), py::arg("geometry"), py::arg("options"),
        py::arg("points"), py::arg("smooth"), py::arg("up"), py::arg("every"), py::arg("width"),
        py::arg("angle"), py::arg("spacing"),
        "centreline_sections(volume, geometry, options, points, smooth, up, every, width, angle, spacing) -> "
        "dict\n\nThe binding under mpr.centreline_sections, which documents it.");
  m.def(
      "orthogonal_views", &ViewsOf, py::arg("point"), py::arg("rotation"),
      "orthogonal_views(point, rotation) -> dict\n\nThe binding under mpr.orthogonal_views, which documents "
      "it.");
}

}  // namespace mprpy
