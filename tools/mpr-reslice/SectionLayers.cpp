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
bool TopRowIsLastSlice(const Series& series, ERowOrder nRows) {
  if (nRows != ROWS_HEAD_UP) {
    return nRows == ROWS_LAST;
  }
  // The stack runs along the normal (the rule is the reformat mode's).
  const double* r = series.slices.front().header.orientation;
  const double adNormal[3] = {r[1] * r[5] - r[2] * r[4], r[2] * r[3] - r[0] * r[5],
                              r[0] * r[4] - r[1] * r[3]};
  return mpr::series::HeadUpIsLastSlice(adNormal);
}

template <class T>
void FlipRowsOf(std::vector<T>* pPixels, std::size_t nWidth, std::size_t nHeight) {
  T* pData = pPixels->data();
  for (std::size_t y = 0; y < nHeight / 2; ++y) {
    T* pTop = pData + y * nWidth;
    std::swap_ranges(pTop, pTop + nWidth, pData + (nHeight - 1 - y) * nWidth);
  }
}

void FlipRows(tagSection* pSection) {
  const auto nWidth = static_cast<std::size_t>(pSection->nWidth);
  const auto nHeight = static_cast<std::size_t>(pSection->nHeight);
  FlipRowsOf(&pSection->vecGrey, nWidth, nHeight);
  if (!pSection->vecRaw.empty()) {
    FlipRowsOf(&pSection->vecRaw, nWidth, nHeight);
  }
}

// Where the section lies: row 0 at the first slice (the last when
// bFlipped), rows dRowMm apart along the stack's normal, the columns along
// the line from its start, dColumnMm apart. Without a patient frame the
// layer is left without a plane.
void PlaceLayer(const Series& series, const tagSectionRequest& request, const tagSection& section,
                bool bFlipped, mpr::series::SectionImage* pImage) {
  const SeriesLayout& layout = series.layout;
  mpr::series::ImagePlane& plane = pImage->plane;
  plane.column_spacing = section.dColumnMm;
  plane.row_spacing = section.dRowMm;
  double adNormal[3];
  bool bFrame = false;
  const std::vector<double> vecPositions = mpr::series::SlicePositions(series, adNormal, &bFrame);
  pImage->curved = !bFrame;
  if (!bFrame) {
    return;
  }
  // In the middle slice's frame, as the reformat places its results.
  const std::size_t nMiddle = series.slices.size() / 2;
  const mpr::series::SliceHeader& header = series.slices[nMiddle].header;
  const double* o = header.orientation;
  const auto Patient = [&](double dX, double dY, double dZ, double* pPoint) {
    for (int i = 0; i < 3; ++i) {
      pPoint[i] = header.position[i] + dX * layout.column_spacing * o[i] +
                  dY * layout.row_spacing * o[3 + i] + (dZ - vecPositions[nMiddle]) * adNormal[i];
    }
  };
  const double dDx = static_cast<double>(request.nX1) - request.nX0;
  const double dDy = static_cast<double>(request.nY1) - request.nY0;
  double adAlong[3];
  for (int i = 0; i < 3; ++i) {
    adAlong[i] = dDx * layout.column_spacing * o[i] + dDy * layout.row_spacing * o[3 + i];
  }
  const double dLength =
      std::sqrt(adAlong[0] * adAlong[0] + adAlong[1] * adAlong[1] + adAlong[2] * adAlong[2]);
  const double dFirst = vecPositions.front();
  const double dLast = dFirst + (section.nHeight - 1) * section.dRowMm;
  Patient(request.nX0, request.nY0, bFlipped ? dLast : dFirst, plane.origin);
  for (int i = 0; i < 3; ++i) {
    // A line of one point has no direction of its own: the slice's rows give one.
    plane.row_direction[i] = dLength > 0.0 ? adAlong[i] / dLength : o[i];
    plane.column_direction[i] = bFlipped ? -adNormal[i] : adNormal[i];
  }
}

// The line (the whole slice's diagonal unless --line gives one), window
// and pitch of the options, with the largest section nFormat holds.
tagSectionRequest RequestOf(const tagOptions& options, const SeriesLayout& layout, EOutputFormat nFormat,
                            const Window& window) {
  tagSectionRequest request;
  if (options.bHasLine) {
    request.nX0 = options.anLine[0];
    request.nY0 = options.anLine[1];
    request.nX1 = options.anLine[2];
    request.nY1 = options.anLine[3];
  } else {
    request.nX1 = layout.width - 1;
    request.nY1 = layout.height - 1;
  }
  request.nMode = options.nMode;
  request.window = window;
  request.bHasPitch = options.bHasPitch;
  request.dPitch = options.dPitch;
  if (nFormat == FORMAT_PNG) {
    request.nMaxColumns = mpr::series::kPngMaxColumns;
    request.nMaxRows = mpr::series::kPngMaxRows;
    request.pszFormat = "PNG";
  } else if (nFormat == FORMAT_DICOM) {
    // Rows and Columns are 16-bit.
    request.nMaxColumns = 65535;
    request.nMaxRows = 65535;
    request.pszFormat = "DICOM image";
  }
  return request;
}

}  // namespace

