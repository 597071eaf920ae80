/*
 * Turns a loaded series into grey pictures with their geometry: plain slices, sections along a
 * path, cuts across it, planes in patient space, and the value at a point. Apart from plain
 * slices, a picture is first sized against pixel, sample and memory limits, then made by the
 * reformat library and windowed to grey. The library's refusals are reworded to name fields of the
 * request. After construction the const methods change no shared state but the pool of workers,
 * which has its own lock. MakeSeriesVolume checks the slices first, because the constructor relies
 * on there being at least one.
 */
#include "SeriesVolume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <mpr/reformat/Reformat.h>
#include <mpr/series/SeriesStack.h>
#include <mpr/series/Windowing.h>

namespace mprview {
namespace {

namespace rf = mpr::reformat;
namespace ser = mpr::series;

// The reformat API names its arguments as C++ does; the page knows the
// fields of the request.
std::string FieldOfArgument(std::string argument) {
  // The stack is the viewer's own: a refusal of it is no fault of the request.
  if (argument.rfind("stack", 0) == 0) return "request";
  // The longer prefix must be tried first: "options.section.slabThickness" becomes "slabThickness"
  // and then "slab", while stripping "options." first would leave "section.slabThickness", which
  // matches nothing in the table.
  for (const char* prefix : {"options.section.", "options."}) {
    if (argument.rfind(prefix, 0) == 0) argument.erase(0, std::string(prefix).size());
  }
  static const std::pair<const char*, const char*> kFields[] = {
      {"path", "path"},          {"columnStep", "column_step"}, {"slabThickness", "slab"},
      {"slabStep", "slab"},      {"interval", "step"},          {"width", "width"},
      {"slabMode", "slab_mode"}, {"sampling", "sampling"},      {"rowOrder", "rows"}};
  // Matched by prefix, so an argument with more text after a known name still finds its field; the
  // first match wins.
  for (const auto& field : kFields) {
    if (argument.rfind(field.first, 0) == 0) return field.second;
  }
  return "request";
}

// A count for a message: whole numbers as they are, up to 10^15, and
// larger ones as "1.0e+300", so that no count is cast out of an integer's
// range or runs to hundreds of digits.
std::string CountText(double count) {
  char text[32];
  // Below 1e15 the text is at most 16 digits and a sign, which fits the buffer with room to spare.
  // NaN fails the comparison and takes the exponent form.
  std::snprintf(text, sizeof text, std::fabs(count) < 1e15 ? "%.0f" : "%.1e", count);
  return text;
}

// Bytes for a message, in the unit that reads best: "900 bytes", "256 MiB",
// "1.0 GiB", and absurd sizes as "1.0e+300 bytes".
std::string BytesText(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  char text[48];
  // Written as a negation so that NaN leaves here too, together with sizes under 1 KiB.
  if (!(bytes >= 1024.0) || bytes >= 1e15) return CountText(bytes) + " bytes";
  int unit = 0;
  double scaled = bytes / 1024.0;
  // Example: 1610612736 bytes are 1572864 KiB, then 1536 MiB, then 1.5 GiB, with unit 2. As sizes
  // of 1e15 and more have left already, the TiB figure stays under 1024.
  while (scaled >= 1024.0 && unit < 3) {
    scaled /= 1024.0;
    ++unit;
  }
  std::snprintf(text, sizeof text, scaled == std::floor(scaled) ? "%.0f %s" : "%.1f %s", scaled,
                kUnits[unit]);
  return text;
}

// A request over the budget: the field that made it large, and the bytes it
// would take (0: not known) against the budget.
RequestError OverBudget(const std::string& field, double bytes, double budget) {
  return {field, field + ": the picture needs " + (bytes > 0.0 ? BytesText(bytes) + " of " : std::string()) +
                     "working memory, more than the " + BytesText(budget) +
                     " one request may take (--request-memory)"};
}

// Running out of memory is the one case marked Fault::memory, which tells the caller that the same
// request may succeed later; the others keep the default, Fault::request. The two codes handled
// first do not go through the argument's name, since they concern the picture or the server as a
// whole.
RequestError ErrorOfStatus(const rf::Status& status) {
  if (status.code == rf::StatusCode::OutputTooLarge) {
    return {"image", std::string("image: ") + status.message};
  }
  if (status.code == rf::StatusCode::OutOfMemory) {
    return {"request", std::string("request: out of memory (") + status.message + ")", Fault::memory};
  }
  // "argument: why" becomes "field: why".
  const std::string field = FieldOfArgument(status.argument);
  return {field, field + ": " + status.Reason()};
}

// Answers requests from a series it owns for life. A refused call returns false before it has
// written to the picture, the geometry or the value, so the caller's objects keep what they held.
// Section, CrossSections and Plane take a null pImage to mean that only the geometry is wanted;
// Slice needs a picture.
class SeriesVolume : public Volume {
 public:
  SeriesVolume(ser::Series series, double requestMemory)
      : series_(std::move(series)), stack_(series_), requestMemory_(requestMemory) {
    const ser::SeriesLayout& layout = series_.layout;
    info_.source = series_.input;
    info_.width = layout.width;
    info_.height = layout.height;
    info_.count = static_cast<int>(series_.slices.size());
    info_.spacingX = layout.columnSpacing;
    info_.spacingY = layout.rowSpacing;
    const ser::Window window = ser::DefaultWindow(series_);
    info_.window = {window.center, window.width};
    info_.slicePositions = stack_.Positions();
    info_.headUpIsLast = stack_.HeadUpIsLast();
    // The finest of the two pixel spacings and the gaps between neighbouring slices: pixels of 0.7
    // mm with slices 0.5 mm apart give 0.5. The gaps are taken as absolute values because
    // positions may run downwards. With a single slice the loop does not run and the pixel spacing
    // stands.
    info_.finestStep = std::min(layout.columnSpacing, layout.rowSpacing);
    for (std::size_t k = 1; k < info_.slicePositions.size(); ++k) {
      info_.finestStep =
          std::min(info_.finestStep, std::fabs(info_.slicePositions[k] - info_.slicePositions[k - 1]));
    }
    // Reads the size, spacing and slice positions, so it has to come after they are set.
    PlaceInPatient();
    info_.unit = series_.slices.front().header.modality == "CT" ? "HU" : "";
  }

