// mpr._series: series read and checked by mpr::series, with the code and
// rules of mpr-reslice (the same choice of series, the same refusals): a
// folder's DICOM files, a NIfTI file, and the tool's built-in head phantom.
// GDCM may end the process on a malformed file, so mpr.load_dicom runs the
// DICOM reading in a child interpreter and names the file the child was
// reading if it dies.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/Phantom.h>
#include <mpr/series/Text.h>
#if MPR_PYTHON_HAVE_GDCM
#include <mpr/series/Choice.h>
#include <mpr/series/DicomFile.h>
#include <mpr/series/Folder.h>
#include <mpr/series/MultiFrame.h>
#endif
#if MPR_PYTHON_HAVE_NIFTI
#include <mpr/series/NiftiFile.h>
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
  result["note"] = std::string();
  return result;
}

#if MPR_PYTHON_HAVE_GDCM || MPR_PYTHON_HAVE_NIFTI
// The reading runs without the GIL. GDCM's message settings, which the
// readers switch around each read, and libnifti's are global, so one read
// at a time; the lock is taken without the GIL, so a thread waiting here
// holds up no other.
std::mutex& ReadMutex() {
  static std::mutex mutex;
  return mutex;
}

// The stored values of an assembled series, with its geometry.
py::dict AssembledFields(std::vector<ms::Slice> slices, const std::string& input, int skipped) {
  ms::Series series;
  std::string error;
  bool assembled = false;
  {
    py::gil_scoped_release release;
    assembled = ms::AssembleSlices(std::move(slices), input, &series, &error);
  }
  if (!assembled) {
    throw py::value_error(error);
  }
  return SeriesFields(series, skipped);
}

void AppendWarnings(py::dict* fields, const std::vector<std::string>& before) {
  py::list warnings;
  for (const std::string& line : before) {
    warnings.append(line);
  }
  for (const py::handle line : py::list((*fields)["warnings"])) {
    warnings.append(line);
  }
  (*fields)["warnings"] = warnings;
}
#endif

#if MPR_PYTHON_HAVE_GDCM
// A folder's images as the series choice sees them: one header per
// single-frame file, and one per frame of a multi-frame file. A frame's
// place is known only from the functional groups read with its pixels, so
// multi-frame files are decoded here, before the choice; a file that cannot
// be read so keeps its own header and the reason, which refuses the read
// only if its series is the one chosen (as a damaged single-frame image
// does).
struct FolderImages {
  std::vector<std::string> files;
  std::vector<ms::SliceHeader> headers;
  std::vector<std::size_t> file_of;                // per header
  std::vector<std::vector<std::uint16_t>> pixels;  // per header: a frame's values, else empty
  std::vector<bool> is_frame;                      // per header
  std::vector<std::string> failure;                // per header: why it cannot be read, else empty
  std::vector<std::string> notes;                  // per file: the volume read of a multi-volume file
  ms::FolderReport report;
};

void Announce(const py::object& onFile, const std::string& file) {
  if (!onFile.is_none()) {
    onFile(file);
  }
}

FolderImages ReadImages(const std::string& folder, bool recursive, long long volume,
                        const py::object& onFile) {
  FolderImages images;
  std::string error;
  if (!ms::ListFolder(folder, &images.files, &error, recursive)) {
    throw py::value_error(error);
  }
  images.notes.resize(images.files.size());
  for (std::size_t f = 0; f < images.files.size(); ++f) {
    const std::string& file = images.files[f];
    Announce(onFile, file);
    ms::SliceHeader header;
    ms::FileKind kind;
    ms::MultiFrameVolume frames;
    bool multiFrame = false;
    bool framesRead = false;
    {
      py::gil_scoped_release release;
      const std::lock_guard<std::mutex> lock(ReadMutex());
      kind = ms::ReadDicomHeader(file, &header, &error);
      multiFrame = kind == ms::FileKind::kSlice && header.frames > 1;
      if (multiFrame) {
        framesRead = ms::ReadMultiFrameFile(file, volume, &frames, &error);
      }
    }
    if (kind == ms::FileKind::kSkipped) {
      ++images.report.skipped;
      continue;
    }
    if (kind != ms::FileKind::kSlice) {
      // As the tool does: a file GDCM cannot read is passed over, and
      // named among the warnings.
      images.report.unreadable.push_back(error);
      continue;
    }
    if (multiFrame && framesRead) {
      if (frames.volumes > 1) {
        images.notes[f] =
            ms::FormatText("%s holds %lld volumes; volume %lld was read (volume=)",
                           std::filesystem::path(file).filename().string().c_str(), frames.volumes, volume);
      }
      for (ms::Slice& frame : frames.slices) {
        images.headers.push_back(std::move(frame.header));
        images.pixels.push_back(std::move(frame.pixels));
        images.is_frame.push_back(true);
        images.failure.emplace_back();
        images.file_of.push_back(f);
      }
      continue;
    }
    images.headers.push_back(std::move(header));
    images.pixels.emplace_back();
    images.is_frame.push_back(false);
    images.failure.push_back(multiFrame ? error : std::string());
    images.file_of.push_back(f);
  }
  if (images.headers.empty()) {
    throw py::value_error(ms::NoImagesReason(folder, images.report));
  }
  return images;
}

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

