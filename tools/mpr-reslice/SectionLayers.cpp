#include "SectionLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <mpr/series/Assembly.h>
#include <mpr/series/PngWriting.h>
#include <mpr/series/SeriesStack.h>
#include <mpr/series/Text.h>

#include "GreyStack.h"
#include "Overview.h"
#include "Section.h"

namespace mprtool {
namespace {

using mpr::series::FormatText;
using mpr::series::WindowSlice;

// Whether the section's rows, which libmpr makes from the first slice down,
// are to be turned round so that the top row shows the last slice.
bool TopRowIsLastSlice(const Series& series, RowOrder nRows) {
  if (nRows != RowOrder::HeadUp) {
    return nRows == RowOrder::Last;
  }
  // The stack runs along the normal (the rule is the reformat mode's).
  const double* r = series.slices.front().header.orientation;
  const double normal[3] = {r[1] * r[5] - r[2] * r[4], r[2] * r[3] - r[0] * r[5], r[0] * r[4] - r[1] * r[3]};
  return mpr::series::HeadUpIsLastSlice(normal);
}

template <class T>
void FlipRowsOf(std::vector<T>* pixels, std::size_t nWidth, std::size_t nHeight) {
  T* pData = pixels->data();
  for (std::size_t y = 0; y < nHeight / 2; ++y) {
    T* top = pData + y * nWidth;
    std::swap_ranges(top, top + nWidth, pData + (nHeight - 1 - y) * nWidth);
  }
}

void FlipRows(Section* pSection) {
  const auto nWidth = static_cast<std::size_t>(pSection->nWidth);
  const auto nHeight = static_cast<std::size_t>(pSection->nHeight);
  FlipRowsOf(&pSection->vecGrey, nWidth, nHeight);
  if (!pSection->raw.empty()) {
    FlipRowsOf(&pSection->raw, nWidth, nHeight);
  }
}

// Where the section lies: row 0 at the first slice (the last when
// flipped), rows rowMm apart along the stack's normal, the columns along
// the line from its start, columnMm apart. Without a patient frame the
// layer is left without a plane.
void PlaceLayer(const Series& series, const SectionRequest& request, const Section& section, bool flipped,
                mpr::series::SectionImage* pImage) {
  const SeriesLayout& layout = series.layout;
  mpr::series::ImagePlane& plane = pImage->plane;
  plane.columnSpacing = section.columnMm;
  plane.rowSpacing = section.rowMm;
  double normal[3];
  bool frame = false;
  const std::vector<double> positions = mpr::series::SlicePositions(series, normal, &frame);
  pImage->curved = !frame;
  if (!frame) {
    return;
  }
  // In the middle slice's frame, as the reformat places its results.
  const std::size_t middle = series.slices.size() / 2;
  const mpr::series::SliceHeader& header = series.slices[middle].header;
  const double* o = header.orientation;
  const auto Patient = [&](double x, double y, double z, double* point) {
    for (int i = 0; i < 3; ++i) {
      point[i] = header.position[i] + x * layout.columnSpacing * o[i] + y * layout.rowSpacing * o[3 + i] +
                 (z - positions[middle]) * normal[i];
    }
  };
  const double dx = static_cast<double>(request.x1) - request.x0;
  const double dy = static_cast<double>(request.y1) - request.y0;
  double along[3];
  for (int i = 0; i < 3; ++i) {
    along[i] = dx * layout.columnSpacing * o[i] + dy * layout.rowSpacing * o[3 + i];
  }
  const double length = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
  const double first = positions.front();
  const double last = first + (section.nHeight - 1) * section.rowMm;
  Patient(request.x0, request.y0, flipped ? last : first, plane.origin);
  for (int i = 0; i < 3; ++i) {
    // A line of one point has no direction of its own: the slice's rows give one.
    plane.rowDirection[i] = length > 0.0 ? along[i] / length : o[i];
    plane.columnDirection[i] = flipped ? -normal[i] : normal[i];
  }
}

// The line (the whole slice's diagonal unless --line gives one), window
// and pitch of the options, with the largest section format holds.
SectionRequest RequestOf(const Options& options, const SeriesLayout& layout, OutputFormat format,
                         const Window& window) {
  SectionRequest request;
  if (options.hasLine) {
    request.x0 = options.line[0];
    request.y0 = options.line[1];
    request.x1 = options.line[2];
    request.y1 = options.line[3];
  } else {
    request.x1 = layout.width - 1;
    request.y1 = layout.height - 1;
  }
  request.mode = options.mode;
  request.window = window;
  request.hasPitch = options.hasPitch;
  request.pitch = options.pitch;
  if (format == OutputFormat::Png) {
    request.maxColumns = mpr::series::kPngMaxColumns;
    request.maxRows = mpr::series::kPngMaxRows;
    request.pszFormat = "PNG";
  } else if (format == OutputFormat::Dicom) {
    // Rows and Columns are 16-bit.
    request.maxColumns = 65535;
    request.maxRows = 65535;
    request.pszFormat = "DICOM image";
  }
  return request;
}

}  // namespace

bool ComputeSectionLayers(Series* series, const Options& options, OutputFormat format, const Window& window,
                          Layers* pLayers, std::string* error) {
  const SeriesLayout layout = series->layout;
  const SectionRequest request = RequestOf(options, layout, format, window);
  if (!CheckLine(layout, request.x0, request.y0, request.x1, request.y1, error)) {
    return false;
  }
  const bool trilinear = options.mode == SectionMode::Trilinear;
  const bool flipped = TopRowIsLastSlice(*series, options.rowOrder);

  std::vector<std::vector<std::uint8_t>> greyStack;
  if (!trilinear) {
    // The 8-bit modes use nothing of the 16-bit slices once they are windowed.
    greyStack = WindowStackReleasing(series, window, true);
  }
  // Trilinear mode frees the 16-bit slices as it copies them, so the
  // overview's middle slice is windowed first.
  const std::size_t middle = series->slices.size() / 2;
  std::vector<std::uint8_t> vecMiddle;
  if (!options.overview.empty() && greyStack.empty()) {
    vecMiddle.resize(series->slices[middle].pixels.size());
    WindowSlice(series->slices[middle], layout.isSigned, window, layout.inverted, vecMiddle.data());
  }
  Section section;
  if (!ComputeSectionReleasing(series, trilinear ? nullptr : &greyStack, request, &section, error)) {
    return false;
  }
  if (!section.warning.empty()) {
    pLayers->warnings.push_back(section.warning);
  }
  if (flipped) {
    FlipRows(&section);
  }

  mpr::series::SectionImage image;
  image.columns = section.nWidth;
  image.rows = section.nHeight;
  if (trilinear) {
    image.bits = 16;
    image.isSigned = layout.isSigned;
    image.pixels = std::move(section.raw);
    pLayers->vecGrey.push_back(std::move(section.vecGrey));
  } else {
    image.bits = 8;
    image.grey = std::move(section.vecGrey);
  }
  PlaceLayer(*series, request, section, flipped, &image);
  if (image.curved && format != OutputFormat::Png) {
    pLayers->warnings.push_back("the slices name no patient position: the output carries no plane");
  }
  pLayers->images.push_back(std::move(image));
  mpr::series::ValueScale& scale = pLayers->scale;
  scale.slope = layout.slope;
  scale.intercept = layout.intercept;
  scale.inverted = layout.inverted;
  scale.hasWindow = true;
  scale.windowCenter = window.center;
  scale.windowWidth = window.width;
  pLayers->info.description = FormatText("Section, %s mode", ModeName(options.mode));
  // A section samples the stack once across: as thick as a column step.
  pLayers->info.sliceThickness = section.columnMm;
  pLayers->info.derivation = FormatText("%s mode, columns %s mm, rows %s mm apart", ModeName(options.mode),
                                        mpr::series::FormatNumber(section.columnMm).c_str(),
                                        mpr::series::FormatNumber(section.rowMm).c_str());

  if (!options.overview.empty()) {
    const std::uint8_t* pMiddle = greyStack.empty() ? vecMiddle.data() : greyStack[middle].data();
    Overview& overview = pLayers->overview;
    overview.rgb =
        DrawOverview(pMiddle, layout.width, layout.height, request.x0, request.y0, request.x1, request.y1);
    overview.nWidth = layout.width;
    overview.nHeight = layout.height;
    overview.columnMm = layout.columnSpacing;
    overview.rowMm = layout.rowSpacing;
  }
  pLayers->modeName = FormatText("line %d,%d-%d,%d; mode %s%s", request.x0, request.y0, request.x1,
                                 request.y1, ModeName(options.mode), options.raw16 ? " (raw 16-bit)" : "");
  pLayers->what = FormatText("%dx%d", section.nWidth, section.nHeight);
  return true;
}

}  // namespace mprtool