  const SeriesInfo& Info() const override { return info_; }

  bool Slice(const SliceRequest& request, GreyImage* pImage, RequestError* error) const override {
    if (request.index < 0 || request.index >= info_.count) {
      *error = {"index", "index: must be from 0 to " + std::to_string(info_.count - 1)};
      return false;
    }
    const ser::Window window = WindowOf(request.hasWindow, request.window);
    pImage->width = info_.width;
    pImage->height = info_.height;
    // WindowSlice writes through a bare pointer, so the buffer must have its full size before the
    // call. The factors are widened first so that the product is not formed in int.
    pImage->pixels.resize(static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(info_.height));
    ser::WindowSlice(series_.slices[static_cast<std::size_t>(request.index)], series_.layout.isSigned, window,
                     series_.layout.inverted, pImage->pixels.data());
    return true;
  }

  bool Section(const SectionRequest& request, GreyImage* pImage, SectionGeometry* geometry,
               RequestError* error) const override {
    // The path is built on a pointer into this vector, which is therefore kept in a local until
    // the reformat call is done.
    const std::vector<rf::Point2> points = PathPoints(request);
    const rf::Path path{points.data(), static_cast<int>(points.size()), Shape(request)};
    rf::SectionOptions options = Options(request);
    // This also sets options.maxWorkBytes, so it must run before the reformat call. It sees the
    // slab as requested, before a call for geometry alone drops it, so such a call is refused on
    // the same grounds as the picture itself.
    if (!CheckSection(path, &options, error)) return false;
    // Columns and rows do not depend on the slab: the geometry alone is
    // the plain section's.
    if (pImage == nullptr) options.slabThickness = 0.0;
    rf::SectionResult result;
    const rf::Status status = rf::Section(stack_.View(), path, options, &result);
    if (!status.ok()) {
      *error = ErrorOf(status, options.maxWorkBytes);
      return false;
    }
    if (pImage != nullptr) {
      Windowed(result.image, 0, WindowOf(request.hasWindow, request.window), pImage);
    }
    geometry->width = result.image.width;
    geometry->height = result.image.height;
    geometry->columnStep = StepOf(options);
    // Rows are as far apart as columns, which gives square pixels; RowsAt counts the rows by the
    // same step.
    geometry->rowPitch = geometry->columnStep;
    geometry->columns.clear();
    geometry->normals.clear();
    for (const rf::Column& column : result.columns) {
      geometry->columns.push_back({column.x, column.y});
      geometry->normals.push_back({column.normalX, column.normalY});
    }
    // The positions follow the row order chosen in Options, so the top may be the higher or the
    // lower of the two.
    geometry->topPosition = result.rowPositions.empty() ? 0.0 : result.rowPositions.front();
    geometry->bottomPosition = result.rowPositions.empty() ? 0.0 : result.rowPositions.back();
    geometry->slab = request.slab;
    return true;
  }

