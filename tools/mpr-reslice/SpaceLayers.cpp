/*
 * Turns a plane, an axial, coronal or sagittal view, or a centreline through the stack into image
 * layers for the writers. ComputeSpaceLayers wraps the series as a stack and picks one of three
 * paths: a flat plane, a curved reformat, or cross-sections along the centreline. Each path
 * settles a pixel spacing, tests the result's size, lets the reformat library sample the stack,
 * then passes the image through AddLayers for pixels and placement and Describe for the texts. A
 * step that fails returns false with its reason in *error, and the callers pass that straight up.
 */
#include "SpaceLayers.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include <mpr/reformat/CurvedReformat.h>
#include <mpr/reformat/LinkedViews.h>
#include <mpr/reformat/Plane.h>
#include <mpr/series/SeriesStack.h>
#include <mpr/series/Text.h>

#include "ReformatLayers.h"
#include "Reformatting.h"
#include "Section.h"

namespace mprtool {
namespace {

namespace rf = mpr::reformat;
namespace ser = mpr::series;
using ser::FormatCount;
using ser::FormatNumber;
using ser::FormatText;

// Reads three consecutive doubles from p, so the caller must have at least that many left.
rf::Vec3 Vec(const double* p) { return {p[0], p[1], p[2]}; }

double Dot(const rf::Vec3& a, const rf::Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

rf::Vec3 Minus(const rf::Vec3& a, const rf::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The inverse of Vec: writes three consecutive doubles, as the plane arrays of a SectionImage take
// them.
void Store(const rf::Vec3& v, double* p) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

const char* SamplingName(Sampling sampling) {
  return sampling == Sampling::Nearest ? "nearest" : sampling == Sampling::Cubic ? "cubic" : "linear";
}

// Where pixel (x, y) of slice k lies, as the reformat API places the stack.
rf::Vec3 StackPoint(const rf::StackView& view, double x, double y, int k) {
  // Distance from the first slice, because the patient origin already lies on that slice. With
  // positions 10 and 12.5, slice 1 is 2.5 mm from the origin; without a patient frame its z is the
  // position itself, 12.5.
  const double dAcross = view.slicePositions[k] - view.slicePositions[0];
  if (!view.patient) {
    return {x * view.spacingX, y * view.spacingY, view.slicePositions[k]};
  }
  const rf::PatientPlacement& p = *view.patient;
  // The slice normal as row direction cross column direction: (1,0,0) and (0,1,0) give (0,0,1). It
  // has unit length, and dAcross stays in mm, as long as the two directions are perpendicular unit
  // vectors.
  const rf::Vec3 n{p.rowDirection.y * p.columnDirection.z - p.rowDirection.z * p.columnDirection.y,
                   p.rowDirection.z * p.columnDirection.x - p.rowDirection.x * p.columnDirection.z,
                   p.rowDirection.x * p.columnDirection.y - p.rowDirection.y * p.columnDirection.x};
  const double dx = x * view.spacingX;
  const double dy = y * view.spacingY;
  return {p.origin.x + dx * p.rowDirection.x + dy * p.columnDirection.x + dAcross * n.x,
          p.origin.y + dx * p.rowDirection.y + dy * p.columnDirection.y + dAcross * n.y,
          p.origin.z + dx * p.rowDirection.z + dy * p.columnDirection.z + dAcross * n.z};
}

// The stack's eight corners (pixel centres of its outermost voxels).
std::vector<rf::Vec3> Corners(const rf::StackView& view) {
  // The result has eight entries even when a side is one voxel or one slice long; corners then
  // repeat. PlaneOf counts on the eight when it averages them.
  std::vector<rf::Vec3> vecCorners;
  for (const int k : {0, view.count - 1}) {
    for (const double y : {0.0, view.height - 1.0}) {
      for (const double x : {0.0, view.width - 1.0}) vecCorners.push_back(StackPoint(view, x, y, k));
    }
  }
  return vecCorners;
}

// The reformat API's default spacing: the smallest pixel spacing or gap
// between slices.
double SmallestSpacing(const rf::StackView& view) {
  double dSmallest = std::min(view.spacingX, view.spacingY);
  // Starts at 1 because each gap needs the slice before it; the absolute value lets positions run
  // downwards too. Pixels of 0.7 x 0.7 mm with slices 0.5 mm apart give 0.5.
  for (int k = 1; k < view.count; ++k) {
    dSmallest = std::min(dSmallest, std::fabs(view.slicePositions[k] - view.slicePositions[k - 1]));
  }
  return dSmallest;
}

// Pixels along axis, spacing mm apart and centred on centre, that reach
// every corner of the stack.
double CoveringPixels(const std::vector<rf::Vec3>& vecCorners, const rf::Vec3& centre, const rf::Vec3& axis,
                      double dSpacing) {
  // The grid is symmetric about centre, so the farthest corner on either side sets the reach for
  // both. The projection is in mm for an axis of unit length.
  double dReach = 0.0;
  for (const rf::Vec3& corner : vecCorners) {
    dReach = std::max(dReach, std::fabs(Dot(Minus(corner, centre), axis)));
  }
  // The added 1 counts the centre pixel: a reach of 100 mm at 0.5 mm gives 400 steps and 401
  // pixels. The 1e-9 saves the last step when rounding leaves the quotient just under a whole
  // number. The count stays a double so that callers can test a huge one before converting it to
  // int.
  return std::floor(2.0 * dReach / dSpacing + 1e-9) + 1.0;
}

// Translates the tool's own sampling and slab choices into the library's; all three paths take
// their options from here, so they sample alike.
rf::PlaneOptions SamplingOf(const ReformatOptions& r, const ser::SeriesStack& stack) {
  rf::PlaneOptions po;
  po.sampling = r.sampling == Sampling::Nearest ? rf::Sampling::Nearest
                : r.sampling == Sampling::Cubic ? rf::Sampling::Cubic
                                                : rf::Sampling::Linear;
  po.fill = stack.Fill();
  po.slabThickness = r.slab;
  po.slabMode = r.slabMode == SlabMode::Min    ? rf::SlabMode::Min
                : r.slabMode == SlabMode::Mean ? rf::SlabMode::Mean
                                               : rf::SlabMode::Max;
  // hardware_concurrency may return 0 when the count is unknown, which the clamp lifts to one
  // thread; a machine with 16 gets 8.
  po.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  // The same pixel limit as in CheckSize, so the library and the tool's own test agree on what is
  // too large.
  po.maxOutputPixels = kMaxSectionPixels;
  return po;
}

// True means failure, so callers write "if (Refused(...)) return false". *error is left alone when
// the status is ok.
bool Refused(const rf::Status& status, std::string* error) {
  if (status.ok()) return false;
  *error = std::string("the reformat: ") + status.message;
  return true;
}

// Refuses a result of nColumns x nRows x layers that format or the tool
// cannot hold.
bool CheckSize(double columns, double rows, double dLayers, OutputFormat format, std::string* error) {
  // Sizes are compared as doubles, so a product beyond the integer range is still refused rather
  // than wrapped.
  const double dSide = static_cast<double>(MaxSide(format));
  // Written as a negated <= so that a NaN, which fails any comparison, is refused too.
  if (!(columns <= dSide && rows <= dSide)) {
    *error = FormatText("the result would be %sx%s pixels; a %s holds at most %lld a side",
                        FormatCount(columns).c_str(), FormatCount(rows).c_str(), FormatTitle(format),
                        MaxSide(format));
    return false;
  }
  if (!(columns * rows * dLayers <= static_cast<double>(kMaxSectionPixels))) {
    *error = FormatText("the result would be %s pixels, more than the %lld the tool makes",
                        FormatCount(columns * rows * dLayers).c_str(), kMaxSectionPixels);
    return false;
  }
  return true;
}

// The plane --plane or --view names, its size and spacing filled in.
bool PlaneOf(const SpaceOptions& s, const rf::StackView& view, rf::PlaneGrid* pSpec, std::string* error) {
  // Built in a local and copied out at the end, so *pSpec is unchanged when the plane is refused.
  rf::PlaneGrid grid;
  const std::vector<rf::Vec3> vecCorners = Corners(view);
  if (s.plane) {
    // axes holds six values: the direction along a row first, then the direction down a column.
    grid.center = Vec(s.centre);
    grid.u = Vec(s.axes);
    grid.v = Vec(s.axes + 3);
  } else {
    rf::Vec3 at;
    if (s.hasAt) {
      at = Vec(s.at);
    } else {
      // Without a given point the view passes through the stack's centre, the mean of the corners.
      // If four corners have x = 0 and four x = 200, the sum is 4 x 200 / 8 = 100.
      for (const rf::Vec3& corner : vecCorners) {
        at = {at.x + corner.x / 8.0, at.y + corner.y / 8.0, at.z + corner.z / 8.0};
      }
    }
    rf::LinkedViews views;
    if (Refused(rf::OrthogonalViews(at, std::nullopt, &views), error)) return false;
    // The view's enum value is the index into the library's planes; ComputePlane indexes its view
    // names with the same value, so the three orders must match.
    const rf::ViewPlane& plane = views.planes[static_cast<int>(s.view)];
    grid.center = plane.center;
    grid.u = plane.u;
    grid.v = plane.v;
  }
  const double dSpacing = s.hasSpacing ? s.dSpacing : SmallestSpacing(view);
  grid.spacing = dSpacing;
  // A given --size is taken as it is, even if it cuts off part of the stack; otherwise each side
  // is made long enough to reach the corners along its own axis.
  const double columns = s.hasSize ? s.size[0] : CoveringPixels(vecCorners, grid.center, grid.u, dSpacing);
  const double rows = s.hasSize ? s.size[1] : CoveringPixels(vecCorners, grid.center, grid.v, dSpacing);
  // Has to come before the casts below, since converting a double that does not fit an int is
  // undefined. The format's own limit is tested later by CheckSize.
  if (!(columns <= 65535.0 && rows <= 65535.0)) {
    *error = FormatText(
        "the stack reaches %sx%s pixels of %s mm from the centre; give --size or a larger "
        "--spacing",
        FormatCount(columns).c_str(), FormatCount(rows).c_str(), FormatNumber(dSpacing).c_str());
    return false;
  }
  grid.columns = static_cast<int>(columns);
  grid.rows = static_cast<int>(rows);
  *pSpec = grid;
  return true;
}

// The centreline's points, from the option or its file.
bool CentrelinePoints(const SpaceOptions& s, std::vector<rf::Vec3>* points, std::string* error) {
  // Starts with the option's values; a centreline file, when named, replaces them altogether.
  std::vector<double> vecValues = s.centreline;
  if (!s.centrelineFile.empty() && !ReadCentrelineFile(s.centrelineFile, &vecValues, error)) {
    return false;
  }
  points->clear();
  // Takes the flat list three values at a time. The bound i + 2 keeps Vec inside the vector and
  // drops an incomplete last triple: seven values give two points.
  for (std::size_t i = 0; i + 2 < vecValues.size(); i += 3) points->push_back(Vec(&vecValues[i]));
  return true;
}

// Layers of image, each as the writers take it, placed by fPlace (which
// fills in the plane, or marks the layer curved).
void AddLayers(const rf::Image& image, const ser::Series& series, const Options& options, OutputFormat format,
               const ser::Window& window, const std::function<void(int, ser::SectionImage*)>& fPlace,
               Layers* pLayers) {
  const ser::SeriesLayout& layout = series.layout;
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // Windowed grey bytes are made just for a PNG that is not asked for as raw 16-bit. They come
  // from the sampled image itself, not from the stored values worked out below.
  if (format == OutputFormat::Png && !options.raw16) {
    for (int k = 0; k < image.depth; ++k) {
      pLayers->vecGrey.emplace_back(pixels);
      ser::WindowLayer(image, k, layout.slope, layout.intercept, window, layout.inverted,
                       pLayers->vecGrey.back().data());
    }
  }
  // Called once for the whole image, not per layer, so that all layers share one signedness and
  // the one scale recorded at the end.
  const Stored stored = StoredValuesOf(image, layout, options, &pLayers->warnings);
  for (int k = 0; k < image.depth; ++k) {
    ser::SectionImage layer;
    layer.columns = image.width;
    layer.rows = image.height;
    layer.isSigned = stored.bSigned;
    // Layers lie one after another in vecValues: with 4x3 pixels, layer 2 is values 24 to 35. The
    // product is taken in size_t because pixels is one.
    const auto itFirst = stored.vecValues.begin() + static_cast<std::ptrdiff_t>(k * pixels);
    layer.pixels.assign(itFirst, itFirst + static_cast<std::ptrdiff_t>(pixels));
    // Placed while still a local, then moved into the list, so fPlace must not keep the pointer it
    // is given.
    fPlace(k, &layer);
    pLayers->images.push_back(std::move(layer));
  }
  pLayers->scale = stored.scale;
}

// origin is the centre of the layer's first pixel, u the direction in which columns advance and v
// the one in which rows do. One spacing serves both, as the pixels are square.
void PlaceFlat(const rf::Vec3& origin, const rf::Vec3& u, const rf::Vec3& v, double dSpacing,
               ser::SectionImage* pLayer) {
  Store(origin, pLayer->plane.origin);
  Store(u, pLayer->plane.rowDirection);
  Store(v, pLayer->plane.columnDirection);
  pLayer->plane.rowSpacing = dSpacing;
  pLayer->plane.columnSpacing = dSpacing;
}

// The derived series' description and the run's line: strKind names the
// result ("Plane", "Axial view", "Straightened CPR").
void Describe(const Options& options, const std::string& strKind, const std::string& strGeometry,
              double dThickness, Layers* pLayers) {
  // Works by appending, so the order matters: kind, then slab, then geometry. An axial view with a
  // 10 mm maximum slab is described as "Axial view 10 mm MIP", and the run's line adds the
  // geometry after a comma.
  const ReformatOptions& r = options.reformat;
  ser::DerivedSeriesInfo& info = pLayers->info;
  info.description = strKind;
  info.derivation = FormatText("%s sampling; %s", SamplingName(r.sampling), strGeometry.c_str());
  info.sliceThickness = dThickness;
  pLayers->what = strKind;
  // A slab of zero means none: the thickness passed in then stands. With a slab, its own thickness
  // replaces that value.
  if (r.slab > 0.0) {
    const char* pszMode = r.slabMode == SlabMode::Min    ? "MinIP"
                          : r.slabMode == SlabMode::Mean ? "mean"
                                                         : "MIP";
    info.description += FormatText(" %s mm %s", FormatNumber(r.slab).c_str(), pszMode);
    info.slabMode = r.slabMode == SlabMode::Min ? "MINIP" : r.slabMode == SlabMode::Mean ? "MEAN" : "MIP";
    info.sliceThickness = r.slab;
    info.derivation +=
        FormatText("; %s mm slab, the %s of the samples across it", FormatNumber(r.slab).c_str(),
                   r.slabMode == SlabMode::Min    ? "minimum"
                   : r.slabMode == SlabMode::Mean ? "mean"
                                                  : "maximum");
    pLayers->what += FormatText(" %s mm %s", FormatNumber(r.slab).c_str(), pszMode);
  }
  pLayers->modeName = FormatText("mode reformat (%s)", SamplingName(r.sampling));
  pLayers->what += ", " + strGeometry;
}

// The flat path: one layer, lying on the plane PlaneOf settles.
bool ComputePlane(const ser::Series& series, const ser::SeriesStack& stack, const Options& options,
                  OutputFormat format, const ser::Window& window, Layers* pLayers, std::string* error) {
  const SpaceOptions& s = options.reformat.space;
  rf::PlaneGrid grid;
  // PlaneOf must run first, since it fills in the columns and rows CheckSize tests; both come
  // before the sampling, so an oversized result costs no reformat.
  if (!PlaneOf(s, stack.View(), &grid, error) || !CheckSize(grid.columns, grid.rows, 1.0, format, error)) {
    return false;
  }
  rf::PlaneResult result;
  if (Refused(rf::Plane(stack.View(), grid, SamplingOf(options.reformat, stack), &result), error)) {
    return false;
  }
  AddLayers(
      result.image, series, options, format, window,
      [&result](int, ser::SectionImage* pLayer) {
        // Placement is read from the result rather than the request, so the layer carries the
        // geometry the library really sampled. The writers need the first pixel's position, not
        // the plane's centre.
        PlaceFlat(result.PositionOf(0.0, 0.0), result.u, result.v, result.spacing, pLayer);
      },
      pLayers);
  static const char* const apszViews[] = {"Axial view", "Coronal view", "Sagittal view"};
  const std::string strKind = s.plane ? "Plane" : apszViews[static_cast<int>(s.view)];
  // A single plane has no thickness of its own, so the pixel spacing is passed as its nominal one.
  Describe(options, strKind,
           FormatText("%dx%d pixels %s mm apart, centre %s,%s,%s mm", result.image.width, result.image.height,
                      FormatNumber(result.spacing).c_str(), FormatNumber(result.center.x).c_str(),
                      FormatNumber(result.center.y).c_str(), FormatNumber(result.center.z).c_str()),
           result.spacing, pLayers);
  return true;
}

// The curved path: one layer whose rows follow the centreline and whose columns run across it.
bool ComputeCurved(const ser::Series& series, const ser::SeriesStack& stack, const rf::Centreline& centreline,
                   const Options& options, OutputFormat format, const ser::Window& window, Layers* pLayers,
                   std::string* error) {
  const SpaceOptions& s = options.reformat.space;
  if (format == OutputFormat::Nifti || format == OutputFormat::NiftiGz) {
    *error = "a CPR lies on no plane, and a NIfTI affine cannot place its rows: write it as .dcm or .png";
    return false;
  }
  const double dSpacing = s.hasSpacing ? s.dSpacing : SmallestSpacing(stack.View());
  // Counts both edge pixels: 50 mm at 0.5 mm gives 101 columns.
  const double columns = std::floor(s.width / dSpacing) + 1.0;
  // The row limit is the smaller of what the format holds on a side and what the pixel limit
  // leaves for this many columns, but at least one.
  const long long maxRows =
      std::min(MaxSide(format), std::max(1LL, kMaxSectionPixels / static_cast<long long>(columns)));
  std::vector<rf::CentrelineFrame> vecFrames;
  // The number of rows depends on the line's length and is not known yet, so 1 stands in for it
  // here; maxRows bounds the rows in the next step.
  if (!CheckSize(columns, 1.0, 1.0, format, error)) return false;
  // A trial run of the line at the row spacing. Its frames are not used afterwards, just its
  // status: too many rows are reported in the user's own terms before the reformat starts.
  const rf::Status sampled = rf::SampleCentreline(centreline, dSpacing, &vecFrames, maxRows);
  if (sampled.code == rf::StatusCode::OutputTooLarge) {
    *error =
        FormatText("rows %s mm apart along the centreline would be more than %lld; a %s holds at most %lld",
                   FormatNumber(dSpacing).c_str(), maxRows, FormatTitle(format), MaxSide(format));
    return false;
  }
  if (Refused(sampled, error)) return false;
  rf::CurvedOptions co;
  co.kind = s.cpr == CprKind::Stretched ? rf::CurvedKind::Stretched : rf::CurvedKind::Straightened;
  co.width = s.width;
  co.angle = s.angle;
  // Step along the line and spacing across it are equal, so a pixel covers the same distance of
  // arc as of width.
  co.step = dSpacing;
  co.spacing = dSpacing;
  co.sampling = SamplingOf(options.reformat, stack);
  rf::CurvedResult result;
  if (Refused(rf::CurvedReformat(stack.View(), centreline, co, &result), error)) return false;
  const bool bStretched = s.cpr == CprKind::Stretched;
  const std::string note = FormatText(
      "%s curved reformat along a 3-D centreline: each row is a sample along it, %s mm of arc apart, each "
      "column an offset across it, %s mm apart and centred on it; the image has no plane",
      bStretched ? "Stretched" : "Straightened", FormatNumber(result.step).c_str(),
      FormatNumber(result.spacing).c_str());
  AddLayers(
      result.image, series, options, format, window,
      [&result, &note](int, ser::SectionImage* pLayer) {
        // Origin and directions are left unset because the rows share no plane; the flag and note
        // tell the writers so. The spacings still hold: rows are a step of arc apart, columns the
        // spacing across.
        pLayer->curved = true;
        pLayer->curve_note = note;
        pLayer->plane.columnSpacing = result.spacing;
        pLayer->plane.rowSpacing = result.step;
      },
      pLayers);
  Describe(options, bStretched ? "Stretched CPR" : "Straightened CPR",
           FormatText("%dx%d, %s mm wide, rows %s mm of arc apart, turned %s degrees", result.image.width,
                      result.image.height, FormatNumber(s.width).c_str(), FormatNumber(result.step).c_str(),
                      FormatNumber(s.angle).c_str()),
           result.spacing, pLayers);
  return true;
}

// The cross-section path: a stack of square cuts, one at each cutStep along the centreline.
bool ComputeCuts(const ser::Series& series, const ser::SeriesStack& stack, const rf::Centreline& centreline,
                 const Options& options, OutputFormat format, const ser::Window& window, Layers* pLayers,
                 std::string* error) {
  const ReformatOptions& r = options.reformat;
  const SpaceOptions& s = r.space;
  const double dSpacing = s.hasSpacing ? s.dSpacing : SmallestSpacing(stack.View());
  // Cuts are square, so one side serves for both: 40 mm at 0.5 mm gives 81x81 pixels.
  const double dSide = std::floor(r.cutWidth / dSpacing) + 1.0;
  if (!CheckSize(dSide, dSide, 1.0, format, error)) return false;
  // CheckSize has already bounded the side, so its square fits the integer type. With 81x81 = 6561
  // pixels a cut, a limit of 1,000,000 would allow 152 cuts.
  const long long maxCuts = std::max(1LL, kMaxSectionPixels / static_cast<long long>(dSide * dSide));
  std::vector<rf::CentrelineFrame> vecFrames;
  // The same trial as for the curved path, but at the distance between cuts; the frames themselves
  // are not read.
  const rf::Status sampled = rf::SampleCentreline(centreline, r.cutStep, &vecFrames, maxCuts);
  if (sampled.code == rf::StatusCode::OutputTooLarge) {
    *error = FormatText("cuts every %s mm would be more than %lld cuts of %sx%s, over %lld pixels in all",
                        FormatNumber(r.cutStep).c_str(), maxCuts, FormatCount(dSide).c_str(),
                        FormatCount(dSide).c_str(), kMaxSectionPixels);
    return false;
  }
  if (Refused(sampled, error)) return false;
  rf::CentrelineSectionOptions co;
  co.interval = r.cutStep;
  co.width = r.cutWidth;
  co.angle = s.angle;
  co.spacing = dSpacing;
  co.sampling = SamplingOf(r, stack);
  rf::CentrelineSectionResult result;
  if (Refused(rf::CentrelineSections(stack.View(), centreline, co, &result), error)) return false;
  AddLayers(
      result.image, series, options, format, window,
      [&result](int k, ser::SectionImage* pLayer) {
        // Each cut has its own origin and axes, since the cutting plane turns with the line; k
        // picks the ones that belong to this layer.
        PlaceFlat(result.PositionOf(k, 0.0, 0.0), result.u[static_cast<std::size_t>(k)],
                  result.v[static_cast<std::size_t>(k)], result.spacing, pLayer);
      },
      pLayers);
  // Set by the format alone, so even a single cut goes to a folder unless it is written as NIfTI.
  pLayers->toFolder = format != OutputFormat::Nifti && format != OutputFormat::NiftiGz;
  Describe(options, "Centreline cross-sections",
           FormatText("%d cuts of %dx%d every %s mm along the centreline, pixels %s mm apart",
                      result.image.depth, result.image.width, result.image.height,
                      FormatNumber(r.cutStep).c_str(), FormatNumber(result.spacing).c_str()),
           result.spacing, pLayers);
  return true;
}

}  // namespace

// Flattens the points to x, y, z, x, y, z, the layout CentrelinePoints regroups:
// [[0,0,0],[0,0,10]] becomes six values. *points is assigned at the very end, so a refused file
// leaves it as it was.
bool ReadCentrelineFile(const std::string& strPath, std::vector<double>* points, std::string* error) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) {
    *error = FormatText("--centreline: cannot open \"%s\"", strPath.c_str());
    return false;
  }
  // The last argument turns exceptions off: malformed text gives a discarded value, which the next
  // test catches.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  const char* pszShape = "a JSON array of two or more [x, y, z] points";
  if (json.is_discarded() || !json.is_array() || json.size() < 2) {
    *error = FormatText("--centreline: \"%s\" is not %s", strPath.c_str(), pszShape);
    return false;
  }
  std::vector<double> vecValues;
  for (const nlohmann::json& point : json) {
    if (!point.is_array() || point.size() != 3) {
      *error = FormatText("--centreline: \"%s\" is not %s", strPath.c_str(), pszShape);
      return false;
    }
    for (const nlohmann::json& value : point) {
      // The type is tested first because get<double> throws on a value that is not a number. Whole
      // numbers pass and are converted.
      if (!value.is_number() || !std::isfinite(value.get<double>())) {
        *error =
            FormatText("--centreline: \"%s\" holds a coordinate that is no finite number", strPath.c_str());
        return false;
      }
      vecValues.push_back(value.get<double>());
    }
  }
  *points = std::move(vecValues);
  return true;
}

bool ComputeSpaceLayers(const ser::Series& series, const Options& options, OutputFormat format,
                        const ser::Window& window, Layers* pLayers, std::string* error) {
  const SpaceOptions& s = options.reformat.space;
  const ser::SeriesStack stack(series);
  // A missing patient frame is a warning, not a refusal: StackPoint and the given coordinates then
  // use the stack's own axes.
  if (!stack.View().patient) {
    pLayers->warnings.push_back(
        "the slices name no patient position: patient mm are taken in the stack's own frame (x along its "
        "rows, "
        "y down its columns, z along the slices)");
  }
  // A centreline takes precedence over a plane or view, which are looked at just when there is
  // none.
  if (!s.hasCentreline) {
    return ComputePlane(series, stack, options, format, window, pLayers, error);
  }
  std::vector<rf::Vec3> vecPoints;
  if (!CentrelinePoints(s, &vecPoints, error)) return false;
  rf::Centreline centreline;
  // The centreline borrows the vector's storage, so vecPoints must stay alive and unchanged until
  // the computation below returns.
  centreline.points = vecPoints.data();
  centreline.count = static_cast<int>(vecPoints.size());
  centreline.shape = options.reformat.smooth ? rf::PathShape::Smooth : rf::PathShape::Straight;
  return options.reformat.crossSections
             ? ComputeCuts(series, stack, centreline, options, format, window, pLayers, error)
             : ComputeCurved(series, stack, centreline, options, format, window, pLayers, error);
}

}  // namespace mprtool
