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
long long SectionColumns(int x0, int y0, int x1, int y1) {
  const double dx = static_cast<double>(x1) - x0;
  const double dy = static_cast<double>(y1) - y0;
  return static_cast<long long>(std::sqrt(dx * dx + dy * dy)) + 1;
}

// floor((nCount - 1) * dSpacing / pitch) + 1, the library's row count, or
// -1 when it is beyond any sane size.
long long SectionRows(std::size_t nCount, double dSpacing, double pitch) {
  const double rows = std::floor((static_cast<double>(nCount) - 1.0) * dSpacing / pitch);
  if (!(rows < static_cast<double>(kMaxSectionPixels))) {
    return -1;
  }
  return static_cast<long long>(rows) + 1;
}

bool CheckSize(const SectionRequest& request, long long nColumns, long long nRows, const char* pszHint,
               std::string* error) {
  if (nRows < 0 || nColumns * nRows > kMaxSectionPixels) {
    *error = FormatText("the section would be larger than %lld pixels%s", kMaxSectionPixels, pszHint);
    return false;
  }
  // Refused here rather than by the writer, after the whole section has
  // been computed for nothing.
  if (request.maxColumns > 0 && nColumns > request.maxColumns) {
    *error = FormatText("the section would be %lld columns wide; a %s holds at most %lld", nColumns,
                        request.pszFormat, request.maxColumns);
    return false;
  }
  if (request.maxRows > 0 && nRows > request.maxRows) {
    *error = FormatText("the section would be %lld rows high; a %s holds at most %lld%s", nRows,
                        request.pszFormat, request.maxRows, pszHint);
    return false;
  }
  return true;
}

bool ResliceGrey(const Series& series, const std::vector<std::vector<std::uint8_t>>& stack,
                 const SectionRequest& request, Section* pSection, std::string* error) {
  const SeriesLayout& layout = series.layout;
  const std::size_t nCount = stack.size();
  const double along = SpacingAlongLine(layout, request.x0, request.y0, request.x1, request.y1);
  // The library's rows are kLibraryRowPitch apart in the unit of the spacing
  // it gets, and it puts slice i on row i times a whole row step, filling
  // the rows after the last slice with nothing of the stack. A spacing of
  // (slice spacing / pixel spacing) row pitches would therefore squeeze the
  // slices into the whole rows and leave a band below them whenever the
  // ratio is not whole (3.9 gives 3 rows a slice and a quarter of the image
  // empty). The nearest whole number of rows keeps every row on the stack
  // and each row as close to one pixel as whole rows allow.
  const double rowsPerSlice = std::round(layout.sliceSpacing / along);
  if (!(rowsPerSlice >= 1.0)) {
    *error = FormatText(
        "the slices are %s mm apart, less than half the %s mm pixels along the line: the 8-bit modes "
        "give each slice a row at least (use --mode trilinear)",
        FormatNumber(layout.sliceSpacing).c_str(), FormatNumber(along).c_str());
    return false;
  }
  const long long nColumns = SectionColumns(request.x0, request.y0, request.x1, request.y1);
  // The library will make (nCount - 1) whole steps of rowsPerSlice rows.
  if (!CheckSize(request, nColumns, SectionRows(nCount, rowsPerSlice, 1.0), "", error)) {
    return false;
  }
  const double librarySpacing = rowsPerSlice * kLibraryRowPitch;
  CPtrList sliceLst;
  for (const std::vector<std::uint8_t>& slice : stack) {
    sliceLst.AddTail(const_cast<std::uint8_t*>(slice.data()));
  }
  CMPR mpr;
  const B_Style nStyle = request.mode == SectionMode::Bezier ? B_Beizier : B_Line;
  std::unique_ptr<unsigned char[]> pImage(
      mpr.MPRRebuild(CPoint(request.x0, request.y0), CPoint(request.x1, request.y1), static_cast<int>(nCount),
                     librarySpacing, &sliceLst, layout.width, layout.height, nStyle));
  if (pImage == nullptr || mpr.m_nWidth < 1 || mpr.m_nHeight < 1) {
    *error = "libmpr refused the section (MPRRebuild returned no image)";
    return false;
  }
  pSection->nWidth = mpr.m_nWidth;
  pSection->nHeight = mpr.m_nHeight;
  const std::size_t pixels = static_cast<std::size_t>(mpr.m_nWidth) * static_cast<std::size_t>(mpr.m_nHeight);
  pSection->vecGrey.assign(pImage.get(), pImage.get() + pixels);
  const double length = static_cast<double>(nColumns - 1);
  const double lineLength =
      std::hypot(static_cast<double>(request.x1) - request.x0, static_cast<double>(request.y1) - request.y0);
  // The path's points are spread evenly from one end to the other.
  pSection->columnMm = mpr.m_nWidth > 1 ? lineLength / length * along : along;
  // Every slice interval gets m_nHeight / (nCount - 1) whole rows, which
  // two slices make one more than asked for: the rows are that much closer.
  const int rowStep = nCount > 1 ? mpr.m_nHeight / static_cast<int>(nCount - 1) : 1;
  pSection->rowMm = layout.sliceSpacing / std::max(rowStep, 1);
  if (std::fabs(pSection->rowMm - along) > kRowTolerance * along) {
    pSection->warning = FormatText(
        "the 8-bit modes give each slice a whole number of rows: %s rows of %s mm for %s mm slices, against "
        "%s mm pixels along the line (--mode trilinear keeps the proportions)",
        FormatNumber(rowsPerSlice).c_str(), FormatNumber(pSection->rowMm).c_str(),
        FormatNumber(layout.sliceSpacing).c_str(), FormatNumber(along).c_str());
  }
  return true;
}