  bool CrossSections(const CrossSectionsRequest& request, GreyImage* pImage, CrossSectionsGeometry* geometry,
                     RequestError* error) const override {
    const std::vector<rf::Point2> points = PathPoints(request.section);
    const rf::Path path{points.data(), static_cast<int>(points.size()), Shape(request.section)};
    rf::CrossSectionOptions options;
    options.section = Options(request.section);
    options.interval = request.step;
    options.width = request.width;
    // Fills in options.section.maxWorkBytes, which ErrorOf later needs to work out the viewer's
    // share.
    if (!CheckCrossSections(path, &options, error)) return false;
    // The loan lasts to the end of the method, so the workers are not lent again while the
    // reformat call uses them.
    const WorkersPool::Loan loan = workers_.Borrow();
    options.workers = loan.workers;
    options.threads = 2;
    rf::CrossSectionResult result;
    const rf::Status status = rf::CrossSections(stack_.View(), path, options, &result);
    if (!status.ok()) {
      *error = ErrorOf(status, options.section.maxWorkBytes);
      return false;
    }
    const int width = result.image.width;
    const int height = result.image.height;
    const int depth = result.image.depth;
    if (pImage != nullptr) {
      // The cuts side by side, left to right along the path.
      GreyImage cut;
      // CheckCrossSections has held the expected cuts times their columns to MaxColumns, which
      // bounds this width.
      pImage->width = width * depth;
      pImage->height = height;
      pImage->pixels.assign(static_cast<std::size_t>(pImage->width) * static_cast<std::size_t>(height), 0);
      const ser::Window window = WindowOf(request.section.hasWindow, request.section.window);
      for (int k = 0; k < depth; ++k) {
        Windowed(result.image, k, window, &cut);
        // A cut's rows are not adjacent in the joined picture, so they are copied one by one. With
        // 10 cuts of 50 columns, row 3 of cut 2 goes to offset 3 * 500 + 2 * 50 = 1600 and comes
        // from offset 3 * 50 = 150 of the cut.
        for (int r = 0; r < height; ++r) {
          std::memcpy(pImage->pixels.data() + static_cast<std::size_t>(r) * pImage->width +
                          static_cast<std::size_t>(k) * width,
                      cut.pixels.data() + static_cast<std::size_t>(r) * width,
                      static_cast<std::size_t>(width));
        }
      }
    }
    geometry->cutWidth = width;
    geometry->height = height;
    geometry->columnStep = StepOf(options.section);
    geometry->rowPitch = geometry->columnStep;
    geometry->cuts.clear();
    for (int k = 0; k < depth; ++k) {
      const rf::Cut& cut = result.cuts[static_cast<std::size_t>(k)];
      // The columns of the cuts lie end to end in one list: at 50 columns a cut, cut 2 runs from
      // entry 100 to entry 149.
      const rf::Column& start = result.columns[static_cast<std::size_t>(k) * width];
      const rf::Column& end = result.columns[static_cast<std::size_t>(k) * width + width - 1];
      geometry->cuts.push_back(
          {{cut.x, cut.y}, {cut.directionX, cut.directionY}, {start.x, start.y}, {end.x, end.y}});
    }
    return true;
  }