bool ComputeSectionLayers(Series* pSeries, const tagOptions& options, EOutputFormat nFormat,
                          const Window& window, tagLayers* pLayers, std::string* pError) {
  const SeriesLayout layout = pSeries->layout;
  const tagSectionRequest request = RequestOf(options, layout, nFormat, window);
  if (!CheckLine(layout, request.nX0, request.nY0, request.nX1, request.nY1, pError)) {
    return false;
  }
  const bool bTrilinear = options.nMode == MODE_TRILINEAR;
  const bool bFlipped = TopRowIsLastSlice(*pSeries, options.nRows);

  std::vector<std::vector<std::uint8_t>> vecGreyStack;
  if (!bTrilinear) {
    // The 8-bit modes use nothing of the 16-bit slices once they are windowed.
    vecGreyStack = WindowStackReleasing(pSeries, window, true);
  }
  // Trilinear mode frees the 16-bit slices as it copies them, so the
  // overview's middle slice is windowed first.
  const std::size_t nMiddle = pSeries->slices.size() / 2;
  std::vector<std::uint8_t> vecMiddle;
  if (!options.strOverview.empty() && vecGreyStack.empty()) {
    vecMiddle.resize(pSeries->slices[nMiddle].pixels.size());
    WindowSlice(pSeries->slices[nMiddle], layout.is_signed, window, layout.inverted, vecMiddle.data());
  }
  tagSection section;
  if (!ComputeSectionReleasing(pSeries, bTrilinear ? nullptr : &vecGreyStack, request, &section, pError)) {
    return false;
  }
  if (!section.strWarning.empty()) {
    pLayers->vecWarnings.push_back(section.strWarning);
  }
  if (bFlipped) {
    FlipRows(&section);
  }

  mpr::series::SectionImage image;
  image.columns = section.nWidth;
  image.rows = section.nHeight;
  if (bTrilinear) {
    image.bits = 16;
    image.is_signed = layout.is_signed;
    image.pixels = std::move(section.vecRaw);
    pLayers->vecGrey.push_back(std::move(section.vecGrey));
  } else {
    image.bits = 8;
    image.grey = std::move(section.vecGrey);
  }
  PlaceLayer(*pSeries, request, section, bFlipped, &image);
  if (image.curved && nFormat != FORMAT_PNG) {
    pLayers->vecWarnings.push_back("the slices name no patient position: the output carries no plane");
  }
  pLayers->vecImages.push_back(std::move(image));
  mpr::series::ValueScale& scale = pLayers->scale;
  scale.slope = layout.slope;
  scale.intercept = layout.intercept;
  scale.inverted = layout.inverted;
  scale.has_window = true;
  scale.window_center = window.center;
  scale.window_width = window.width;
  pLayers->info.description = FormatText("Section, %s mode", ModeName(options.nMode));
  // A section samples the stack once across: as thick as a column step.
  pLayers->info.slice_thickness = section.dColumnMm;
  pLayers->info.derivation = FormatText("%s mode, columns %s mm, rows %s mm apart", ModeName(options.nMode),
                                        mpr::series::FormatNumber(section.dColumnMm).c_str(),
                                        mpr::series::FormatNumber(section.dRowMm).c_str());

  if (!options.strOverview.empty()) {
    const std::uint8_t* pMiddle = vecGreyStack.empty() ? vecMiddle.data() : vecGreyStack[nMiddle].data();
    tagOverview& overview = pLayers->overview;
    overview.vecRgb = DrawOverview(pMiddle, layout.width, layout.height, request.nX0, request.nY0,
                                   request.nX1, request.nY1);
    overview.nWidth = layout.width;
    overview.nHeight = layout.height;
    overview.dColumnMm = layout.column_spacing;
    overview.dRowMm = layout.row_spacing;
  }
  pLayers->strMode = FormatText("line %d,%d-%d,%d; mode %s%s", request.nX0, request.nY0, request.nX1,
                                request.nY1, ModeName(options.nMode), options.bRaw16 ? " (raw 16-bit)" : "");
  pLayers->strWhat = FormatText("%dx%d", section.nWidth, section.nHeight);
  return true;
}

}  // namespace mprtool
