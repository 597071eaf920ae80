// mpr._series: series read and checked by mpr::series through the reader
// mpr-reslice and mpr-view use (mpr::series_folder: the same choice of
// series, the same refusals, the same reading process that survives a file
// which makes GDCM end its process): a folder's DICOM files, a DICOM file,
// a NIfTI file, and the tool's built-in head phantom.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>
#if MPR_PYTHON_HAVE_READER
#include <mpr/series/ReadSeries.h>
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

// The series as the dict mpr.Series is made from. Slices rescaled each
// their own way cannot share one slope and intercept: the volume is then
// float32 in rescaled units (slope 1, intercept 0), said in *note.
py::dict SeriesFields(const ms::Series& series, int skipped) {
  const ms::SeriesLayout& layout = series.layout;
  const auto count = static_cast<py::ssize_t>(series.slices.size());
  const bool rescaled = !layout.commonRescale;
  const py::dtype dtype = rescaled          ? py::dtype::of<float>()
                          : layout.isSigned ? py::dtype::of<std::int16_t>()
                                            : py::dtype::of<std::uint16_t>();
  py::array volume(dtype,
                   {count, static_cast<py::ssize_t>(layout.height), static_cast<py::ssize_t>(layout.width)});
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  const std::size_t sliceBytes = sizeof(std::uint16_t) * pixels;
  auto* out = static_cast<char*>(volume.mutable_data());
  for (const ms::Slice& slice : series.slices) {
    if (rescaled) {
      auto* values = reinterpret_cast<float*>(out);
      const double slope = slice.header.slope;
      const double intercept = slice.header.intercept;
      for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint16_t stored = slice.pixels[i];
        const double value = layout.isSigned ? static_cast<double>(static_cast<std::int16_t>(stored))
                                             : static_cast<double>(stored);
        values[i] = static_cast<float>(value * slope + intercept);
      }
      out += sizeof(float) * pixels;
      continue;
    }
    // The 16-bit patterns are the stored values of either signedness.
    std::memcpy(out, slice.pixels.data(), sliceBytes);
    out += sliceBytes;
  }
  const ms::SliceHeader& first = series.slices.front().header;
  py::dict result;
  result["volume"] = volume;
  result["pixel_spacing"] = py::make_tuple(layout.rowSpacing, layout.columnSpacing);
  result["slice_spacing"] = layout.sliceSpacing;
  result["slice_positions"] = SlicePositions(series);
  result["origin"] = std::vector<double>(first.position, first.position + 3);
  result["orientation"] = std::vector<double>(first.orientation, first.orientation + 6);
  result["slope"] = rescaled ? 1.0 : layout.slope;
  result["intercept"] = rescaled ? 0.0 : layout.intercept;
  result["common_rescale"] = layout.commonRescale;
  result["window"] = layout.hasWindow ? py::object(py::make_tuple(layout.windowCenter, layout.windowWidth))
                                      : py::object(py::none());
  result["inverted"] = layout.inverted;
  result["series_uid"] = first.seriesUid;
  std::vector<std::string> warnings = layout.warnings;
  if (rescaled) {
    warnings.push_back(
        "the slices have rescale slopes or intercepts of their own: the volume is float32 in rescaled units "
        "(slope 1, intercept 0)");
  }
  result["warnings"] = warnings;
  result["skipped"] = skipped;
  result["note"] = std::string();
  return result;
}

#if MPR_PYTHON_HAVE_READER
// The selector as the reader takes it: None for the largest series, an int
// for its number, a str for its UID.
std::string Selector(const py::object& series) {
  if (series.is_none()) {
    return std::string();
  }
  if (py::isinstance<py::bool_>(series) ||
      !(py::isinstance<py::int_>(series) || py::isinstance<py::str>(series))) {
    throw py::type_error(
        "series must be None, a series number (from 1, as list_series numbers them) or a UID");
  }
  return py::str(series);
}

// The reader's options under their Python names.
ms::ReadOptions Options(long long volume, bool recursive, bool isolated, const py::object& maxMemory) {
  ms::ReadOptions options;
  options.volume = volume;
  options.recursive = recursive;
  options.isolate = isolated;
  if (!maxMemory.is_none()) {
    options.maxMemory = py::cast<double>(maxMemory);
    if (!(options.maxMemory > 0.0) || !std::isfinite(options.maxMemory)) {
      throw py::value_error("max_memory must be a positive number of bytes, or None");
    }
  }
  // Uneven and missing slices are kept: the series carries each slice's
  // position, which mpr.section samples at.
  options.spacing = ms::SpacingRule::kUneven;
  options.words = {
      "mpr.list_series", "series=", "volume=", "max_memory=", "recursive=True", "allow_gaps=True"};
  return options;
}