  bool Plane(const PlaneRequest& request, GreyImage* pImage, PlaneGeometry* geometry,
             RequestError* error) const override {
    rf::PlaneGrid grid;
    grid.center = {request.center.x, request.center.y, request.center.z};
    grid.u = {request.u.x, request.u.y, request.u.z};
    grid.v = {request.v.x, request.v.y, request.v.z};
    grid.columns = request.columns;
    grid.rows = request.rows;
    if (request.hasSpacing) grid.spacing = request.spacing;
    rf::PlaneOptions options;
    options.sampling = request.sampling == Sampling::nearest ? rf::Sampling::Nearest : rf::Sampling::Linear;
    options.fill = stack_.Fill();
    options.slabThickness = request.slab;
    options.slabMode = SlabModeOf(request.slabMode);
    options.maxOutputPixels = kMaxImagePixels;
    // Counted in double, so that large factors cannot overflow before they are compared with the
    // limits.
    const double pixels = static_cast<double>(request.columns) * static_cast<double>(request.rows);
    const double step = request.hasSpacing ? request.spacing : info_.finestStep;
    // A 10 mm slab at a 0.5 mm step counts floor(20) + 1 = 21 samples a pixel, both faces
    // included; no slab counts one. A plane of 512 by 512 pixels would then read 5505024 samples.
    const double across = request.slab > 0.0 ? std::floor(request.slab / step) + 1.0 : 1.0;
    if (pixels * across > static_cast<double>(kMaxRequestSamples)) {
      *error = {"slab", "slab: " + CountText(across) + " samples across each of " + CountText(pixels) +
                            " pixels, more than the viewer reads for one picture"};
      return false;
    }
    // The result in the stack's type, a float a pixel at most, and the grey copy.
    const double bytes = pixels * (4.0 + 1.0 + 4.0);
    // Nine bytes a pixel, so 1024 by 1024 pixels count as 9437184 bytes, or 9 MiB. Unlike the
    // sections, a plane passes no maxWorkBytes on, so this comparison is where the request budget
    // is applied to it. The slab adds nothing to the figure, which is why the refusal names the
    // columns.
    if (bytes > requestMemory_) {
      *error = OverBudget("columns", bytes, requestMemory_);
      return false;
    }
    const WorkersPool::Loan loan = workers_.Borrow();
    options.workers = loan.workers;
    options.threads = loan.workers != nullptr ? 1 : 2;
    rf::PlaneResult result;
    // Uses view_ and not stack_.View(), because the grid is given in patient mm and view_ carries
    // the placement that PlaceInPatient made.
    const rf::Status status = rf::Plane(view_, grid, options, &result);
    if (!status.ok()) {
      *error = ErrorOfStatus(status);
      return false;
    }
    if (pImage != nullptr) Windowed(result.image, 0, WindowOf(request.hasWindow, request.window), pImage);
    geometry->width = result.image.width;
    geometry->height = result.image.height;
    geometry->spacing = result.spacing;
    std::memcpy(geometry->affine, result.affine, sizeof result.affine);
    geometry->slab = request.slab;
    return true;
  }

  bool ValueAt(const Point3& point, double* valueOut) const override {
    // Without this test a point outside the stack could come back as the fill value and pass for a
    // real reading.
    if (!IsInside(point)) return false;
    rf::PlaneGrid grid;
    grid.center = {point.x, point.y, point.z};
    // The value is read as a plane of one pixel. Its offset from the centre is (0 - 0 / 2) *
    // spacing = 0, so it lies on the point itself whatever the spacing.
    grid.columns = 1;
    grid.rows = 1;
    grid.spacing = 1.0;
    rf::PlaneOptions options;
    options.fill = stack_.Fill();
    rf::PlaneResult result;
    if (!rf::Plane(view_, grid, options, &result).ok()) return false;
    const unsigned char* bytes = result.image.bytes.data();
    // Collects the pixel in whichever type the result has. The values are copied out with memcpy
    // because the buffer is plain bytes and may not be read through a pointer to another type. The
    // rescale at the end is left out for a rescaled stack, as it would otherwise be applied twice:
    // with slope 1 and intercept -1024, a stored 1024 becomes 0 once and -1024 the second time.
    double stored = 0.0;
    if (result.image.type == rf::PixelType::Float32) {
      float value;
      std::memcpy(&value, bytes, sizeof value);
      stored = value;
    } else if (result.image.type == rf::PixelType::Int16) {
      std::int16_t value;
      std::memcpy(&value, bytes, sizeof value);
      stored = value;
    } else if (result.image.type == rf::PixelType::UInt16) {
      std::uint16_t value;
      std::memcpy(&value, bytes, sizeof value);
      stored = value;
    } else {
      stored = bytes[0];
    }
    // A rescaled stack holds the rescaled values already.
    *valueOut = stack_.IsRescaled() ? stored : stored * series_.layout.slope + series_.layout.intercept;
    return true;
  }