// release, when given, is the series itself: each slice's pixels are freed
// once copied, so that the volume is held once, not twice.
bool ResliceTrilinear(const Series& series, Series* release, const SectionRequest& request, Section* pSection,
                      std::string* error) {
  const SeriesLayout& layout = series.layout;
  const std::size_t nCount = series.slices.size();
  if (nCount < 4) {
    *error = FormatText("--mode trilinear needs at least 4 slices; the series has %zu", nCount);
    return false;
  }
  if (!layout.commonRescale) {
    *error =
        "the slices differ in RescaleSlope or RescaleIntercept, so their stored values cannot be "
        "interpolated together (use --mode linear or bezier)";
    return false;
  }
  const double along = SpacingAlongLine(layout, request.x0, request.y0, request.x1, request.y1);
  const double pitch = request.hasPitch ? request.pitch : along;
  const long long nRows = SectionRows(nCount, layout.sliceSpacing, pitch);
  const long long nColumns = SectionColumns(request.x0, request.y0, request.x1, request.y1);
  if (!CheckSize(request, nColumns, nRows, " (give a larger --pitch)", error)) {
    return false;
  }
  const int representation = layout.isSigned ? 1 : 0;
  std::vector<std::unique_ptr<MetaMatrix>> matrices;
  Array<MetaMatrix*> matrixArray;
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
  for (std::size_t k = 0; k < nCount; ++k) {
    matrices.push_back(std::make_unique<MetaMatrix>(layout.width, layout.height, 16, representation));
    std::memcpy(matrices.back()->GetPixelData(), series.slices[k].pixels.data(),
                pixels * sizeof(std::uint16_t));
    matrixArray.Add(matrices.back().get());
    if (release != nullptr) {
      // clear() keeps the capacity; only a swap gives the memory back.
      std::vector<std::uint16_t>().swap(release->slices[k].pixels);
    }
  }
  CMPR mpr;
  // The object keeps its result; it is copied out before mpr goes.
  const unsigned short* pResult =
      mpr.LineMPR16(CPoint(request.x0, request.y0), CPoint(request.x1, request.y1), layout.sliceSpacing,
                    pitch, layout.width, layout.height, &matrixArray);
  if (pResult == nullptr || mpr.m_nWidth < 1 || mpr.m_nHeight < 1) {
    *error = "libmpr refused the section (LineMPR16 returned no image)";
    return false;
  }
  pSection->nWidth = mpr.m_nWidth;
  pSection->nHeight = mpr.m_nHeight;
  const std::size_t nOut = static_cast<std::size_t>(mpr.m_nWidth) * static_cast<std::size_t>(mpr.m_nHeight);
  pSection->raw.assign(pResult, pResult + nOut);
  pSection->vecGrey.resize(nOut);
  for (std::size_t i = 0; i < nOut; ++i) {
    const std::uint8_t grey = WindowToByte(
        RescaledValue(pSection->raw[i], layout.isSigned, layout.slope, layout.intercept), request.window);
    pSection->vecGrey[i] = layout.inverted ? static_cast<std::uint8_t>(255 - grey) : grey;
  }
  const double lineLength =
      std::hypot(static_cast<double>(request.x1) - request.x0, static_cast<double>(request.y1) - request.y0);
  // LineMPR16 steps one m_nWidth-th of the line per column.
  pSection->columnMm = lineLength > 0.0 ? lineLength / mpr.m_nWidth * along : along;
  pSection->rowMm = pitch;
  return true;
}

}  // namespace

