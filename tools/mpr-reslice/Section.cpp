#include "Section.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <mpr/series/Text.h>

#include "Array.h"
#include "MPRAPI.h"
#include "MetaMatrix.h"

namespace mprtool {
namespace {

using mpr::series::FormatNumber;
using mpr::series::FormatText;
using mpr::series::RescaledValue;
using mpr::series::WindowSlice;
using mpr::series::WindowToByte;

// floor(|line|) + 1, the library's column count.
long long SectionColumns(int nX0, int nY0, int nX1, int nY1) {
  const double dDx = static_cast<double>(nX1) - nX0;
  const double dDy = static_cast<double>(nY1) - nY0;
  return static_cast<long long>(std::sqrt(dDx * dDx + dDy * dDy)) + 1;
}

// floor((nCount - 1) * dSpacing / dPitch) + 1, the library's row count, or
// -1 when it is beyond any sane size.
long long SectionRows(std::size_t nCount, double dSpacing, double dPitch) {
  const double dRows = std::floor((static_cast<double>(nCount) - 1.0) * dSpacing / dPitch);
  if (!(dRows < static_cast<double>(kMaxSectionPixels))) {
    return -1;
  }
  return static_cast<long long>(dRows) + 1;
}

bool CheckSize(const tagSectionRequest& request, long long nColumns, long long nRows, const char* pszHint,
               std::string* pError) {
  if (nRows < 0 || nColumns * nRows > kMaxSectionPixels) {
    *pError = FormatText("the section would be larger than %lld pixels%s", kMaxSectionPixels, pszHint);
    return false;
  }
  // Refused here rather than by the writer, after the whole section has
  // been computed for nothing.
  if (request.nMaxColumns > 0 && nColumns > request.nMaxColumns) {
    *pError = FormatText("the section would be %lld columns wide; a %s holds at most %lld", nColumns,
                         request.pszFormat, request.nMaxColumns);
    return false;
  }
  if (request.nMaxRows > 0 && nRows > request.nMaxRows) {
    *pError = FormatText("the section would be %lld rows high; a %s holds at most %lld%s", nRows,
                         request.pszFormat, request.nMaxRows, pszHint);
    return false;
  }
  return true;
}

bool ResliceGrey(const Series& series, const std::vector<std::vector<std::uint8_t>>& vecStack,
                 const tagSectionRequest& request, tagSection* pSection, std::string* pError) {
  const SeriesLayout& layout = series.layout;
  const std::size_t nCount = vecStack.size();
  const double dAlong = SpacingAlongLine(layout, request.nX0, request.nY0, request.nX1, request.nY1);
  // The library's rows are kLibraryRowPitch apart in the unit of the spacing
  // it gets, and it puts slice i on row i times a whole row step, filling
  // the rows after the last slice with nothing of the stack. A spacing of
  // (slice spacing / pixel spacing) row pitches would therefore squeeze the
  // slices into the whole rows and leave a band below them whenever the
  // ratio is not whole (3.9 gives 3 rows a slice and a quarter of the image
  // empty). The nearest whole number of rows keeps every row on the stack
  // and each row as close to one pixel as whole rows allow.
  const double dRowsPerSlice = std::round(layout.slice_spacing / dAlong);
  if (!(dRowsPerSlice >= 1.0)) {
    *pError = FormatText(
        "the slices are %s mm apart, less than half the %s mm pixels along the line: the 8-bit modes "
        "give each slice a row at least (use --mode trilinear)",
        FormatNumber(layout.slice_spacing).c_str(), FormatNumber(dAlong).c_str());
    return false;
  }
  const long long nColumns = SectionColumns(request.nX0, request.nY0, request.nX1, request.nY1);
  // The library will make (nCount - 1) whole steps of dRowsPerSlice rows.
  if (!CheckSize(request, nColumns, SectionRows(nCount, dRowsPerSlice, 1.0), "", pError)) {
    return false;
  }
  const double dLibrarySpacing = dRowsPerSlice * kLibraryRowPitch;
  CPtrList sliceLst;
  for (const std::vector<std::uint8_t>& vecSlice : vecStack) {
    sliceLst.AddTail(const_cast<std::uint8_t*>(vecSlice.data()));
  }
  CMPR mpr;
  const B_Style nStyle = request.nMode == MODE_BEZIER ? B_Beizier : B_Line;
  std::unique_ptr<unsigned char[]> pImage(mpr.MPRRebuild(
      CPoint(request.nX0, request.nY0), CPoint(request.nX1, request.nY1), static_cast<int>(nCount),
      dLibrarySpacing, &sliceLst, layout.width, layout.height, nStyle));
  if (pImage == nullptr || mpr.m_nWidth < 1 || mpr.m_nHeight < 1) {
    *pError = "libmpr refused the section (MPRRebuild returned no image)";
    return false;
  }
  pSection->nWidth = mpr.m_nWidth;
  pSection->nHeight = mpr.m_nHeight;
  const std::size_t nPixels =
      static_cast<std::size_t>(mpr.m_nWidth) * static_cast<std::size_t>(mpr.m_nHeight);
  pSection->vecGrey.assign(pImage.get(), pImage.get() + nPixels);
  const double dLength = static_cast<double>(nColumns - 1);
  const double dLineLength = std::hypot(static_cast<double>(request.nX1) - request.nX0,
                                        static_cast<double>(request.nY1) - request.nY0);
  // The path's points are spread evenly from one end to the other.
  pSection->dColumnMm = mpr.m_nWidth > 1 ? dLineLength / dLength * dAlong : dAlong;
  // Every slice interval gets m_nHeight / (nCount - 1) whole rows, which
  // two slices make one more than asked for: the rows are that much closer.
  const int nRowStep = nCount > 1 ? mpr.m_nHeight / static_cast<int>(nCount - 1) : 1;
  pSection->dRowMm = layout.slice_spacing / std::max(nRowStep, 1);
  if (std::fabs(pSection->dRowMm - dAlong) > kRowTolerance * dAlong) {
    pSection->strWarning = FormatText(
        "the 8-bit modes give each slice a whole number of rows: %s rows of %s mm for %s mm slices, against "
        "%s mm pixels along the line (--mode trilinear keeps the proportions)",
        FormatNumber(dRowsPerSlice).c_str(), FormatNumber(pSection->dRowMm).c_str(),
        FormatNumber(layout.slice_spacing).c_str(), FormatNumber(dAlong).c_str());
  }
  return true;
}

// pRelease, when given, is the series itself: each slice's pixels are freed
// once copied, so that the volume is held once, not twice.
bool ResliceTrilinear(const Series& series, Series* pRelease, const tagSectionRequest& request,
                      tagSection* pSection, std::string* pError) {
  const SeriesLayout& layout = series.layout;
  const std::size_t nCount = series.slices.size();
  if (nCount < 4) {
    *pError = FormatText("--mode trilinear needs at least 4 slices; the series has %zu", nCount);
    return false;
  }
  if (!layout.common_rescale) {
    *pError =
        "the slices differ in RescaleSlope or RescaleIntercept, so their stored values cannot be "
        "interpolated together (use --mode linear or bezier)";
    return false;
  }
  const double dAlong = SpacingAlongLine(layout, request.nX0, request.nY0, request.nX1, request.nY1);
  const double dPitch = request.bHasPitch ? request.dPitch : dAlong;
  const long long nRows = SectionRows(nCount, layout.slice_spacing, dPitch);
  const long long nColumns = SectionColumns(request.nX0, request.nY0, request.nX1, request.nY1);
  if (!CheckSize(request, nColumns, nRows, " (give a larger --pitch)", pError)) {
    return false;
  }
  const int nRepresentation = layout.is_signed ? 1 : 0;
  std::vector<std::unique_ptr<MetaMatrix>> vecMatrices;
  Array<MetaMatrix*> matrixArray;
  const std::size_t nPixels =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
  for (std::size_t k = 0; k < nCount; ++k) {
    vecMatrices.push_back(std::make_unique<MetaMatrix>(layout.width, layout.height, 16, nRepresentation));
    std::memcpy(vecMatrices.back()->GetPixelData(), series.slices[k].pixels.data(),
                nPixels * sizeof(std::uint16_t));
    matrixArray.Add(vecMatrices.back().get());
    if (pRelease != nullptr) {
      // clear() keeps the capacity; only a swap gives the memory back.
      std::vector<std::uint16_t>().swap(pRelease->slices[k].pixels);
    }
  }
  CMPR mpr;
  // The object keeps its result; it is copied out before mpr goes.
  const unsigned short* pResult =
      mpr.LineMPR16(CPoint(request.nX0, request.nY0), CPoint(request.nX1, request.nY1), layout.slice_spacing,
                    dPitch, layout.width, layout.height, &matrixArray);
  if (pResult == nullptr || mpr.m_nWidth < 1 || mpr.m_nHeight < 1) {
    *pError = "libmpr refused the section (LineMPR16 returned no image)";
    return false;
  }
  pSection->nWidth = mpr.m_nWidth;
  pSection->nHeight = mpr.m_nHeight;
  const std::size_t nOut = static_cast<std::size_t>(mpr.m_nWidth) * static_cast<std::size_t>(mpr.m_nHeight);
  pSection->vecRaw.assign(pResult, pResult + nOut);
  pSection->vecGrey.resize(nOut);
  for (std::size_t i = 0; i < nOut; ++i) {
    const std::uint8_t nGrey = WindowToByte(
        RescaledValue(pSection->vecRaw[i], layout.is_signed, layout.slope, layout.intercept), request.window);
    pSection->vecGrey[i] = layout.inverted ? static_cast<std::uint8_t>(255 - nGrey) : nGrey;
  }
  const double dLineLength = std::hypot(static_cast<double>(request.nX1) - request.nX0,
                                        static_cast<double>(request.nY1) - request.nY0);
  // LineMPR16 steps one m_nWidth-th of the line per column.
  pSection->dColumnMm = dLineLength > 0.0 ? dLineLength / mpr.m_nWidth * dAlong : dAlong;
  pSection->dRowMm = dPitch;
  return true;
}

}  // namespace

double SpacingAlongLine(const SeriesLayout& layout, int nX0, int nY0, int nX1, int nY1) {
  const double dDx = static_cast<double>(nX1) - nX0;
  const double dDy = static_cast<double>(nY1) - nY0;
  const double dLength = std::hypot(dDx, dDy);
  if (dLength == 0.0) {
    return layout.column_spacing;
  }
  // x runs along a row (column spacing), y down a column (row spacing).
  return std::hypot(dDx / dLength * layout.column_spacing, dDy / dLength * layout.row_spacing);
}

bool CheckLine(const SeriesLayout& layout, int nX0, int nY0, int nX1, int nY1, std::string* pError) {
  const auto Inside = [&](int nX, int nY) {
    return nX >= 0 && nX < layout.width && nY >= 0 && nY < layout.height;
  };
  if (!Inside(nX0, nY0) || !Inside(nX1, nY1)) {
    *pError = FormatText("the line %d,%d,%d,%d leaves the %dx%d slice (x 0 to %d, y 0 to %d)", nX0, nY0, nX1,
                         nY1, layout.width, layout.height, layout.width - 1, layout.height - 1);
    return false;
  }
  return true;
}

std::vector<std::vector<std::uint8_t>> WindowStack(const Series& series, const Window& window) {
  std::vector<std::vector<std::uint8_t>> vecStack(series.slices.size());
  for (std::size_t k = 0; k < vecStack.size(); ++k) {
    vecStack[k].resize(series.slices[k].pixels.size());
    WindowSlice(series.slices[k], series.layout.is_signed, window, series.layout.inverted,
                vecStack[k].data());
  }
  return vecStack;
}

namespace {

bool Compute(const Series& series, Series* pRelease, const std::vector<std::vector<std::uint8_t>>* pGreyStack,
             const tagSectionRequest& request, tagSection* pSection, std::string* pError) {
  if (!CheckLine(series.layout, request.nX0, request.nY0, request.nX1, request.nY1, pError)) {
    return false;
  }
  tagSection section;
  bool bDone;
  if (request.nMode == MODE_TRILINEAR) {
    bDone = ResliceTrilinear(series, pRelease, request, &section, pError);
  } else {
    if (pGreyStack == nullptr || pGreyStack->size() != series.slices.size()) {
      *pError = "no windowed slices to reslice";
      return false;
    }
    bDone = ResliceGrey(series, *pGreyStack, request, &section, pError);
  }
  if (bDone) {
    *pSection = std::move(section);
  }
  return bDone;
}

}  // namespace

bool ComputeSection(const Series& series, const std::vector<std::vector<std::uint8_t>>* pGreyStack,
                    const tagSectionRequest& request, tagSection* pSection, std::string* pError) {
  return Compute(series, nullptr, pGreyStack, request, pSection, pError);
}

bool ComputeSectionReleasing(Series* pSeries, const std::vector<std::vector<std::uint8_t>>* pGreyStack,
                             const tagSectionRequest& request, tagSection* pSection, std::string* pError) {
  return Compute(*pSeries, pSeries, pGreyStack, request, pSection, pError);
}

}  // namespace mprtool