 private:
  // Whether a patient point lies within the stack: between its first and
  // last pixel centres across and along the rows and between its end slices.
  bool IsInside(const Point3& point) const {
    // From here x and y are pixel indices and z is a slice position in mm. Without a patient frame
    // the point is already on the stack's own axes, so dividing by the spacing is enough.
    double x = point.x / info_.spacingX;
    double y = point.y / info_.spacingY;
    double z = point.z;
    if (info_.hasPatientFrame) {
      // The placement is present whenever hasPatientFrame is true, since PlaceInPatient sets both.
      const rf::PatientPlacement& placement = *view_.patient;
      const double d[3] = {point.x - placement.origin.x, point.y - placement.origin.y,
                           point.z - placement.origin.z};
      const rf::Vec3& row = placement.rowDirection;
      const rf::Vec3& column = placement.columnDirection;
      const double* normal = stack_.Normal();
      // The offset from the first pixel, projected on the row direction, gives mm along the row,
      // and the spacing turns that into a column: 35 mm at 0.7 mm a pixel is column 50.
      x = (d[0] * row.x + d[1] * row.y + d[2] * row.z) / info_.spacingX;
      y = (d[0] * column.x + d[1] * column.y + d[2] * column.z) / info_.spacingY;
      // The placement's origin lies on the first slice, so that slice's position is added back: 30
      // mm along the normal from a first slice at -120 is position -90.
      z = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2] + info_.slicePositions.front();
    }
    // Positions may rise or fall from the first slice to the last.
    const double low = std::min(info_.slicePositions.front(), info_.slicePositions.back());
    const double high = std::max(info_.slicePositions.front(), info_.slicePositions.back());
    // Both ends count as inside. A NaN coordinate fails its comparisons and so counts as outside.
    return x >= 0.0 && x <= info_.width - 1 && y >= 0.0 && y <= info_.height - 1 && z >= low && z <= high;
  }

  // Threads kept for the volume's life, one set for each picture made at
  // once; a picture that finds none free draws on threads of its own.
  class WorkersPool {
   public:
    // Returns its set of workers to the pool when destroyed, and does nothing when it holds none.
    // It cannot be copied, so a set goes back once; Borrow can still return it by value because
    // the object is built directly in the caller's variable. It must not outlive the pool.
    struct Loan {
      WorkersPool* pool = nullptr;
      rf::Workers* workers = nullptr;
      Loan() = default;
      Loan(WorkersPool* poolIn, rf::Workers* workersIn) : pool(poolIn), workers(workersIn) {}
      Loan(const Loan&) = delete;
      Loan& operator=(const Loan&) = delete;
      ~Loan() {
        if (workers != nullptr) pool->GiveBack(workers);
      }
    };

    WorkersPool(int sets, int threads) {
      for (int i = 0; i < sets; ++i) {
        owned_.push_back(std::make_unique<rf::Workers>(threads));
        free_.push_back(owned_.back().get());
      }
    }

    // Does not wait: with no set free the loan is empty and its workers pointer is null, which
    // callers must allow for. The set given back last goes out first.
    Loan Borrow() {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (free_.empty()) return Loan();
      rf::Workers* workers = free_.back();
      free_.pop_back();
      return Loan(this, workers);
    }

   private:
    void GiveBack(rf::Workers* workers) {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The list held all the sets at construction and keeps that capacity, so this needs no new
      // memory when called from a destructor.
      free_.push_back(workers);
    }

    // Keeps the sets alive whether lent or not, and is not changed after construction, so the bare
    // pointers in free_ and in loans stay valid.
    std::vector<std::unique_ptr<rf::Workers>> owned_;
    // The sets not on loan, guarded by mutex_.
    std::vector<rf::Workers*> free_;
    std::mutex mutex_;
  };

  static rf::SlabMode SlabModeOf(SlabMode mode) {
    return mode == SlabMode::min    ? rf::SlabMode::Min
           : mode == SlabMode::mean ? rf::SlabMode::Mean
                                    : rf::SlabMode::Max;
  }