double SpacingAlongLine(const SeriesLayout& layout, int x0, int y0, int x1, int y1) {
  const double dx = static_cast<double>(x1) - x0;
  const double dy = static_cast<double>(y1) - y0;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) {
    return layout.columnSpacing;
  }
  // x runs along a row (column spacing), y down a column (row spacing).
  return std::hypot(dx / length * layout.columnSpacing, dy / length * layout.rowSpacing);
}

bool CheckLine(const SeriesLayout& layout, int x0, int y0, int x1, int y1, std::string* error) {
  const auto Inside = [&](int nX, int nY) {
    return nX >= 0 && nX < layout.width && nY >= 0 && nY < layout.height;
  };
  if (!Inside(x0, y0) || !Inside(x1, y1)) {
    *error = FormatText("the line %d,%d,%d,%d leaves the %dx%d slice (x 0 to %d, y 0 to %d)", x0, y0, x1, y1,
                        layout.width, layout.height, layout.width - 1, layout.height - 1);
    return false;
  }
  return true;
}

std::vector<std::vector<std::uint8_t>> WindowStack(const Series& series, const Window& window) {
  std::vector<std::vector<std::uint8_t>> stack(series.slices.size());
  for (std::size_t k = 0; k < stack.size(); ++k) {
    stack[k].resize(series.slices[k].pixels.size());
    WindowSlice(series.slices[k], series.layout.isSigned, window, series.layout.inverted, stack[k].data());
  }
  return stack;
}

namespace {

bool Compute(const Series& series, Series* release, const std::vector<std::vector<std::uint8_t>>* greyStack,
             const SectionRequest& request, Section* pSection, std::string* error) {
  if (!CheckLine(series.layout, request.x0, request.y0, request.x1, request.y1, error)) {
    return false;
  }
  Section section;
  bool done;
  if (request.mode == SectionMode::Trilinear) {
    done = ResliceTrilinear(series, release, request, &section, error);
  } else {
    if (greyStack == nullptr || greyStack->size() != series.slices.size()) {
      *error = "no windowed slices to reslice";
      return false;
    }
    done = ResliceGrey(series, *greyStack, request, &section, error);
  }
  if (done) {
    *pSection = std::move(section);
  }
  return done;
}

}  // namespace

bool ComputeSection(const Series& series, const std::vector<std::vector<std::uint8_t>>* greyStack,
                    const SectionRequest& request, Section* pSection, std::string* error) {
  return Compute(series, nullptr, greyStack, request, pSection, error);
}

bool ComputeSectionReleasing(Series* series, const std::vector<std::vector<std::uint8_t>>* greyStack,
                             const SectionRequest& request, Section* pSection, std::string* error) {
  return Compute(*series, series, greyStack, request, pSection, error);
}

}  // namespace mprtool
