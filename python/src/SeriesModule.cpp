// mpr._series: a folder's DICOM series read and checked by mpr::series, the
// code and rules of mpr-reslice, and its built-in head phantom. GDCM may end the process on a malformed
// file, so mpr.load_dicom runs this in a child interpreter and names the
// file the child was reading if it dies.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Folder.h>
#include <mpr/series/Phantom.h>
#if MPR_PYTHON_HAVE_GDCM
#include <mpr/series/DicomFile.h>
#endif

namespace py = pybind11;
namespace ms = mpr::series;

namespace {

// Each slice's position along the stack's normal (row direction x column
// direction), mm, so that a section can place rows at them.
std::vector<double> SlicePositions(const ms::Series& series) {
  std::vector<double> positions;
  const ms::SliceHeader& first = series.slices.front().header;
  const double* r = first.orientation;
  const double* c = first.orientation + 3;
  const double normal[3] = {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
  for (const ms::Slice& slice : series.slices) {
    const double* p = slice.header.position;
    positions.push_back(p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2]);
  }
  return positions;
}

// The series as the dict mpr.Series is made from.
py::dict SeriesFields(const ms::Series& series, int skipped) {
  const ms::SeriesLayout& layout = series.layout;
  const auto count = static_cast<py::ssize_t>(series.slices.size());
  const py::dtype dtype = layout.is_signed ? py::dtype::of<std::int16_t>() : py::dtype::of<std::uint16_t>();
  py::array volume(dtype,
                   {count, static_cast<py::ssize_t>(layout.height), static_cast<py::ssize_t>(layout.width)});
  const std::size_t sliceBytes =
      sizeof(std::uint16_t) * static_cast<std::size_t>(layout.width) * layout.height;
  auto* out = static_cast<char*>(volume.mutable_data());
  for (const ms::Slice& slice : series.slices) {
    // The 16-bit patterns are the stored values of either signedness.
    std::memcpy(out, slice.pixels.data(), sliceBytes);
    out += sliceBytes;
  }
  const ms::SliceHeader& first = series.slices.front().header;
  py::dict result;
  result["volume"] = volume;
  result["pixel_spacing"] = py::make_tuple(layout.row_spacing, layout.column_spacing);
  result["slice_spacing"] = layout.slice_spacing;
  result["slice_positions"] = SlicePositions(series);
  result["origin"] = std::vector<double>(first.position, first.position + 3);
  result["orientation"] = std::vector<double>(first.orientation, first.orientation + 6);
  result["slope"] = layout.slope;
  result["intercept"] = layout.intercept;
  result["common_rescale"] = layout.common_rescale;
  result["window"] = layout.has_window ? py::object(py::make_tuple(layout.window_center, layout.window_width))
                                       : py::object(py::none());
  result["inverted"] = layout.inverted;
  result["series_uid"] = first.series_uid;
  result["warnings"] = layout.warnings;
  result["skipped"] = skipped;
  return result;
}

#if MPR_PYTHON_HAVE_GDCM
py::dict ReadSeries(const std::string& folder, const py::object& onFile) {
  std::vector<std::string> files;
  std::string error;
  if (!ms::ListFolder(folder, &files, &error)) {
    throw py::value_error(error);
  }
  std::vector<ms::Slice> slices;
  ms::FolderReport report;
  for (const std::string& file : files) {
    if (!onFile.is_none()) {
      onFile(file);
    }
    ms::Slice slice;
    ms::FileKind kind;
    {
      py::gil_scoped_release release;
      // ReadDicomFile switches GDCM's global message settings around each
      // read, so two threads must not read at once. The lock is taken
      // without the GIL, so a thread waiting here holds up no other.
      static std::mutex readMutex;
      const std::lock_guard<std::mutex> lock(readMutex);
      kind = ms::ReadDicomFile(file, &slice, &error);
    }
    switch (kind) {
      case ms::FileKind::kSlice:
        slices.push_back(std::move(slice));
        break;
      case ms::FileKind::kSkipped:
        ++report.skipped;
        break;
      case ms::FileKind::kUnreadable:
        // As the tool does: a file GDCM cannot read is passed over, and
        // named among the warnings.
        report.unreadable.push_back(error);
        break;
      case ms::FileKind::kFailed:
        throw py::value_error(error);
    }
  }
  if (slices.empty()) {
    throw py::value_error(ms::NoImagesReason(folder, report));
  }
  ms::Series series;
  {
    py::gil_scoped_release release;
    if (!ms::AssembleSlices(std::move(slices), folder, &series, &error)) {
      series.slices.clear();
    }
  }
  if (series.slices.empty()) {
    throw py::value_error(error);
  }

  py::dict fields = SeriesFields(series, report.skipped);
  py::list warnings = fields["warnings"];
  for (const std::string& reason : report.unreadable) {
    warnings.append(reason);
  }
  fields["warnings"] = warnings;
  return fields;
}
#endif

py::dict HeadPhantom(int size, int slices, double pixelMm, double sliceMm) {
  if (size < 16 || size > 4096 || slices < 2 || slices > 4096) {
    throw py::value_error("the phantom takes 16 to 4096 pixels a side and 2 to 4096 slices");
  }
  if (!(pixelMm > 0) || !(sliceMm > 0) || !std::isfinite(pixelMm) || !std::isfinite(sliceMm)) {
    throw py::value_error("pixel_mm and slice_mm must be finite and positive");
  }
  ms::PhantomShape shape;
  shape.size = size;
  shape.slices = slices;
  shape.pixel_mm = pixelMm;
  shape.slice_mm = sliceMm;
  ms::Series series;
  std::string error;
  bool assembled = false;
  {
    py::gil_scoped_release release;
    assembled = ms::AssembleSlices(ms::MakeHeadPhantom(shape), "built-in phantom", &series, &error);
  }
  if (!assembled) {
    throw std::runtime_error("the built-in phantom does not assemble: " + error);
  }
  return SeriesFields(series, 0);
}

}  // namespace

PYBIND11_MODULE(_series, m) {
  // Each docstring starts with its own signature, in Python's terms.
  py::options options;
  options.disable_function_signatures();
  m.doc() = "Series reading of libmpr (mpr::series); use it through mpr.load_dicom.";
  m.def("head_phantom", &HeadPhantom, py::arg("size") = 320, py::arg("slices") = 100,
        py::arg("pixel_mm") = 0.75, py::arg("slice_mm") = 2.25,
        "head_phantom(size=320, slices=100, pixel_mm=0.75, slice_mm=2.25) -> dict\n\n"
        "The built-in head phantom as the dict mpr.Series is made from.");
#if MPR_PYTHON_HAVE_GDCM
  m.def("read_series", &ReadSeries, py::arg("folder"), py::arg("on_file") = py::none(),
        "read_series(folder, on_file=None) -> dict\n\n"
        "Reads and checks the DICOM series directly in folder, in this process; calls on_file(path) before "
        "each file. Returns a dict of the volume and its geometry; ValueError with the reason otherwise.");
#endif
}