  // The stack as the patient-space reformats see it: placed as the files
  // say, or on its own axes where they say nothing.
  void PlaceInPatient() {
    view_ = stack_.View();
    info_.hasPatientFrame = stack_.HasPatientFrame();
    const double lastX = info_.width - 1;
    const double lastY = info_.height - 1;
    const double first = info_.slicePositions.front();
    const double last = info_.slicePositions.back();
    info_.patientOrigin = {0.0, 0.0, first};
    if (info_.hasPatientFrame) {
      // The orientation of the middle slice stands for the whole stack.
      const ser::SliceHeader& header = series_.slices[series_.slices.size() / 2].header;
      double origin[3];
      // The first pixel of the first slice in patient mm. IsInside measures its offsets from this
      // point.
      stack_.PatientPoint(0.0, 0.0, first, origin);
      rf::PatientPlacement placement;
      placement.origin = {origin[0], origin[1], origin[2]};
      placement.rowDirection = {header.orientation[0], header.orientation[1], header.orientation[2]};
      placement.columnDirection = {header.orientation[3], header.orientation[4], header.orientation[5]};
      view_.patient = placement;
      info_.patientOrigin = {origin[0], origin[1], origin[2]};
      info_.sliceNormal = {stack_.Normal()[0], stack_.Normal()[1], stack_.Normal()[2]};
      info_.rowDirection = {header.orientation[0], header.orientation[1], header.orientation[2]};
      info_.columnDirection = {header.orientation[3], header.orientation[4], header.orientation[5]};
    }
    // Starts as an inside-out box, so the first corner replaces both limits.
    double low[3] = {1e300, 1e300, 1e300};
    double high[3] = {-1e300, -1e300, -1e300};
    // Takes all eight corners, because in a tilted stack any of them may be the outermost along a
    // patient axis. The box runs between pixel centres, not edges: 512 columns of 0.5 mm without a
    // patient frame span 511 * 0.5 = 255.5 mm, with the centre at 127.75.
    for (double x : {0.0, lastX}) {
      for (double y : {0.0, lastY}) {
        for (double z : {first, last}) {
          double point[3] = {x * info_.spacingX, y * info_.spacingY, z};
          if (info_.hasPatientFrame) stack_.PatientPoint(x, y, z, point);
          for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], point[i]);
            high[i] = std::max(high[i], point[i]);
          }
        }
      }
    }
    info_.patientCenter = {0.5 * (low[0] + high[0]), 0.5 * (low[1] + high[1]), 0.5 * (low[2] + high[2])};
    info_.patientExtent = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
  }

  ser::Window WindowOf(bool hasWindow, const Window& window) const {
    return hasWindow ? ser::Window{window.center, window.width}
                     : ser::Window{info_.window.center, info_.window.width};
  }

  static std::vector<rf::Point2> PathPoints(const SectionRequest& request) {
    std::vector<rf::Point2> points;
    for (const Point2& point : request.path) points.push_back({point.x, point.y});
    return points;
  }

  static rf::PathShape Shape(const SectionRequest& request) {
    return request.shape == PathShape::smooth ? rf::PathShape::Smooth : rf::PathShape::Straight;
  }

  // The checks and the reported geometry take their step from here. When the request names none,
  // options.columnStep stays empty and the library picks its own, so this fallback has to agree
  // with that choice.
  double StepOf(const rf::SectionOptions& options) const {
    return options.columnStep ? *options.columnStep : std::min(info_.spacingX, info_.spacingY);
  }

  rf::SectionOptions Options(const SectionRequest& request) const {
    rf::SectionOptions options;
    options.sampling = request.sampling == Sampling::nearest ? rf::Sampling::Nearest : rf::Sampling::Linear;
    options.fill = stack_.Fill();
    if (request.hasColumnStep) options.columnStep = request.columnStep;
    // A request for head_up is settled by the stack: the last slice goes on top when the head is
    // at that end. The other two choices hold whatever the stack's direction.
    const bool lastFirst =
        request.rows == RowOrder::last || (request.rows == RowOrder::head_up && info_.headUpIsLast);
    options.rowOrder = lastFirst ? rf::RowOrder::LastSliceFirst : rf::RowOrder::FirstSliceFirst;
    options.slabThickness = request.slab;
    options.slabMode = request.slabMode == SlabMode::min    ? rf::SlabMode::Min
                       : request.slabMode == SlabMode::mean ? rf::SlabMode::Mean
                                                            : rf::SlabMode::Max;
    options.maxOutputPixels = kMaxImagePixels;
    return options;
  }

  // The rows of a picture at the options' step across the whole stack (the
  // reformat API's own count may be one less, never more).
  double RowsAt(const rf::SectionOptions& options) const {
    // Example: 200 slices 1 mm apart span 199 mm, which at a 0.5 mm step makes 398 + 1 = 399 rows.
    // A single slice spans nothing and makes one row, so the count is at least 1 and MaxColumns
    // can divide by it.
    const double extent = std::fabs(info_.slicePositions.back() - info_.slicePositions.front());
    return std::floor(extent / StepOf(options)) + 1.0;
  }

  // The most columns one picture of these rows may have. Paths are sampled
  // with this as their limit, so that a request for a huge picture is
  // refused before anything of its size is allocated.
  static long long MaxColumns(double rows) {
    // With a pixel limit of 1000, say, 300 rows would leave floor(3.33) = 3 columns, unless the
    // width limit is lower still. The result is at least 1.
    const double byPixels = std::floor(static_cast<double>(kMaxImagePixels) / rows);
    return static_cast<long long>(std::max(1.0, std::min(static_cast<double>(kMaxImageWidth), byPixels)));
  }

  // Refuses a request that would read more than kMaxRequestSamples.
  static bool CheckSamples(double pixels, const rf::SectionOptions& options, double step,
                           RequestError* error) {
    // Counts samples as Plane does: a 5 mm slab at a 0.5 mm step reads 11 a pixel.
    const double across = options.slabThickness > 0.0 ? std::floor(options.slabThickness / step) + 1.0 : 1.0;
    if (pixels * across > static_cast<double>(kMaxRequestSamples)) {
      *error = {"slab", "slab: " + CountText(across) + " samples across each of " + CountText(pixels) +
                            " pixels, more than the viewer reads for one picture"};
      return false;
    }
    return true;
  }

  // Refuses a step so fine that the rows alone exceed the pixel limit.
  bool CheckRows(const rf::SectionOptions& options, RequestError* error) const {
    // Both checks call this before MaxColumns, so that at least one whole column fits the pixel
    // limit by then.
    if (RowsAt(options) <= static_cast<double>(kMaxImagePixels)) return true;
    *error = {"column_step",
              "column_step: too small; rows this far apart across the stack would be more than " +
                  std::to_string(kMaxImagePixels)};
    return false;
  }

  // What a picture costs the viewer beyond the reformat call, generously:
  // its grey copies and PNG, a few bytes a pixel, and its geometry as
  // vectors, JSON values and text, a few hundred bytes a column.
  static double ViewerBytes(double pixels, double columns) { return 4.0 * pixels + 512.0 * columns; }

  // Gives the reformat call what the viewer's own share leaves of the
  // request budget; refuses the request when that is nothing.
  bool ShareBudget(double pixels, double columns, rf::SectionOptions* pOptions, RequestError* error) const {
    // Example: 1000 columns of 400 rows cost the viewer 4 * 400000 + 512 * 1000 = 2112000 bytes,
    // so a budget of 256 MiB leaves 266323456 for the reformat call.
    const double left = requestMemory_ - ViewerBytes(pixels, columns);
    // Refuses when less than a whole byte is left, and the negation catches NaN as well.
    if (!(left >= 1.0)) {
      *error = OverBudget("image", ViewerBytes(pixels, columns), requestMemory_);
      return false;
    }
    // Capped at 2 to the power 62 so that the cast stays within long long however large the budget
    // is.
    pOptions->maxWorkBytes = static_cast<long long>(std::min(left, 0x1p62));
    return true;
  }

  // A refusal of the reformat API in the request's terms; one for the
  // budget (maxWorkBytes) counts the viewer's own share in.
  RequestError ErrorOf(const rf::Status& status, long long maxWorkBytes) const {
    RequestError error = ErrorOfStatus(status);
    if (status.code != rf::StatusCode::WorkTooLarge) return error;
    // The API's reason starts "needs N bytes".
    const std::string reason = status.Reason();
    // Reads the number just after the six characters of "needs "; strtod stops at the text behind
    // it. Any other wording gives 0, and OverBudget then leaves the figure out.
    const double reformatBytes =
        reason.rfind("needs ", 0) == 0 ? std::strtod(reason.c_str() + 6, nullptr) : 0.0;
    // Undoes the subtraction in ShareBudget. With a budget of 100 MiB of which the viewer keeps
    // 10, the call is given 90; if it needs 120, the message says 130 MiB against 100.
    const double viewerBytes = requestMemory_ - static_cast<double>(maxWorkBytes);
    return OverBudget(error.field, reformatBytes > 0.0 ? reformatBytes + viewerBytes : 0.0, requestMemory_);
  }

  bool CheckSection(const rf::Path& path, rf::SectionOptions* pOptions, RequestError* error) const {
    // A read-only view of the caller's options; the one change made to them is the maxWorkBytes
    // that ShareBudget sets at the end.
    const rf::SectionOptions& options = *pOptions;
    if (!CheckRows(options, error)) return false;
    const double rows = RowsAt(options);
    // Sampled only to count the columns, and dropped on return.
    std::vector<rf::Column> columns;
    const rf::Status status =
        rf::SamplePath(path, info_.spacingX, info_.spacingY, options.columnStep, &columns, MaxColumns(rows));
    // Handled ahead of ErrorOfStatus so that the message can give the limit and the rows behind
    // it.
    if (status.code == rf::StatusCode::OutputTooLarge) {
      *error = {"image", "image: the section would have more than " + std::to_string(MaxColumns(rows)) +
                             " columns of " + CountText(rows) + " rows, more than the viewer makes"};
      return false;
    }
    if (!status.ok()) {
      *error = ErrorOfStatus(status);
      return false;
    }
    const double pixels = static_cast<double>(columns.size()) * rows;
    // The budget is shared out only once the samples pass, so a refused request leaves
    // maxWorkBytes as it was.
    return CheckSamples(pixels, options, StepOf(options), error) &&
           ShareBudget(pixels, static_cast<double>(columns.size()), pOptions, error);
  }

  bool CheckCrossSections(const rf::Path& path, rf::CrossSectionOptions* pOptions,
                          RequestError* error) const {
    const rf::CrossSectionOptions& options = *pOptions;
    if (!CheckRows(options.section, error)) return false;
    const double rows = RowsAt(options.section);
    // A cut 40 mm wide at a 0.5 mm step has 80 + 1 = 81 columns.
    const double cutColumns = std::floor(options.width / StepOf(options.section)) + 1.0;
    const long long maxColumns = MaxColumns(rows);
    // Has to come before the division below: it keeps cutColumns small enough to be cast to an
    // integer.
    if (cutColumns > static_cast<double>(maxColumns)) {
      *error = {"width",
                "width: a cut of " + CountText(cutColumns) + " columns is wider than the viewer makes"};
      return false;
    }
    // The cuts share one picture's width. If maxColumns were 4000, cuts of 81 columns would be
    // limited to 49, together 3969 columns.
    const long long maxCuts = std::max(1LL, maxColumns / static_cast<long long>(cutColumns));
    // One entry for each cut, as the path is sampled at the interval between cuts and not at the
    // column step.
    std::vector<rf::Column> centres;
    const rf::Status status =
        rf::SamplePath(path, info_.spacingX, info_.spacingY, options.interval, &centres, maxCuts);
    if (status.code == rf::StatusCode::OutputTooLarge) {
      *error = {"step", "step: more than " + std::to_string(maxCuts) + " cuts of " + CountText(cutColumns) +
                            " columns along the path, more than the viewer makes"};
      return false;
    }
    if (!status.ok()) {
      *error = ErrorOfStatus(status);
      // The path is sampled at the step here: a step the API refuses is it.
      if (error->field == "column_step") *error = {"step", "step: " + std::string(status.message)};
      return false;
    }
    // The limits apply to all the cuts together: 20 cuts of 81 columns count as 1620 columns.
    const double columns = static_cast<double>(centres.size()) * cutColumns;
    return CheckSamples(columns * rows, options.section, StepOf(options.section), error) &&
           ShareBudget(columns * rows, columns, &pOptions->section, error);
  }

  // Layer k of a result windowed to grey, as the slices are.
  void Windowed(const rf::Image& image, int k, const ser::Window& window, GreyImage* pOut) const {
    // CrossSections passes the same picture for cut after cut; as they are equal in size, the
    // resize reuses the buffer.
    pOut->width = image.width;
    pOut->height = image.height;
    pOut->pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    ser::WindowLayer(image, k, series_.layout.slope, series_.layout.intercept, window,
                     series_.layout.inverted, pOut->pixels.data());
  }

  // The series first: the stack borrows it.
  ser::Series series_;
  ser::SeriesStack stack_;
  rf::StackView view_;  // the stack's, placed in the patient
  SeriesInfo info_;
  // The bytes one request may take, the viewer's own share included.
  double requestMemory_;
  // Four sets of two threads. Mutable because the const picture methods borrow from it; the pool's
  // own mutex keeps concurrent loans apart.
  mutable WorkersPool workers_{4, 2};
};

}  // namespace

std::unique_ptr<Volume> MakeSeriesVolume(mpr::series::Series series, double requestMemory,
                                         std::string* error) {
  // A negative width or height becomes 0 and is refused below, where a direct cast to an unsigned
  // type would turn it into a huge count.
  const std::size_t pixels = static_cast<std::size_t>(std::max(0, series.layout.width)) *
                             static_cast<std::size_t>(std::max(0, series.layout.height));
  if (series.slices.empty() || pixels == 0) {
    *error = "the series holds no slices";
    return nullptr;
  }
  for (const ser::Slice& slice : series.slices) {
    // Every slice must match the layout exactly, because the picture buffers are sized from the
    // layout and not from the slice.
    if (slice.pixels.size() != pixels) {
      *error = "slice " + slice.header.source + " does not hold " + std::to_string(pixels) + " pixels";
      return nullptr;
    }
  }
  return std::make_unique<SeriesVolume>(std::move(series), requestMemory);
}

}  // namespace mprview
