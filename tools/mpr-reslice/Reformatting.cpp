/*
 * Carries out the reformat mode, from the options to finished layers ready for writing.
 * ResolveRunFormat settles the output format first, since the size limits depend on it.
 * ComputeReformat then converts the path to pixels, refuses a result that is too large before
 * computing anything, runs the reformat API, and turns its image into grey pictures, stored
 * layers, warnings, an overview and a description, all collected in one Layers object. The columns
 * the API returns tie these together: they place the layers, tell a flat section from a panoramic
 * one and trace the line on the overview.
 */
#include "Reformatting.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#include <mpr/reformat/Reformat.h>
#include <mpr/series/OutputFile.h>
#include <mpr/series/PngWriting.h>
#include <mpr/series/SectionImage.h>
#include <mpr/series/SeriesStack.h>
#include <mpr/series/Text.h>

#include "OutputWriting.h"
#include "Overview.h"
#include "ReformatLayers.h"
#include "Section.h"

namespace mprtool {
namespace {

namespace rf = mpr::reformat;
namespace ser = mpr::series;
using ser::FormatNumber;
using ser::FormatText;

// The largest image a DICOM file holds: Rows and Columns are 16-bit.
constexpr long long kDicomMaxSide = 65535;

// The largest side the format holds (NIfTI-2 takes any the tool makes).
long long MaxSide(OutputFormat format) {
  // For a PNG both sides are held to the smaller of the two libpng limits, so one number serves
  // rows and columns alike.
  switch (format) {
    case OutputFormat::Png:
      return std::min(ser::kPngMaxColumns, ser::kPngMaxRows);
    case OutputFormat::Dicom:
      return kDicomMaxSide;
    default:
      return kMaxSectionPixels;
  }
}

// Used in messages only; every format other than Png and Dicom reads as a NIfTI file.
const char* FormatTitle(OutputFormat format) {
  return format == OutputFormat::Png ? "PNG" : format == OutputFormat::Dicom ? "DICOM image" : "NIfTI file";
}

// The path in slice pixels, every point checked to lie on the slice.
bool PathInPixels(const Options& options, const ser::SeriesLayout& layout, std::vector<rf::Point2>* points,
                  std::string* error) {
  // A trailing odd coordinate is ignored, and *points is written only when all points have passed.
  const ReformatOptions& r = options.reformat;
  std::vector<double> path = r.path;
  // Without a path the diagonal below is already in pixels, so --units mm must not divide it by
  // the spacing.
  const bool mm = r.hasPath && r.units == Units::Mm;
  if (!r.hasPath) {
    path = {0.0, 0.0, layout.width - 1.0, layout.height - 1.0};
  }
  std::vector<rf::Point2> vecPoints;
  for (std::size_t i = 0; i + 1 < path.size(); i += 2) {
    rf::Point2 point{path[i], path[i + 1]};
    if (mm) {
      // With columns 0.5 mm apart, 255.5 mm becomes pixel 511, the last one of a 512-pixel row.
      point.x /= layout.columnSpacing;
      point.y /= layout.rowSpacing;
    }
    // A millimetre figure at the last pixel's centre may miss it by a rounding.
    const double slack = mm ? 1e-9 * std::max(layout.width, layout.height) : 0.0;
    // Written as a negated "inside" test so that a NaN coordinate, for which every comparison is
    // false, is refused as well.
    if (!(point.x >= -slack && point.x <= layout.width - 1 + slack && point.y >= -slack &&
          point.y <= layout.height - 1 + slack)) {
      *error =
          FormatText("point %zu of the path (%s,%s %s) lies outside the %dx%d slice (0 to %s,%s %s)",
                     i / 2 + 1, FormatNumber(path[i]).c_str(), FormatNumber(path[i + 1]).c_str(),
                     mm ? "mm" : "px", layout.width, layout.height,
                     FormatNumber(mm ? (layout.width - 1) * layout.columnSpacing : layout.width - 1).c_str(),
                     FormatNumber(mm ? (layout.height - 1) * layout.rowSpacing : layout.height - 1).c_str(),
                     mm ? "mm" : "px");
      return false;
    }
    // Takes back what the slack let through, so that the points handed on lie within the slice
    // exactly.
    point.x = std::clamp(point.x, 0.0, layout.width - 1.0);
    point.y = std::clamp(point.y, 0.0, layout.height - 1.0);
    vecPoints.push_back(point);
  }
  *points = std::move(vecPoints);
  return true;
}

// Translates the tool's options into those of the reformat API. CheckResultSize and Reformat both
// get this one object, so the size that is checked and the section that is computed share the same
// pitch and slab.
rf::SectionOptions SectionOptionsOf(const Options& options, const ser::SeriesStack& stack) {
  const ReformatOptions& r = options.reformat;
  rf::SectionOptions so;
  so.sampling = r.sampling == Sampling::Nearest ? rf::Sampling::Nearest : rf::Sampling::Linear;
  so.fill = stack.Fill();
  // Left unset without --pitch; CheckResultSize and ComputeReformat then take the smaller pixel
  // spacing as the pitch, and the three must agree.
  if (options.hasPitch) so.rowPitch = options.pitch;
  const bool lastFirst =
      options.rowOrder == RowOrder::Last || (options.rowOrder == RowOrder::HeadUp && stack.HeadUpIsLast());
  // Head-up order turns the rows round only where the stack says that its last slice is the one
  // nearer the head.
  so.rowOrder = lastFirst ? rf::RowOrder::LastSliceFirst : rf::RowOrder::FirstSliceFirst;
  so.slabThickness = r.slab;
  so.slabMode = r.slabMode == SlabMode::Min    ? rf::SlabMode::Min
                : r.slabMode == SlabMode::Mean ? rf::SlabMode::Mean
                                               : rf::SlabMode::Max;
  so.maxOutputPixels = kMaxSectionPixels;
  return so;
}

// Refuses, before anything is computed, a result the format cannot hold or
// larger than kMaxSectionPixels: the rows from the stack's extent, the
// columns (or cuts) by sampling the path alone.
bool CheckResultSize(const Options& options, const ser::SeriesStack& stack, const rf::Path& path,
                     const rf::SectionOptions& so, OutputFormat format, std::string* error) {
  const rf::StackView& view = stack.View();
  const double step = std::min(view.spacingX, view.spacingY);
  // The default pitch is the finer of the two pixel spacings: 0.5 mm for pixels of 0.5 x 0.7 mm.
  const double pitch = so.rowPitch ? *so.rowPitch : step;
  const double extent = stack.Positions().back() - stack.Positions().front();
  // Rows sit on both ends of the extent: 150 mm at 0.5 mm gives 300 + 1 = 301. The count stays a
  // double until it has passed the limits, because a tiny pitch could make it too large for an
  // integer.
  const double rows = std::floor(extent / pitch) + 1.0;
  const long long side = MaxSide(format);
  // The negated form also refuses a NaN count.
  if (!(rows <= static_cast<double>(side)) || !(rows <= static_cast<double>(kMaxSectionPixels))) {
    *error = FormatText("rows %s mm apart across the %s mm stack would be %.0f, more than a %s holds (%lld)",
                        FormatNumber(pitch).c_str(), FormatNumber(extent).c_str(), rows, FormatTitle(format),
                        std::min(side, kMaxSectionPixels));
    return false;
  }
  // Beyond the slice's diagonal a slab only gathers samples off the stack,
  // at a cost that grows with its thickness.
  const double diagonal = std::hypot(view.width * view.spacingX, view.height * view.spacingY);
  if (so.slabThickness > diagonal) {
    *error = FormatText("--slab %s mm is thicker than the slice is across (%s mm on its diagonal)",
                        FormatNumber(so.slabThickness).c_str(), FormatNumber(diagonal).c_str());
    return false;
  }
  const long long nRows = static_cast<long long>(rows);
  // How many columns the pixel budget leaves once the rows are known; with 301 rows that is
  // kMaxSectionPixels / 301. For cross-sections the same budget is shared out among the cuts
  // below.
  const long long byPixels = std::max(1LL, kMaxSectionPixels / nRows);
  std::vector<rf::Column> columns;
  if (!options.reformat.crossSections) {
    const long long max = std::min(side, byPixels);
    // Only the column positions are worked out here, no pixel is sampled. The limit goes in with
    // the call, so too long a path comes back as OutputTooLarge, which gets a message of its own
    // with the figures the user can act on.
    const rf::Status status = rf::SamplePath(path, view.spacingX, view.spacingY, std::nullopt, &columns, max);
    if (status.code == rf::StatusCode::OutputTooLarge) {
      *error =
          FormatText("the section would be more than %lld columns wide (%lld rows); a %s holds at most %lld",
                     max, nRows, FormatTitle(format), side);
      return false;
    }
    if (!status.ok()) {
      *error = status.message;
      return false;
    }
    return true;
  }
  // Counted like the rows, with both edges included: a cut 40 mm wide at a step of 0.5 mm has 81
  // columns.
  const double cutColumns = std::floor(options.reformat.cutWidth / step) + 1.0;
  if (!(cutColumns <= static_cast<double>(std::min(side, byPixels)))) {
    *error = FormatText("a cut %s mm wide would be %.0f columns; a %s holds at most %lld",
                        FormatNumber(options.reformat.cutWidth).c_str(), cutColumns, FormatTitle(format),
                        std::min(side, byPixels));
    return false;
  }
  // The format's side limit does not apply to the number of cuts, as each cut is a layer of its
  // own; only the total of pixels bounds it. The division is by at least 1, since cutColumns has
  // passed the check above.
  const long long maxCuts = std::max(1LL, byPixels / static_cast<long long>(cutColumns));
  // Sampling at cutStep gives one column per cut, so the limit on columns is here a limit on cuts.
  const rf::Status status =
      rf::SamplePath(path, view.spacingX, view.spacingY, options.reformat.cutStep, &columns, maxCuts);
  if (status.code == rf::StatusCode::OutputTooLarge) {
    *error = FormatText("cuts every %s mm would be more than %lld cuts of %.0fx%lld, over %lld pixels in all",
                        FormatNumber(options.reformat.cutStep).c_str(), maxCuts, cutColumns, nRows,
                        kMaxSectionPixels);
    return false;
  }
  if (!status.ok()) {
    *error = status.message;
    return false;
  }
  return true;
}

// Rounded pixel positions of the columns for the overview: of a panoramic,
// the curve as sampled.
std::vector<int> OverviewPoints(const std::vector<rf::Column>& columns, int first, int nCount) {
  // Gives x, y pairs as DrawPathOverview takes them. The range from first on must lie within
  // columns. Halves round away from zero, so 2.5 becomes 3.
  std::vector<int> vecPoints;
  for (int i = first; i < first + nCount; ++i) {
    vecPoints.push_back(static_cast<int>(std::lround(columns[static_cast<std::size_t>(i)].x)));
    vecPoints.push_back(static_cast<int>(std::lround(columns[static_cast<std::size_t>(i)].y)));
  }
  return vecPoints;
}

// What the reformat API made of the path: one image, or a layer per cut.
struct Reformatted {
  rf::Image image;
  std::vector<rf::Column> columns;
  std::vector<double> vecRows;
};

// Runs the one API call that fits the options and brings both result types into the same shape, so
// that ComputeReformat can treat a single section as a stack of one layer. The parts are moved out
// before the status is looked at, so *pResult means nothing when this returns false.
bool Reformat(const ser::SeriesStack& stack, const rf::Path& path, const rf::SectionOptions& so,
              const ReformatOptions& r, Reformatted* pResult, std::string* error) {
  rf::Status status;
  if (r.crossSections) {
    rf::CrossSectionOptions co;
    co.section = so;
    co.interval = r.cutStep;
    co.width = r.cutWidth;
    // hardware_concurrency may return 0 when the number is unknown; the clamp makes that one
    // thread and stops at eight.
    co.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    rf::CrossSectionResult result;
    status = rf::CrossSections(stack.View(), path, co, &result);
    pResult->image = std::move(result.image);
    pResult->columns = std::move(result.columns);
    pResult->vecRows = std::move(result.rowPositions);
  } else {
    rf::SectionResult result;
    status = rf::Section(stack.View(), path, so, &result);
    pResult->image = std::move(result.image);
    pResult->columns = std::move(result.columns);
    pResult->vecRows = std::move(result.rowPositions);
  }
  if (!status.ok()) {
    *error = std::string("the reformat: ") + status.message;
    return false;
  }
  return true;
}

// The middle slice with the path as sampled (of cross-sections, the path
// through the cuts' centres is the curve drawn).
Overview ReformatOverview(const ser::Series& series, const ser::Window& window, const rf::Path& path,
                          bool crossSections, const std::vector<rf::Column>& columns) {
  const ser::SeriesLayout& layout = series.layout;
  // With an even number of slices this is the later of the two in the middle: index 2 of 4.
  const ser::Slice& middle = series.slices[series.slices.size() / 2];
  std::vector<std::uint8_t> vecMiddle(middle.pixels.size());
  ser::WindowSlice(middle, layout.isSigned, window, layout.inverted, vecMiddle.data());
  std::vector<rf::Column> pathColumns;
  if (crossSections) {
    // For cross-sections, columns holds the columns of every cut one after another, and joining
    // those would draw the cuts and the jumps between them. The path is sampled afresh instead.
    rf::SamplePath(path, layout.columnSpacing, layout.rowSpacing, std::nullopt, &pathColumns);
  }
  const std::vector<rf::Column>& drawn = crossSections ? pathColumns : columns;
  Overview overview;
  overview.rgb = DrawPathOverview(vecMiddle.data(), layout.width, layout.height,
                                  OverviewPoints(drawn, 0, static_cast<int>(drawn.size())));
  overview.nWidth = layout.width;
  overview.nHeight = layout.height;
  overview.columnMm = layout.columnSpacing;
  overview.rowMm = layout.rowSpacing;
  return overview;
}

// The derived series' description and the run's line of the result.
void Describe(const Options& options, const rf::Image& image, const std::vector<rf::Column>& columns,
              double step, double pitch, Layers* pLayers) {
  const ReformatOptions& r = options.reformat;
  const int layers = image.depth;
  const char* pszKind = r.crossSections                        ? "cross-sections"
                        : !IsFlat(columns.data(), image.width) ? "panoramic"
                                                               : "section";
  // The text is compared by content, since two equal literals need not share an address.
  ser::DerivedSeriesInfo& info = pLayers->info;
  info.description = r.crossSections                       ? "Cross-sections"
                     : std::string(pszKind) == "panoramic" ? "Panoramic"
                                                           : "Section";
  const char* pszSampling = r.sampling == Sampling::Nearest ? "nearest" : "linear";
  if (r.slab > 0.0) {
    info.description += FormatText(" %s mm %s", FormatNumber(r.slab).c_str(),
                                   r.slabMode == SlabMode::Min    ? "MinIP"
                                   : r.slabMode == SlabMode::Mean ? "mean"
                                                                  : "MIP");
    // The same choice has three spellings: this one for the slab mode field, another in the
    // description above, and the option's own words in the run's line below.
    info.slabMode = r.slabMode == SlabMode::Min ? "MINIP" : r.slabMode == SlabMode::Mean ? "MEAN" : "MIP";
    info.sliceThickness = r.slab;
    info.derivation =
        FormatText("%s mm slab, %s of the samples across it; %s sampling, columns %s mm, rows %s mm apart",
                   FormatNumber(r.slab).c_str(),
                   r.slabMode == SlabMode::Min    ? "the minimum"
                   : r.slabMode == SlabMode::Mean ? "the mean"
                                                  : "the maximum",
                   pszSampling, FormatNumber(step).c_str(), FormatNumber(pitch).c_str());
  } else {
    // A thin section samples the stack once across: as thick as a step.
    info.sliceThickness = step;
    info.derivation = FormatText("%s sampling, columns %s mm, rows %s mm apart", pszSampling,
                                 FormatNumber(step).c_str(), FormatNumber(pitch).c_str());
  }
  if (r.crossSections) {
    info.derivation += FormatText("; cuts every %s mm along the path, %s mm wide",
                                  FormatNumber(r.cutStep).c_str(), FormatNumber(r.cutWidth).c_str());
  }
  pLayers->modeName =
      FormatText("mode reformat (%s)", r.sampling == Sampling::Nearest ? "nearest" : "linear");
  // The run's line is put together in parts: a flat 512x301 result with a 5 mm slab starts
  // "section 512x301, slab 5 mm max", and the column and row distances follow.
  std::string& what = pLayers->what;
  what = r.crossSections ? FormatText("%d cross-sections of %dx%d every %s mm", layers, image.width,
                                      image.height, FormatNumber(r.cutStep).c_str())
                         : FormatText("%s %dx%d", pszKind, image.width, image.height);
  if (r.slab > 0.0) {
    what += FormatText(", slab %s mm %s", FormatNumber(r.slab).c_str(),
                       r.slabMode == SlabMode::Min    ? "min"
                       : r.slabMode == SlabMode::Mean ? "mean"
                                                      : "max");
  }
  what += FormatText(", columns %s mm, rows %s mm apart", FormatNumber(step).c_str(),
                     FormatNumber(pitch).c_str());
}

}  // namespace

// Settles the format of the main output first, then makes sure that the overview, if asked for, is
// a PNG. Cross-sections as PNG or DICOM are many files, which one output stream cannot keep apart.
bool ResolveRunFormat(const Options& options, OutputFormat* format, std::string* error) {
  if (!ResolveOutputFormat(options.output, options.reformat.format, options.reformat.crossSections, format,
                           error)) {
    return false;
  }
  if (options.reformat.crossSections && (*format == OutputFormat::Png || *format == OutputFormat::Dicom) &&
      ser::IsStandardOutput(options.output)) {
    *error =
        "cross-sections as PNG or DICOM files go into a folder, not to standard output (a NIfTI file can: "
        "--format nii)";
    return false;
  }
  // Starts as Png so that, where ResolveOutputFormat fails without setting it, that call's own
  // reason is kept; the message below replaces it only for a format that is not PNG.
  OutputFormat overview = OutputFormat::Png;
  if (!options.overview.empty() &&
      (!ResolveOutputFormat(options.overview, OutputFormat::ByName, false, &overview, error) ||
       overview != OutputFormat::Png)) {
    if (overview != OutputFormat::Png) {
      *error = FormatText("the overview \"%s\" is a PNG picture; name it .png", options.overview.c_str());
    }
    return false;
  }
  return true;
}

// Each return of false comes before the first write to *pLayers, so a failed run leaves it as it
// was. Layers are appended, so *pLayers should arrive empty.
bool ComputeReformat(const ser::Series& series, const Options& options, OutputFormat format,
                     const ser::Window& window, Layers* pLayers, std::string* error) {
  const ser::SeriesLayout& layout = series.layout;
  const ReformatOptions& r = options.reformat;
  const ser::SeriesStack stack(series);
  std::vector<rf::Point2> vecPoints;
  if (!PathInPixels(options, layout, &vecPoints, error)) {
    return false;
  }
  // The path is built on the storage of vecPoints, so keep that vector alive and unchanged for as
  // long as path is in use.
  const rf::Path path{vecPoints.data(), static_cast<int>(vecPoints.size()),
                      r.smooth ? rf::PathShape::Smooth : rf::PathShape::Straight};
  const rf::SectionOptions so = SectionOptionsOf(options, stack);
  if (!CheckResultSize(options, stack, path, so, format, error)) {
    return false;
  }
  // The same step and pitch as in CheckResultSize; here they become the spacing recorded with the
  // layers and quoted in the description.
  const double step = std::min(layout.columnSpacing, layout.rowSpacing);
  const double pitch = options.hasPitch ? options.pitch : step;

  Reformatted result;
  if (!Reformat(stack, path, so, r, &result, error)) {
    return false;
  }
  rf::Image& image = result.image;
  const std::vector<rf::Column>& columns = result.columns;
  const std::vector<double>& vecRows = result.vecRows;
  const int layers = image.depth;
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // Has to run before the image's bytes are released below. A 16-bit PNG skips it, as its samples
  // are the stored values.
  if (format == OutputFormat::Png && !options.raw16) {
    for (int k = 0; k < layers; ++k) {
      // Windowed from the result itself, which may hold more than its
      // stored values do (rescaled values of their own).
      pLayers->vecGrey.emplace_back(pixels);
      ser::WindowLayer(image, k, layout.slope, layout.intercept, window, layout.inverted,
                       pLayers->vecGrey.back().data());
    }
  }
  const Stored stored = StoredValuesOf(image, layout, options, &pLayers->warnings);
  // The stored values hold the result now: a stack of cuts is not kept
  // thrice.
  rf::ImageBytes().swap(image.bytes);
  for (int k = 0; k < layers; ++k) {
    // The columns of all layers lie in one array, so cut 2 of 81 columns starts at column 162. The
    // row positions are shared by all layers.
    pLayers->images.push_back(LayerImage(stored, k, image.width, image.height,
                                         columns.data() + static_cast<std::size_t>(k) * image.width, vecRows,
                                         step, pitch, stack));
  }
  pLayers->scale = stored.scale;
  // LayerImage marks a layer curved both for a bent path and for a missing patient frame; the test
  // below warns only of the latter, and once for the whole run. A PNG is left out because it
  // carries no plane.
  const bool curved = std::any_of(pLayers->images.begin(), pLayers->images.end(),
                                  [](const ser::SectionImage& layer) { return layer.curved; });
  if (format != OutputFormat::Png && curved && !stack.HasPatientFrame()) {
    pLayers->warnings.push_back("the slices name no patient position: the output carries no plane");
  }
  // NIfTI takes the cuts as layers of a single file, so only PNG and DICOM cuts need a folder.
  pLayers->toFolder = r.crossSections && format != OutputFormat::Nifti && format != OutputFormat::NiftiGz;

  if (!options.overview.empty()) {
    pLayers->overview = ReformatOverview(series, window, path, r.crossSections, columns);
  }
  // Comes last because it needs the final dimensions and columns; image still has its width,
  // height and depth although its bytes are gone.
  Describe(options, image, columns, step, pitch, pLayers);
  return true;
}

}  // namespace mprtool