py::dict ReadSeries(const std::string& folder, const py::object& series, long long volume, bool recursive,
                    const py::object& onFile) {
  const std::string selector = Selector(series);
  FolderImages images = ReadImages(folder, recursive, volume, onFile);
  std::vector<std::size_t> chosen;
  std::string note;
  std::vector<std::string> warnings;
  std::string error;
  if (!ms::ChooseSeries(images.headers, selector, {"mpr.list_series", "series="}, &chosen, &note, &warnings,
                        &error)) {
    throw py::value_error(error);
  }
  std::vector<ms::Slice> slices;
  for (std::size_t i : chosen) {
    if (!images.failure[i].empty()) {
      throw py::value_error(images.failure[i]);
    }
    ms::Slice slice;
    if (images.is_frame[i]) {
      slice.header = std::move(images.headers[i]);
      slice.pixels = std::move(images.pixels[i]);
      slices.push_back(std::move(slice));
      continue;
    }
    const std::string& file = images.files[images.file_of[i]];
    Announce(onFile, file);
    ms::FileKind kind;
    {
      py::gil_scoped_release release;
      const std::lock_guard<std::mutex> lock(ReadMutex());
      kind = ms::ReadDicomFile(file, &slice, &error);
    }
    switch (kind) {
      case ms::FileKind::kSlice:
        slices.push_back(std::move(slice));
        break;
      case ms::FileKind::kSkipped:
        ++images.report.skipped;
        break;
      case ms::FileKind::kUnreadable:
        images.report.unreadable.push_back(error);
        break;
      case ms::FileKind::kFailed:
        throw py::value_error(error);
    }
  }
  images.pixels.clear();
  py::dict fields = AssembledFields(std::move(slices), folder, images.report.skipped);
  std::vector<std::string> before = images.report.unreadable;
  before.insert(before.end(), warnings.begin(), warnings.end());
  // Only the files read for the series: a multi-volume file of another
  // series is of no concern here.
  std::vector<bool> noted(images.files.size(), false);
  for (std::size_t i : chosen) {
    const std::size_t f = images.file_of[i];
    if (!noted[f] && !images.notes[f].empty()) {
      before.push_back(images.notes[f]);
    }
    noted[f] = true;
  }
  AppendWarnings(&fields, before);
  fields["note"] = note;
  return fields;
}

py::dict ListSeries(const std::string& folder, long long volume, bool recursive, const py::object& onFile) {
  const FolderImages images = ReadImages(folder, recursive, volume, onFile);
  py::dict result;
  result["lines"] = ms::ListSeries(images.headers);
  std::vector<std::string> warnings = images.report.unreadable;
  for (const std::string& note : images.notes) {
    if (!note.empty()) {
      warnings.push_back(note);
    }
  }
  result["warnings"] = warnings;
  result["skipped"] = images.report.skipped;
  return result;
}
#endif

#if MPR_PYTHON_HAVE_NIFTI
py::dict ReadNifti(const std::string& path, long long volume) {
  ms::NiftiVolume read;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(ReadMutex());
    ok = ms::ReadNiftiFile(path, volume, &read, &error);
  }
  if (!ok) {
    throw py::value_error(error);
  }
  py::dict fields = AssembledFields(std::move(read.slices), path, 0);
  AppendWarnings(&fields, read.warnings);
  fields["note"] = read.volumes > 1 ? ms::FormatText("volume %lld of %lld (0 to %lld, volume=)", volume,
                                                     read.volumes, read.volumes - 1)
                                    : std::string();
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
  m.doc() = "Series reading of libmpr (mpr::series); use it through mpr.load_dicom and mpr.load_nifti.";
  m.def("head_phantom", &HeadPhantom, py::arg("size") = 320, py::arg("slices") = 100,
        py::arg("pixel_mm") = 0.75, py::arg("slice_mm") = 2.25,
        "head_phantom(size=320, slices=100, pixel_mm=0.75, slice_mm=2.25) -> dict\n\n"
        "The built-in head phantom as the dict mpr.Series is made from.");
#if MPR_PYTHON_HAVE_GDCM
  m.def("read_series", &ReadSeries, py::arg("folder"), py::arg("series") = py::none(), py::arg("volume") = 0,
        py::arg("recursive") = false, py::arg("on_file") = py::none(),
        "read_series(folder, series=None, volume=0, recursive=False, on_file=None) -> dict\n\n"
        "Reads the DICOM series of folder that series names (None: the largest), in this process, as "
        "mpr-reslice does; calls on_file(path) before each file. Returns a dict of the volume and its "
        "geometry; ValueError with the reason otherwise.");
  m.def("list_series", &ListSeries, py::arg("folder"), py::arg("volume") = 0, py::arg("recursive") = false,
        py::arg("on_file") = py::none(),
        "list_series(folder, volume=0, recursive=False, on_file=None) -> dict\n\n"
        "The lines mpr-reslice --list prints for folder, with the warnings and the count of skipped files.");
#endif
#if MPR_PYTHON_HAVE_NIFTI
  m.def("read_nifti", &ReadNifti, py::arg("path"), py::arg("volume") = 0,
        "read_nifti(path, volume=0) -> dict\n\n"
        "Reads one volume of a NIfTI-1 or NIfTI-2 file as a checked series; ValueError with the reason "
        "otherwise.");
#endif
}