// Reads without the GIL, so that other threads run meanwhile; the reader
// allows one reading at a time in this process.
void Read(const std::string& input, const std::string& selector, const ms::ReadOptions& options,
          ms::Series* series, ms::ReadReport* report) {
  std::string error;
  bool read = false;
  {
    py::gil_scoped_release release;
    read = ms::ReadSeries(input, selector, options, series, report, &error);
  }
  if (!read) {
    throw py::value_error(error);
  }
}

py::dict ReadFields(const std::string& input, const std::string& selector, const ms::ReadOptions& options) {
  ms::Series series;
  ms::ReadReport report;
  Read(input, selector, options, &series, &report);
  py::dict fields = SeriesFields(series, report.skipped);
  std::vector<std::string> warnings = report.warnings;
  const auto own = py::cast<std::vector<std::string>>(fields["warnings"]);
  warnings.insert(warnings.end(), own.begin(), own.end());
  fields["warnings"] = warnings;
  fields["note"] = report.note;
  return fields;
}

py::dict ReadSeriesOf(const std::string& input, const py::object& series, long long volume, bool recursive,
                      bool isolated, const py::object& maxMemory, bool allowGaps) {
  ms::ReadOptions options = Options(volume, recursive, isolated, maxMemory);
  options.allowGaps = allowGaps;
  return ReadFields(input, Selector(series), options);
}

py::dict ListSeriesOf(const std::string& input, long long volume, bool recursive, bool isolated) {
  ms::ReadOptions options = Options(volume, recursive, isolated, py::none());
  options.listOnly = true;
  ms::Series series;
  ms::ReadReport report;
  Read(input, std::string(), options, &series, &report);
  py::dict result;
  result["lines"] = report.listLines;
  result["warnings"] = report.warnings;
  result["skipped"] = report.skipped;
  return result;
}

py::dict ReadNifti(const std::string& path, long long volume, const py::object& maxMemory) {
  return ReadFields(path, std::string(), Options(volume, false, true, maxMemory));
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
  shape.pixelMm = pixelMm;
  shape.sliceMm = sliceMm;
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
  m.doc() = "Series reading of libmpr (mpr::series); use it through mpr.load_dicom and mpr.load_nifti.";
  m.def("head_phantom", &HeadPhantom, py::arg("size") = 320, py::arg("slices") = 100,
        py::arg("pixel_mm") = 0.75, py::arg("slice_mm") = 2.25,
        "head_phantom(size=320, slices=100, pixel_mm=0.75, slice_mm=2.25) -> dict\n\n"
        "The built-in head phantom as the dict mpr.Series is made from.");
#if MPR_PYTHON_HAVE_READER
  m.def(
      "read_series", &ReadSeriesOf, py::arg("input"), py::arg("series") = py::none(), py::arg("volume") = 0,
      py::arg("recursive") = false, py::arg("isolated") = true, py::arg("max_memory") = py::none(),
      py::arg("allow_gaps") = false,
      "read_series(input, series=None, volume=0, recursive=False, isolated=True, max_memory=None, "
      "allow_gaps=False) -> dict\n\n"
      "Reads the series of input (a folder, a DICOM file, a NIfTI file or a DICOMweb URL) that series names "
      "(None: the "
      "largest), as mpr-reslice does. Returns a dict of the volume and its geometry; ValueError with the "
      "reason otherwise.");
  m.def("list_series", &ListSeriesOf, py::arg("input"), py::arg("volume") = 0, py::arg("recursive") = false,
        py::arg("isolated") = true,
        "list_series(input, volume=0, recursive=False, isolated=True) -> dict\n\n"
        "The lines mpr-reslice --list prints for input, with the warnings and the count of skipped files.");
  m.def("read_nifti", &ReadNifti, py::arg("path"), py::arg("volume") = 0, py::arg("max_memory") = py::none(),
        "read_nifti(path, volume=0, max_memory=None) -> dict\n\n"
        "Reads one volume of a NIfTI-1 or NIfTI-2 file as a checked series; ValueError with the reason "
        "otherwise.");
#endif
}
