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
#include "SpaceLayers.h"

namespace mprtool {
namespace {

namespace rf = mpr::reformat;
namespace ser = mpr::series;
using ser::FormatNumber;
using ser::FormatText;

// The path in slice pixels, every point checked to lie on the slice.
bool PathInPixels(const tagOptions& options, const ser::SeriesLayout& layout,
                  std::vector<rf::Point2>* pPoints, std::string* pError) {
  const tagReformatOptions& r = options.reformat;
  std::vector<double> vecPath = r.vecPath;
  const bool bMm = r.bHasPath && r.nUnits == UNITS_MM;
  if (!r.bHasPath) {
    vecPath = {0.0, 0.0, layout.width - 1.0, layout.height - 1.0};
  }
  std::vector<rf::Point2> vecPoints;
  for (std::size_t i = 0; i + 1 < vecPath.size(); i += 2) {
    rf::Point2 point{vecPath[i], vecPath[i + 1]};
    if (bMm) {
      point.x /= layout.column_spacing;
      point.y /= layout.row_spacing;
    }
    // A millimetre figure at the last pixel's centre may miss it by a rounding.
    const double dSlack = bMm ? 1e-9 * std::max(layout.width, layout.height) : 0.0;
    if (!(point.x >= -dSlack && point.x <= layout.width - 1 + dSlack && point.y >= -dSlack &&
          point.y <= layout.height - 1 + dSlack)) {
      *pError = FormatText(
          "point %zu of the path (%s,%s %s) lies outside the %dx%d slice (0 to %s,%s %s)", i / 2 + 1,
          FormatNumber(vecPath[i]).c_str(), FormatNumber(vecPath[i + 1]).c_str(), bMm ? "mm" : "px",
          layout.width, layout.height,
          FormatNumber(bMm ? (layout.width - 1) * layout.column_spacing : layout.width - 1).c_str(),
          FormatNumber(bMm ? (layout.height - 1) * layout.row_spacing : layout.height - 1).c_str(),
          bMm ? "mm" : "px");
      return false;
    }
    point.x = std::clamp(point.x, 0.0, layout.width - 1.0);
    point.y = std::clamp(point.y, 0.0, layout.height - 1.0);
    vecPoints.push_back(point);
  }
  *pPoints = std::move(vecPoints);
  return true;
}

rf::SectionOptions SectionOptionsOf(const tagOptions& options, const ser::SeriesStack& stack) {
  const tagReformatOptions& r = options.reformat;
  rf::SectionOptions so;
  so.sampling = r.nSampling == SAMPLING_NEAREST ? rf::Sampling::Nearest : rf::Sampling::Linear;
  so.fill = stack.Fill();
  if (options.bHasPitch) so.rowPitch = options.dPitch;
  const bool bLastFirst =
      options.nRows == ROWS_LAST || (options.nRows == ROWS_HEAD_UP && stack.HeadUpIsLast());
  so.rowOrder = bLastFirst ? rf::RowOrder::LastSliceFirst : rf::RowOrder::FirstSliceFirst;
  so.slabThickness = r.dSlab;
  so.slabMode = r.nSlabMode == SLAB_MIN    ? rf::SlabMode::Min
                : r.nSlabMode == SLAB_MEAN ? rf::SlabMode::Mean
                                           : rf::SlabMode::Max;
  so.maxOutputPixels = kMaxSectionPixels;
  return so;
}

// Refuses, before anything is computed, a result the format cannot hold or
// larger than kMaxSectionPixels: the rows from the stack's extent, the
// columns (or cuts) by sampling the path alone.
bool CheckResultSize(const tagOptions& options, const ser::SeriesStack& stack, const rf::Path& path,
                     const rf::SectionOptions& so, EOutputFormat nFormat, std::string* pError) {
  const rf::StackView& view = stack.View();
  const double dStep = std::min(view.spacingX, view.spacingY);
  const double dPitch = so.rowPitch ? *so.rowPitch : dStep;
  const double dExtent = stack.Positions().back() - stack.Positions().front();
  const double dRows = std::floor(dExtent / dPitch) + 1.0;
  const long long nSide = MaxSide(nFormat);
  if (!(dRows <= static_cast<double>(nSide)) || !(dRows <= static_cast<double>(kMaxSectionPixels))) {
    *pError = FormatText("rows %s mm apart across the %s mm stack would be %.0f, more than a %s holds (%lld)",
                         FormatNumber(dPitch).c_str(), FormatNumber(dExtent).c_str(), dRows,
                         FormatTitle(nFormat), std::min(nSide, kMaxSectionPixels));
    return false;
  }
  // Beyond the slice's diagonal a slab only gathers samples off the stack,
  // at a cost that grows with its thickness.
  const double dDiagonal = std::hypot(view.width * view.spacingX, view.height * view.spacingY);
  if (so.slabThickness > dDiagonal) {
    *pError = FormatText("--slab %s mm is thicker than the slice is across (%s mm on its diagonal)",
                         FormatNumber(so.slabThickness).c_str(), FormatNumber(dDiagonal).c_str());
    return false;
  }
  const long long nRows = static_cast<long long>(dRows);
  const long long nByPixels = std::max(1LL, kMaxSectionPixels / nRows);
  std::vector<rf::Column> vecColumns;
  if (!options.reformat.bCrossSections) {
    const long long nMax = std::min(nSide, nByPixels);
    const rf::Status status =
        rf::SamplePath(path, view.spacingX, view.spacingY, std::nullopt, &vecColumns, nMax);
    if (status.code == rf::StatusCode::OutputTooLarge) {
      *pError =
          FormatText("the section would be more than %lld columns wide (%lld rows); a %s holds at most %lld",
                     nMax, nRows, FormatTitle(nFormat), nSide);
      return false;
    }
    if (!status.ok()) {
      *pError = status.message;
      return false;
    }
    return true;
  }
  const double dCutColumns = std::floor(options.reformat.dCutWidth / dStep) + 1.0;
  if (!(dCutColumns <= static_cast<double>(std::min(nSide, nByPixels)))) {
    *pError = FormatText("a cut %s mm wide would be %.0f columns; a %s holds at most %lld",
                         FormatNumber(options.reformat.dCutWidth).c_str(), dCutColumns, FormatTitle(nFormat),
                         std::min(nSide, nByPixels));
    return false;
  }
  const long long nMaxCuts = std::max(1LL, nByPixels / static_cast<long long>(dCutColumns));
  const rf::Status status =
      rf::SamplePath(path, view.spacingX, view.spacingY, options.reformat.dCutStep, &vecColumns, nMaxCuts);
  if (status.code == rf::StatusCode::OutputTooLarge) {
    *pError = FormatText(
        "cuts every %s mm would be more than %lld cuts of %.0fx%lld, over %lld pixels in all",
        FormatNumber(options.reformat.dCutStep).c_str(), nMaxCuts, dCutColumns, nRows, kMaxSectionPixels);
    return false;
  }
  if (!status.ok()) {
    *pError = status.message;
    return false;
  }
  return true;
}

// Rounded pixel positions of the columns for the overview: of a panoramic,
// the curve as sampled.
std::vector<int> OverviewPoints(const std::vector<rf::Column>& vecColumns, int nFirst, int nCount) {
  std::vector<int> vecPoints;
  for (int i = nFirst; i < nFirst + nCount; ++i) {
    vecPoints.push_back(static_cast<int>(std::lround(vecColumns[static_cast<std::size_t>(i)].x)));
    vecPoints.push_back(static_cast<int>(std::lround(vecColumns[static_cast<std::size_t>(i)].y)));
  }
  return vecPoints;
}

// What the reformat API made of the path: one image, or a layer per cut.
struct tagReformatted {
  rf::Image image;
  std::vector<rf::Column> vecColumns;
  std::vector<double> vecRows;
};

bool Reformat(const ser::SeriesStack& stack, const rf::Path& path, const rf::SectionOptions& so,
              const tagReformatOptions& r, tagReformatted* pResult, std::string* pError) {
  rf::Status status;
  if (r.bCrossSections) {
    rf::CrossSectionOptions co;
    co.section = so;
    co.interval = r.dCutStep;
    co.width = r.dCutWidth;
    co.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    rf::CrossSectionResult result;
    status = rf::CrossSections(stack.View(), path, co, &result);
    pResult->image = std::move(result.image);
    pResult->vecColumns = std::move(result.columns);
    pResult->vecRows = std::move(result.rowPositions);
  } else {
    rf::SectionResult result;
    status = rf::Section(stack.View(), path, so, &result);
    pResult->image = std::move(result.image);
    pResult->vecColumns = std::move(result.columns);
    pResult->vecRows = std::move(result.rowPositions);
  }
  if (!status.ok()) {
    *pError = std::string("the reformat: ") + status.message;
    return false;
  }
  return true;
}

// The middle slice with the path as sampled (of cross-sections, the path
// through the cuts' centres is the curve drawn).
tagOverview ReformatOverview(const ser::Series& series, const ser::Window& window, const rf::Path& path,
                             bool bCrossSections, const std::vector<rf::Column>& vecColumns) {
  const ser::SeriesLayout& layout = series.layout;
  const ser::Slice& middle = series.slices[series.slices.size() / 2];
  std::vector<std::uint8_t> vecMiddle(middle.pixels.size());
  ser::WindowSlice(middle, layout.is_signed, window, layout.inverted, vecMiddle.data());
  std::vector<rf::Column> vecPathColumns;
  if (bCrossSections) {
    rf::SamplePath(path, layout.column_spacing, layout.row_spacing, std::nullopt, &vecPathColumns);
  }
  const std::vector<rf::Column>& vecDrawn = bCrossSections ? vecPathColumns : vecColumns;
  tagOverview overview;
  overview.vecRgb = DrawPathOverview(vecMiddle.data(), layout.width, layout.height,
                                     OverviewPoints(vecDrawn, 0, static_cast<int>(vecDrawn.size())));
  overview.nWidth = layout.width;
  overview.nHeight = layout.height;
  overview.dColumnMm = layout.column_spacing;
  overview.dRowMm = layout.row_spacing;
  return overview;
}

// The derived series' description and the run's line of the result.
void Describe(const tagOptions& options, const rf::Image& image, const std::vector<rf::Column>& vecColumns,
              double dStep, double dPitch, tagLayers* pLayers) {
  const tagReformatOptions& r = options.reformat;
  const int nLayers = image.depth;
  const char* pszKind = r.bCrossSections                          ? "cross-sections"
                        : !IsFlat(vecColumns.data(), image.width) ? "panoramic"
                                                                  : "section";
  ser::DerivedSeriesInfo& info = pLayers->info;
  info.description = r.bCrossSections                      ? "Cross-sections"
                     : std::string(pszKind) == "panoramic" ? "Panoramic"
                                                           : "Section";
  const char* pszSampling = r.nSampling == SAMPLING_NEAREST ? "nearest" : "linear";
  if (r.dSlab > 0.0) {
    info.description += FormatText(" %s mm %s", FormatNumber(r.dSlab).c_str(),
                                   r.nSlabMode == SLAB_MIN    ? "MinIP"
                                   : r.nSlabMode == SLAB_MEAN ? "mean"
                                                              : "MIP");
    info.slab_mode = r.nSlabMode == SLAB_MIN ? "MINIP" : r.nSlabMode == SLAB_MEAN ? "MEAN" : "MIP";
    info.slice_thickness = r.dSlab;
    info.derivation =
        FormatText("%s mm slab, %s of the samples across it; %s sampling, columns %s mm, rows %s mm apart",
                   FormatNumber(r.dSlab).c_str(),
                   r.nSlabMode == SLAB_MIN    ? "the minimum"
                   : r.nSlabMode == SLAB_MEAN ? "the mean"
                                              : "the maximum",
                   pszSampling, FormatNumber(dStep).c_str(), FormatNumber(dPitch).c_str());
  } else {
    // A thin section samples the stack once across: as thick as a step.
    info.slice_thickness = dStep;
    info.derivation = FormatText("%s sampling, columns %s mm, rows %s mm apart", pszSampling,
                                 FormatNumber(dStep).c_str(), FormatNumber(dPitch).c_str());
  }
  if (r.bCrossSections) {
    info.derivation += FormatText("; cuts every %s mm along the path, %s mm wide",
                                  FormatNumber(r.dCutStep).c_str(), FormatNumber(r.dCutWidth).c_str());
  }
  pLayers->strMode = FormatText("mode reformat (%s)", r.nSampling == SAMPLING_NEAREST ? "nearest" : "linear");
  std::string& strWhat = pLayers->strWhat;
  strWhat = r.bCrossSections ? FormatText("%d cross-sections of %dx%d every %s mm", nLayers, image.width,
                                          image.height, FormatNumber(r.dCutStep).c_str())
                             : FormatText("%s %dx%d", pszKind, image.width, image.height);
  if (r.dSlab > 0.0) {
    strWhat += FormatText(", slab %s mm %s", FormatNumber(r.dSlab).c_str(),
                          r.nSlabMode == SLAB_MIN    ? "min"
                          : r.nSlabMode == SLAB_MEAN ? "mean"
                                                     : "max");
  }
  strWhat += FormatText(", columns %s mm, rows %s mm apart", FormatNumber(dStep).c_str(),
                        FormatNumber(dPitch).c_str());
}

}  // namespace

long long MaxSide(EOutputFormat nFormat) {
  switch (nFormat) {
    case FORMAT_PNG:
      return std::min(ser::kPngMaxColumns, ser::kPngMaxRows);
    case FORMAT_DICOM:
      return kDicomMaxSide;
    default:
      return kMaxSectionPixels;
  }
}

const char* FormatTitle(EOutputFormat nFormat) {
  return nFormat == FORMAT_PNG ? "PNG" : nFormat == FORMAT_DICOM ? "DICOM image" : "NIfTI file";
}

bool ResolveRunFormat(const tagOptions& options, EOutputFormat* pFormat, std::string* pError) {
  if (!ResolveOutputFormat(options.strOutput, options.reformat.nFormat, options.reformat.bCrossSections,
                           pFormat, pError)) {
    return false;
  }
  if (options.reformat.bCrossSections && (*pFormat == FORMAT_PNG || *pFormat == FORMAT_DICOM) &&
      ser::IsStandardOutput(options.strOutput)) {
    *pError =
        "cross-sections as PNG or DICOM files go into a folder, not to standard output (a NIfTI file can: "
        "--format nii)";
    return false;
  }
  EOutputFormat nOverview = FORMAT_PNG;
  if (!options.strOverview.empty() &&
      (!ResolveOutputFormat(options.strOverview, FORMAT_BY_NAME, false, &nOverview, pError) ||
       nOverview != FORMAT_PNG)) {
    if (nOverview != FORMAT_PNG) {
      *pError = FormatText("the overview \"%s\" is a PNG picture; name it .png", options.strOverview.c_str());
    }
    return false;
  }
  return true;
}

bool ComputeReformat(const ser::Series& series, const tagOptions& options, EOutputFormat nFormat,
                     const ser::Window& window, tagLayers* pLayers, std::string* pError) {
  if (options.reformat.space.Any()) {
    return ComputeSpaceLayers(series, options, nFormat, window, pLayers, pError);
  }
  const ser::SeriesLayout& layout = series.layout;
  const tagReformatOptions& r = options.reformat;
  const ser::SeriesStack stack(series);
  std::vector<rf::Point2> vecPoints;
  if (!PathInPixels(options, layout, &vecPoints, pError)) {
    return false;
  }
  const rf::Path path{vecPoints.data(), static_cast<int>(vecPoints.size()),
                      r.bSmooth ? rf::PathShape::Smooth : rf::PathShape::Straight};
  const rf::SectionOptions so = SectionOptionsOf(options, stack);
  if (!CheckResultSize(options, stack, path, so, nFormat, pError)) {
    return false;
  }
  const double dStep = std::min(layout.column_spacing, layout.row_spacing);
  const double dPitch = options.bHasPitch ? options.dPitch : dStep;

  tagReformatted result;
  if (!Reformat(stack, path, so, r, &result, pError)) {
    return false;
  }
  rf::Image& image = result.image;
  const std::vector<rf::Column>& vecColumns = result.vecColumns;
  const std::vector<double>& vecRows = result.vecRows;
  const int nLayers = image.depth;
  const std::size_t nPixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (nFormat == FORMAT_PNG && !options.bRaw16) {
    for (int k = 0; k < nLayers; ++k) {
      // Windowed from the result itself, which may hold more than its
      // stored values do (rescaled values of their own).
      pLayers->vecGrey.emplace_back(nPixels);
      ser::WindowLayer(image, k, layout.slope, layout.intercept, window, layout.inverted,
                       pLayers->vecGrey.back().data());
    }
  }
  const tagStored stored = StoredValuesOf(image, layout, options, &pLayers->vecWarnings);
  // The stored values hold the result now: a stack of cuts is not kept
  // thrice.
  rf::ImageBytes().swap(image.bytes);
  for (int k = 0; k < nLayers; ++k) {
    pLayers->vecImages.push_back(LayerImage(stored, k, image.width, image.height,
                                            vecColumns.data() + static_cast<std::size_t>(k) * image.width,
                                            vecRows, dStep, dPitch, stack));
  }
  pLayers->scale = stored.scale;
  const bool bCurved = std::any_of(pLayers->vecImages.begin(), pLayers->vecImages.end(),
                                   [](const ser::SectionImage& layer) { return layer.curved; });
  if (nFormat != FORMAT_PNG && bCurved && !stack.HasPatientFrame()) {
    pLayers->vecWarnings.push_back("the slices name no patient position: the output carries no plane");
  }
  pLayers->bFolder = r.bCrossSections && nFormat != FORMAT_NIFTI && nFormat != FORMAT_NIFTI_GZ;

  if (!options.strOverview.empty()) {
    pLayers->overview = ReformatOverview(series, window, path, r.bCrossSections, vecColumns);
  }
  Describe(options, image, vecColumns, dStep, dPitch, pLayers);
  return true;
}

}  // namespace mprtool
