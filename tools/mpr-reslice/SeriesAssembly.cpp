/*
 * Turns decoded slice headers into one ordered, evenly spaced stack, then moves the slices' pixel
 * data into that order. AssembleSeries checks each header on its own, compares the others with the
 * first and passes them to PlaceSlices, which sorts by depth along the slice normal and measures
 * the spacing. AssembleSlices runs this over full slices and reorders them. The checks must come
 * first, because the geometry divides by lengths and counts that they have shown to be non-zero.
 * Each failure returns false with a reason in pError, and results are built in locals, so the
 * caller's object is written only on success.
 */
#include "SeriesAssembly.h"

#include <algorithm>
#include <cmath>

#include "Text.h"

namespace mprtool {
namespace {

struct tagVector3 {
  double x, y, z;
};

double Dot(const tagVector3& a, const tagVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The argument order fixes the sign of the slice normal and with it the stack direction: (1,0,0) x
// (0,1,0) gives (0,0,1). Swapping the operands would reverse the stack.
tagVector3 Cross(const tagVector3& a, const tagVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

tagVector3 Sub(const tagVector3& a, const tagVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Elements 0 to 2 of the orientation point along a row (x growing), elements 3 to 5 down a column
// (y growing).
tagVector3 RowDirection(const tagSliceHeader& h) {
  return {h.adOrientation[0], h.adOrientation[1], h.adOrientation[2]};
}
tagVector3 ColumnDirection(const tagSliceHeader& h) {
  return {h.adOrientation[3], h.adOrientation[4], h.adOrientation[5]};
}
tagVector3 Position(const tagSliceHeader& h) { return {h.adPosition[0], h.adPosition[1], h.adPosition[2]}; }

bool AllFinite(const double* pValues, int nCount) {
  for (int i = 0; i < nCount; ++i) {
    if (!std::isfinite(pValues[i])) {
      return false;
    }
  }
  return true;
}

// Shows the same three properties that CheckAgainstFirst compares, so the two texts in its message
// differ visibly.
std::string PixelFormatText(const tagSliceHeader& h) {
  return FormatText("%d-bit %s %s", h.nBitsAllocated, h.nPixelRepresentation != 0 ? "signed" : "unsigned",
                    h.strPhotometric.c_str());
}

// The tolerance scales with the larger magnitude, so the argument order does not matter. With
// 1e-3, 0.5 and 0.5004 match, while 0.5 and 0.501 do not. Two zeros match; NaN matches nothing.
bool NearlyEqual(double a, double b, double dRelative) {
  return std::fabs(a - b) <= dRelative * std::max(std::fabs(a), std::fabs(b));
}

// One image on its own: a greyscale single-frame picture in a pixel format
// the tool can take.
bool CheckImage(const tagSliceHeader& h, std::string* pError) {
  const char* pszName = h.strSource.c_str();
  if (h.nFrames != 1) {
    *pError = FormatText("%s holds %d frames; only single-frame images are supported", pszName, h.nFrames);
    return false;
  }
  if (h.nSamplesPerPixel != 1) {
    *pError = FormatText("%s is a colour image (%d samples per pixel); only greyscale images are supported",
                         pszName, h.nSamplesPerPixel);
    return false;
  }
  if (h.strPhotometric != "MONOCHROME1" && h.strPhotometric != "MONOCHROME2") {
    *pError = FormatText(
        "%s has the photometric interpretation \"%s\"; only MONOCHROME1 and MONOCHROME2 are "
        "supported",
        pszName, h.strPhotometric.c_str());
    return false;
  }
  if (h.nBitsAllocated != 8 && h.nBitsAllocated != 16) {
    *pError = FormatText("%s has %d bits per pixel; only 8 and 16 are supported", pszName, h.nBitsAllocated);
    return false;
  }
  // Fewer stored than allocated bits is normal, such as 12 in 16.
  if (h.nBitsStored < 1 || h.nBitsStored > h.nBitsAllocated) {
    *pError = FormatText("%s stores %d bits in %d-bit pixels", pszName, h.nBitsStored, h.nBitsAllocated);
    return false;
  }
  if (h.nPixelRepresentation != 0 && h.nPixelRepresentation != 1) {
    *pError = FormatText("%s has the pixel representation %d; only 0 (unsigned) and 1 (signed) exist",
                         pszName, h.nPixelRepresentation);
    return false;
  }
  if (h.nColumns < 1 || h.nRows < 1) {
    *pError = FormatText("%s has no pixels (%d x %d)", pszName, h.nColumns, h.nRows);
    return false;
  }
  // A NaN would also compare unequal to itself in the common-rescale test of AssembleSeries.
  if (!std::isfinite(h.dSlope) || !std::isfinite(h.dIntercept)) {
    *pError = FormatText("%s has a rescale slope or intercept that is not a finite number", pszName);
    return false;
  }
  if (!h.bHasOrientation) {
    *pError = FormatText("%s has no ImageOrientationPatient, so its place in the stack is unknown", pszName);
    return false;
  }
  const tagVector3 vRow = RowDirection(h);
  const tagVector3 vColumn = ColumnDirection(h);
  // AllFinite is needed because a NaN would pass the comparisons after it. The bounds are on
  // squared lengths, so a vector may be about 0.995 to 1.005 long. Nearly perpendicular unit
  // vectors have a cross product of length near 1, which PlaceSlices relies on when it divides by
  // that length.
  if (!AllFinite(h.adOrientation, 6) || std::fabs(Dot(vRow, vRow) - 1.0) > 1e-2 ||
      std::fabs(Dot(vColumn, vColumn) - 1.0) > 1e-2 || std::fabs(Dot(vRow, vColumn)) > 1e-2) {
    *pError =
        FormatText("%s has an ImageOrientationPatient that is not two perpendicular unit vectors", pszName);
    return false;
  }
  if (!h.bHasPosition) {
    *pError = FormatText("%s has no ImagePositionPatient, so its place in the stack is unknown", pszName);
    return false;
  }
  // A NaN position would become a NaN depth in PlaceSlices, and std::sort needs a strict ordering
  // that NaN breaks.
  if (!AllFinite(h.adPosition, 3)) {
    *pError = FormatText("%s has an ImagePositionPatient that is not a finite number", pszName);
    return false;
  }
  return true;
}

// What the slices must share with the first one.
bool CheckAgainstFirst(const tagSliceHeader& first, const tagSliceHeader& h, std::string* pError) {
  if (h.strSeriesUid != first.strSeriesUid) {
    *pError = FormatText("the folder holds more than one series (%s and %s differ in SeriesInstanceUID)",
                         first.strSource.c_str(), h.strSource.c_str());
    return false;
  }
  if (h.nColumns != first.nColumns || h.nRows != first.nRows) {
    *pError = FormatText("slices of different sizes: %s is %dx%d, %s is %dx%d", first.strSource.c_str(),
                         first.nColumns, first.nRows, h.strSource.c_str(), h.nColumns, h.nRows);
    return false;
  }
  // The layout keeps one signedness and one inversion flag for the whole stack, both read from the
  // first header, so a mixed series cannot be represented.
  if (h.nBitsAllocated != first.nBitsAllocated || h.nPixelRepresentation != first.nPixelRepresentation ||
      h.strPhotometric != first.strPhotometric) {
    *pError = FormatText("slices of different pixel formats: %s is %s, %s is %s", first.strSource.c_str(),
                         PixelFormatText(first).c_str(), h.strSource.c_str(), PixelFormatText(h).c_str());
    return false;
  }
  for (int i = 0; i < 6; ++i) {
    // Each slice is compared with the first and not with its neighbour, so a slow drift in
    // orientation cannot build up unnoticed.
    if (std::fabs(h.adOrientation[i] - first.adOrientation[i]) > kOrientationTolerance) {
      // Parallel slices may still be turned against each other in their
      // plane; either way their pixels do not stack.
      const tagVector3 vNormal = Cross(RowDirection(first), ColumnDirection(first));
      const tagVector3 vOther = Cross(RowDirection(h), ColumnDirection(h));
      const tagVector3 vDifference = Sub(vNormal, vOther);
      // This only picks the wording. A slice turned by 90 degrees, with row (0,1,0) and column
      // (-1,0,0), still has the normal (0,0,1) of an unturned one, so the difference is 0 and the
      // message speaks of turning.
      const bool bParallel = std::sqrt(Dot(vDifference, vDifference)) <= kOrientationTolerance;
      *pError =
          FormatText(bParallel ? "slices are turned against each other within their plane: %s and %s differ "
                                 "in ImageOrientationPatient"
                               : "slices are not parallel: %s and %s differ in ImageOrientationPatient",
                     first.strSource.c_str(), h.strSource.c_str());
      return false;
    }
  }
  if (h.bHasPixelSpacing != first.bHasPixelSpacing) {
    const tagSliceHeader& withSpacing = first.bHasPixelSpacing ? first : h;
    const tagSliceHeader& without = first.bHasPixelSpacing ? h : first;
    *pError = FormatText("%s has a PixelSpacing and %s has none", withSpacing.strSource.c_str(),
                         without.strSource.c_str());
    return false;
  }
  // Slices that all lack a spacing skip this test; AssembleSeries then warns instead of failing.
  if (h.bHasPixelSpacing &&
      (!NearlyEqual(h.adPixelSpacing[0], first.adPixelSpacing[0], kPixelSpacingTolerance) ||
       !NearlyEqual(h.adPixelSpacing[1], first.adPixelSpacing[1], kPixelSpacingTolerance))) {
    *pError =
        FormatText("slices of different pixel spacings: %s has %s x %s mm, %s has %s x %s mm",
                   first.strSource.c_str(), FormatNumber(first.adPixelSpacing[0]).c_str(),
                   FormatNumber(first.adPixelSpacing[1]).c_str(), h.strSource.c_str(),
                   FormatNumber(h.adPixelSpacing[0]).c_str(), FormatNumber(h.adPixelSpacing[1]).c_str());
    return false;
  }
  return true;
}

// Takes a copy because nth_element reorders it, while PlaceSlices still needs its gaps in stack
// order. The input must not be empty. An even count gives the upper middle value: 1, 1, 2, 3 gives
// 2.
double Median(std::vector<double> vecValues) {
  const std::size_t nMiddle = vecValues.size() / 2;
  std::nth_element(vecValues.begin(), vecValues.begin() + static_cast<std::ptrdiff_t>(nMiddle),
                   vecValues.end());
  return vecValues[nMiddle];
}

// Sorts along the normal and measures the spacing; the slices already share
// their orientation.
bool PlaceSlices(const std::vector<tagSliceHeader>& vecHeaders, tagSeriesLayout* pLayout,
                 std::string* pError) {
  // Needs at least two headers that passed the checks, and the row and column spacing already set
  // in pLayout for the shift test at the end.
  const tagSliceHeader& first = vecHeaders.front();
  const tagVector3 vNormal = Cross(RowDirection(first), ColumnDirection(first));
  const double dNormalLength = std::sqrt(Dot(vNormal, vNormal));
  // The orientation vectors are unit length only within a tolerance. Without this division their
  // error would scale every depth and the slice spacing.
  const tagVector3 vUnitNormal = {vNormal.x / dNormalLength, vNormal.y / dNormalLength,
                                  vNormal.z / dNormalLength};

  const std::size_t nCount = vecHeaders.size();
  std::vector<double> vecDepth(nCount);
  for (std::size_t i = 0; i < nCount; ++i) {
    // Only the offset along the normal counts, so this also orders oblique stacks, where no single
    // coordinate would do. With the normal (0,0,1), position (-120,-80,35.5) has depth 35.5.
    vecDepth[i] = Dot(Position(vecHeaders[i]), vUnitNormal);
  }
  // Entry i will hold the index in vecHeaders of the i-th slice of the stack.
  std::vector<std::size_t>& vecOrder = pLayout->vecOrder;
  vecOrder.resize(nCount);
  for (std::size_t i = 0; i < nCount; ++i) {
    vecOrder[i] = i;
  }
  // Ties are broken by name so that the order, and any message about the
  // tie, does not depend on how the directory listed the files.
  std::sort(vecOrder.begin(), vecOrder.end(), [&](std::size_t a, std::size_t b) {
    // Compared exactly: a tolerance here would not be transitive, which std::sort requires.
    // Near-equal depths are dealt with below.
    if (vecDepth[a] != vecDepth[b]) {
      return vecDepth[a] < vecDepth[b];
    }
    return vecHeaders[a].strSource < vecHeaders[b].strSource;
  });

  const double dExtent = vecDepth[vecOrder.back()] - vecDepth[vecOrder.front()];
  // There is one gap fewer than slices: five slices from 0 to 10 mm are 2.5 mm apart.
  const double dMean = dExtent / static_cast<double>(nCount - 1);
  // Finite positions can still overflow in the products or the subtraction.
  if (!std::isfinite(dMean)) {
    *pError = FormatText("the slices lie too far apart to be one stack (%s to %s mm along the slice normal)",
                         FormatNumber(vecDepth[vecOrder.front()]).c_str(),
                         FormatNumber(vecDepth[vecOrder.back()]).c_str());
    return false;
  }
  // The tolerances below are fractions of dMean. With a mean of 0 the gap test would ask 0 < 0 and
  // let coinciding slices through.
  if (!(dMean > 0.0)) {
    *pError = FormatText("all %zu slices lie at one position along the slice normal", nCount);
    return false;
  }
  std::vector<double> vecGaps(nCount - 1);
  for (std::size_t i = 0; i + 1 < nCount; ++i) {
    vecGaps[i] = vecDepth[vecOrder[i + 1]] - vecDepth[vecOrder[i]];
    // Runs before the evenness test so that near-duplicates get their own message. Depths 0, 1,
    // 1.05 and 3 have a mean of 1, and the gap of 0.05 is below 0.1.
    if (vecGaps[i] < kSpacingTolerance * dMean) {
      *pError = FormatText("two slices at one position: %s and %s are %s mm apart along the slice normal",
                           vecHeaders[vecOrder[i]].strSource.c_str(),
                           vecHeaders[vecOrder[i + 1]].strSource.c_str(), FormatNumber(vecGaps[i]).c_str());
      return false;
    }
  }
  // Measured against the grid rather than neighbour to neighbour, so that
  // rounded positions do not add up and a gap shows wherever it is.
  bool bEven = true;
  for (std::size_t i = 0; i < nCount; ++i) {
    const double dExpected = vecDepth[vecOrder.front()] + dMean * static_cast<double>(i);
    // With a slice missing, depths 0, 1, 2 and 4 have a mean of 1.33; the second slice is expected
    // at 1.33, and being 0.33 off exceeds the 0.13 allowed.
    if (std::fabs(vecDepth[vecOrder[i]] - dExpected) > kSpacingTolerance * dMean) {
      bEven = false;
      break;
    }
  }
  if (!bEven) {
    // The median is not pulled up by the faulty gap as the mean is. For gaps 1, 1 and 2 it is 1,
    // so the gap of 2 is the one reported.
    const double dTypical = Median(vecGaps);
    std::size_t nWorst = 0;
    for (std::size_t i = 1; i < vecGaps.size(); ++i) {
      if (std::fabs(vecGaps[i] - dTypical) > std::fabs(vecGaps[nWorst] - dTypical)) {
        nWorst = i;
      }
    }
    *pError = FormatText("slices are not evenly spaced: %s and %s are %s mm apart, most neighbours %s mm",
                         vecHeaders[vecOrder[nWorst]].strSource.c_str(),
                         vecHeaders[vecOrder[nWorst + 1]].strSource.c_str(),
                         FormatNumber(vecGaps[nWorst]).c_str(), FormatNumber(dTypical).c_str());
    return false;
  }
  pLayout->dSliceSpacing = dMean;

  // A tilted acquisition moves each slice within its plane too; the stack
  // is still taken as it is, but a person should know.
  const tagVector3 vRow = RowDirection(first);
  const tagVector3 vColumn = ColumnDirection(first);
  const tagVector3 vOrigin = Position(vecHeaders[vecOrder.front()]);
  double dLargestShift = 0.0;
  for (std::size_t i = 1; i < nCount; ++i) {
    const tagVector3 vDelta = Sub(Position(vecHeaders[vecOrder[i]]), vOrigin);
    const double dAlongRow = Dot(vDelta, vRow);
    const double dAlongColumn = Dot(vDelta, vColumn);
    // Measured from the first slice of the stack, so a steady tilt adds up: 0.3 mm a slice is 3 mm
    // at the eleventh.
    dLargestShift = std::max(dLargestShift, std::sqrt(dAlongRow * dAlongRow + dAlongColumn * dAlongColumn));
  }
  // Half the finer pixel spacing is the limit: with 0.5 and 0.7 mm it is 0.25 mm.
  if (dLargestShift > 0.5 * std::min(pLayout->dRowSpacing, pLayout->dColumnSpacing)) {
    pLayout->vecWarnings.push_back(
        FormatText("slices are shifted within their plane by up to %s mm (a tilted "
                   "acquisition?); they are stacked as they are",
                   FormatNumber(dLargestShift).c_str()));
  }
  return true;
}

}  // namespace

bool AssembleSeries(const std::vector<tagSliceHeader>& vecHeaders, tagSeriesLayout* pLayout,
                    std::string* pError) {
  tagSeriesLayout layout;
  if (vecHeaders.empty()) {
    *pError = "no images";
    return false;
  }
  // Runs before the count test, so a single unsuitable image is refused for its own defect.
  for (const tagSliceHeader& h : vecHeaders) {
    if (!CheckImage(h, pError)) {
      return false;
    }
  }
  if (vecHeaders.size() < 2) {
    *pError = FormatText("only one image (%s); a section needs at least two slices",
                         vecHeaders.front().strSource.c_str());
    return false;
  }
  const tagSliceHeader& first = vecHeaders.front();
  for (std::size_t i = 1; i < vecHeaders.size(); ++i) {
    // Two later slices may differ from each other by about twice a tolerance, but each stays
    // within one of the first, whose values the layout takes.
    if (!CheckAgainstFirst(first, vecHeaders[i], pError)) {
      return false;
    }
  }
  layout.nWidth = first.nColumns;
  layout.nHeight = first.nRows;
  layout.bSigned = first.nPixelRepresentation != 0;
  layout.bInverted = first.strPhotometric == "MONOCHROME1";
  if (first.bHasPixelSpacing) {
    // Checking the first header is enough, since the others already agree with it to within a
    // small fraction.
    if (!AllFinite(first.adPixelSpacing, 2) || !(first.adPixelSpacing[0] > 0.0) ||
        !(first.adPixelSpacing[1] > 0.0)) {
      *pError = FormatText("%s has a PixelSpacing that is not two positive numbers", first.strSource.c_str());
      return false;
    }
    // PixelSpacing lists the distance between rows first, then that between columns. Swapping them
    // would distort any picture with non-square pixels.
    layout.dRowSpacing = first.adPixelSpacing[0];
    layout.dColumnSpacing = first.adPixelSpacing[1];
  } else {
    layout.vecWarnings.push_back("the slices name no PixelSpacing; taking 1 mm pixels");
  }
  if (!PlaceSlices(vecHeaders, &layout, pError)) {
    return false;
  }

  // Taken from the sorted order and not from the input order, so the result does not depend on how
  // the files were listed.
  const tagSliceHeader& firstInStack = vecHeaders[layout.vecOrder.front()];
  layout.dSlope = firstInStack.dSlope;
  layout.dIntercept = firstInStack.dIntercept;
  for (const tagSliceHeader& h : vecHeaders) {
    // Differing rescales do not fail the assembly, they only clear the flag. The comparison is
    // exact, so the smallest difference counts.
    if (h.dSlope != layout.dSlope || h.dIntercept != layout.dIntercept) {
      layout.bCommonRescale = false;
    }
  }
  // An even count takes the upper of the two middle slices: index 2 of 4.
  const tagSliceHeader& middle = vecHeaders[layout.vecOrder[layout.vecOrder.size() / 2]];
  // An unusable window is passed over without a warning, and bHasWindow is not set here.
  if (middle.bHasWindow && std::isfinite(middle.dWindowCenter) && std::isfinite(middle.dWindowWidth) &&
      middle.dWindowWidth >= 1.0) {
    layout.bHasWindow = true;
    layout.dWindowCenter = middle.dWindowCenter;
    layout.dWindowWidth = middle.dWindowWidth;
  }
  *pLayout = std::move(layout);
  return true;
}

bool AssembleSlices(std::vector<tagSlice> vecSlices, const std::string& strInput, tagSeries* pSeries,
                    std::string* pError) {
  std::vector<tagSliceHeader> vecHeaders;
  vecHeaders.reserve(vecSlices.size());
  for (const tagSlice& slice : vecSlices) {
    // Copies the headers only. They must keep the order of vecSlices, because vecOrder is used to
    // index both.
    vecHeaders.push_back(slice.header);
  }
  tagSeriesLayout layout;
  if (!AssembleSeries(vecHeaders, &layout, pError)) {
    return false;
  }
  // Widened before multiplying, so that large dimensions do not overflow int.
  const std::size_t nPixels =
      static_cast<std::size_t>(layout.nWidth) * static_cast<std::size_t>(layout.nHeight);
  for (const tagSlice& slice : vecSlices) {
    // All sizes are checked before the first slice is moved.
    if (slice.vecPixels.size() != nPixels) {
      *pError = FormatText("%s holds %zu pixels, not %d x %d", slice.header.strSource.c_str(),
                           slice.vecPixels.size(), layout.nWidth, layout.nHeight);
      return false;
    }
  }
  tagSeries series;
  series.strInput = strInput;
  series.vecSlices.reserve(vecSlices.size());
  for (std::size_t i = 0; i < layout.vecOrder.size(); ++i) {
    // vecOrder holds each index once, so no slice is moved from twice.
    series.vecSlices.push_back(std::move(vecSlices[layout.vecOrder[i]]));
    // The entry is overwritten only after it was used. Left as it was, it would make a reader that
    // applies it reorder the sorted slices again.
    layout.vecOrder[i] = i;
  }
  // Must follow the loop, which still reads layout.vecOrder.
  series.layout = std::move(layout);
  *pSeries = std::move(series);
  return true;
}

}  // namespace mprtool
