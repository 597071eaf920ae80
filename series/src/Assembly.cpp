/*
 * Turns a set of slice headers into one stack: each header is checked on its own, then against the
 * first, and then the slices are sorted by depth along the slice normal and their gaps measured.
 * The order matters, because PlaceSlices divides by the number of gaps and by the length of the
 * normal, which needs at least two slices and a checked orientation. The first failure ends the
 * work with a message in *error and leaves *out untouched, while lesser findings gather as
 * warnings in the layout. AssembleSlices takes the same path for slices with pixels and then moves
 * them into stack order.
 */
#include <mpr/series/Assembly.h>

#include <algorithm>
#include <cmath>

#include <mpr/series/Text.h>

namespace mpr::series {
namespace {

// The most slices a gap is said to lack.
constexpr double kMostMissing = 16.0;

struct Vector3 {
  double x, y, z;
};

double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Row direction x column direction gives the slice normal. A row along (1, 0, 0) and a column
// along (0, 1, 0) give (0, 0, 1), so such slices are sorted by their z position.
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vector3 RowDirection(const SliceHeader& h) { return {h.orientation[0], h.orientation[1], h.orientation[2]}; }
Vector3 ColumnDirection(const SliceHeader& h) {
  return {h.orientation[3], h.orientation[4], h.orientation[5]};
}
Vector3 Position(const SliceHeader& h) { return {h.position[0], h.position[1], h.position[2]}; }

// NaN counts as not finite, and ReadGeometry stores NaN for values it could not parse, so damaged
// text is caught here too.
bool AllFinite(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) {
      return false;
    }
  }
  return true;
}

std::string PixelFormatText(const SliceHeader& h) {
  return FormatText("%d-bit %s %s", h.bitsAllocated, h.pixelRepresentation != 0 ? "signed" : "unsigned",
                    h.photometric.c_str());
}

// The tolerance scales with the larger magnitude, so it means the same for fine and coarse pixels.
// Two zeros are equal; a NaN on either side never is.
bool NearlyEqual(double a, double b, double relative) {
  return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// One image on its own: a greyscale single-frame picture in a pixel format
// the tool can take.
bool CheckImage(const SliceHeader& h, std::string* error) {
  const char* name = h.source.c_str();
  if (h.frames != 1) {
    *error = FormatText("%s holds %d frames; only single-frame images are supported", name, h.frames);
    return false;
  }
  if (h.samplesPerPixel != 1) {
    *error = FormatText("%s is a colour image (%d samples per pixel); only greyscale images are supported",
                        name, h.samplesPerPixel);
    return false;
  }
  if (h.photometric != "MONOCHROME1" && h.photometric != "MONOCHROME2") {
    *error = FormatText(
        "%s has the photometric interpretation \"%s\"; only MONOCHROME1 and MONOCHROME2 are "
        "supported",
        name, h.photometric.c_str());
    return false;
  }
  if (h.bitsAllocated != 8 && h.bitsAllocated != 16) {
    *error = FormatText("%s has %d bits per pixel; only 8 and 16 are supported", name, h.bitsAllocated);
    return false;
  }
  // bitsAllocated is known to be 8 or 16 by now, so the upper bound here is sound.
  if (h.bitsStored < 1 || h.bitsStored > h.bitsAllocated) {
    *error = FormatText("%s stores %d bits in %d-bit pixels", name, h.bitsStored, h.bitsAllocated);
    return false;
  }
  if (h.pixelRepresentation != 0 && h.pixelRepresentation != 1) {
    *error = FormatText("%s has the pixel representation %d; only 0 (unsigned) and 1 (signed) exist", name,
                        h.pixelRepresentation);
    return false;
  }
  if (h.columns < 1 || h.rows < 1) {
    *error = FormatText("%s has no pixels (%d x %d)", name, h.columns, h.rows);
    return false;
  }
  // ReadDataSetValues sets these to NaN when the element is there but cannot be parsed, so such a
  // file is refused rather than shown with a default rescale.
  if (!std::isfinite(h.slope) || !std::isfinite(h.intercept)) {
    *error = FormatText("%s has a rescale slope or intercept that is not a finite number", name);
    return false;
  }
  if (!h.hasOrientation) {
    *error = FormatText("%s has no ImageOrientationPatient, so its place in the stack is unknown", name);
    return false;
  }
  const Vector3 row = RowDirection(h);
  const Vector3 column = ColumnDirection(h);
  // The finite test has to come first, as a NaN would make each of the > comparisons false and
  // pass. Dot(row, row) is the squared length, so 1e-2 lets a length lie between about 0.995 and
  // 1.005; for the angle it allows roughly half a degree off perpendicular.
  if (!AllFinite(h.orientation, 6) || std::fabs(Dot(row, row) - 1.0) > 1e-2 ||
      std::fabs(Dot(column, column) - 1.0) > 1e-2 || std::fabs(Dot(row, column)) > 1e-2) {
    *error = FormatText("%s has an ImageOrientationPatient that is not two perpendicular unit vectors", name);
    return false;
  }
  // A missing PixelSpacing is accepted here, and AssembleSeries then warns about it. Only a
  // spacing that is present has to be usable, since later code compares and multiplies by it.
  if (h.hasPixelSpacing &&
      (!AllFinite(h.pixelSpacing, 2) || !(h.pixelSpacing[0] > 0.0) || !(h.pixelSpacing[1] > 0.0))) {
    *error = FormatText("%s has a PixelSpacing that is not two positive numbers", name);
    return false;
  }
  if (!h.hasPosition) {
    *error = FormatText("%s has no ImagePositionPatient, so its place in the stack is unknown", name);
    return false;
  }
  if (!AllFinite(h.position, 3)) {
    *error = FormatText("%s has an ImagePositionPatient that is not three finite numbers", name);
    return false;
  }
  return true;
}

// What the slices must share with the first one.
bool CheckAgainstFirst(const SliceHeader& first, const SliceHeader& h, std::string* error) {
  // This is a plain text comparison, so slices that all lack a UID count as one series.
  if (h.seriesUid != first.seriesUid) {
    *error = FormatText("the folder holds more than one series (%s and %s differ in SeriesInstanceUID)",
                        first.source.c_str(), h.source.c_str());
    return false;
  }
  if (h.columns != first.columns || h.rows != first.rows) {
    *error = FormatText("slices of different sizes: %s is %dx%d, %s is %dx%d", first.source.c_str(),
                        first.columns, first.rows, h.source.c_str(), h.columns, h.rows);
    return false;
  }
  // The rescale is not compared here: slices may differ in slope and intercept, which
  // AssembleSeries records in commonRescale.
  if (h.bitsAllocated != first.bitsAllocated || h.pixelRepresentation != first.pixelRepresentation ||
      h.photometric != first.photometric) {
    *error = FormatText("slices of different pixel formats: %s is %s, %s is %s", first.source.c_str(),
                        PixelFormatText(first).c_str(), h.source.c_str(), PixelFormatText(h).c_str());
    return false;
  }
  for (int i = 0; i < 6; ++i) {
    if (std::fabs(h.orientation[i] - first.orientation[i]) > kOrientationTolerance) {
      // Parallel slices may still be turned against each other in their
      // plane; either way their pixels do not stack.
      const Vector3 normal = Cross(RowDirection(first), ColumnDirection(first));
      const Vector3 other = Cross(RowDirection(h), ColumnDirection(h));
      const Vector3 difference = Sub(normal, other);
      // For near unit normals the length of their difference is about the angle between them in
      // radians. Rows (1, 0, 0) and columns (0, 1, 0) against rows (0, 1, 0) and columns (-1, 0,
      // 0) both give the normal (0, 0, 1): the difference is 0, so the slices are parallel but
      // turned by 90 degrees.
      const bool parallel = std::sqrt(Dot(difference, difference)) <= kOrientationTolerance;
      *error =
          FormatText(parallel ? "slices are turned against each other within their plane: %s and %s differ "
                                "in ImageOrientationPatient"
                              : "slices are not parallel: %s and %s differ in ImageOrientationPatient",
                     first.source.c_str(), h.source.c_str());
      return false;
    }
  }
  // Checked before the values are compared, so that the spacing of a slice that has none is never
  // read as a measurement.
  if (h.hasPixelSpacing != first.hasPixelSpacing) {
    const SliceHeader& withSpacing = first.hasPixelSpacing ? first : h;
    const SliceHeader& without = first.hasPixelSpacing ? h : first;
    *error = FormatText("%s has a PixelSpacing and %s has none", withSpacing.source.c_str(),
                        without.source.c_str());
    return false;
  }
  if (h.hasPixelSpacing && (!NearlyEqual(h.pixelSpacing[0], first.pixelSpacing[0], kPixelSpacingTolerance) ||
                            !NearlyEqual(h.pixelSpacing[1], first.pixelSpacing[1], kPixelSpacingTolerance))) {
    *error = FormatText("slices of different pixel spacings: %s has %s x %s mm, %s has %s x %s mm",
                        first.source.c_str(), FormatNumber(first.pixelSpacing[0]).c_str(),
                        FormatNumber(first.pixelSpacing[1]).c_str(), h.source.c_str(),
                        FormatNumber(h.pixelSpacing[0]).c_str(), FormatNumber(h.pixelSpacing[1]).c_str());
    return false;
  }
  return true;
}

// Takes its own copy because nth_element reorders the values, while the caller's gaps must stay in
// stack order. The list must not be empty. For an even count the upper of the two middle values is
// returned, so 1 and 3 give 3.
double Median(std::vector<double> values) {
  const std::size_t middleIndex = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middleIndex), values.end());
  return values[middleIndex];
}

// Sorts along the normal and measures the spacing; the slices already share
// their orientation.
bool PlaceSlices(const std::vector<SliceHeader>& headers, SpacingRule spacing, SeriesLayout* layout,
                 std::string* error) {
  // Needs at least two headers that passed both checks, and the pixel spacings already set in
  // layout, since two of the limits below are measured in pixels.
  const SliceHeader& first = headers.front();
  const Vector3 normal = Cross(RowDirection(first), ColumnDirection(first));
  const double normalLength = std::sqrt(Dot(normal, normal));
  // The orientation check allows small errors, so the normal may not be quite of length 1.
  // Dividing by its length keeps the depths in true millimetres.
  const Vector3 unitNormal = {normal.x / normalLength, normal.y / normalLength, normal.z / normalLength};

  const std::size_t count = headers.size();
  std::vector<double> depth(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The signed distance along the normal; a shift within the slice plane drops out of it and is
    // looked at separately at the end.
    depth[i] = Dot(Position(headers[i]), unitNormal);
  }
  // Indices into headers are sorted instead of the headers, so entry i names the input slice that
  // lies at place i of the stack.
  std::vector<std::size_t>& order = layout->order;
  order.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = i;
  }
  // Ties are broken by name so that the order, and any message about the
  // tie, does not depend on how the directory listed the files.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Compared exactly, without a tolerance, because std::sort needs a consistent order and
    // "nearly equal" is not transitive. Slices that are too close are found afterwards from the
    // gaps.
    if (depth[a] != depth[b]) {
      return depth[a] < depth[b];
    }
    return headers[a].source < headers[b].source;
  });

  const double extent = depth[order.back()] - depth[order.front()];
  const double mean = extent / static_cast<double>(count - 1);
  // Each position is finite, but the products and differences of very large ones can still
  // overflow to infinity.
  if (!std::isfinite(mean)) {
    *error =
        FormatText("the slices lie too far apart to be one stack (%s to %s mm along the slice normal)",
                   FormatNumber(depth[order.front()]).c_str(), FormatNumber(depth[order.back()]).c_str());
    return false;
  }
  if (!(mean > 0.0)) {
    *error = FormatText("all %zu slices lie at one position along the slice normal", count);
    return false;
  }
  // The smaller of a fixed distance and a fraction of the finer pixel spacing, so that stacks with
  // very small pixels are held to a tighter limit.
  const double samePosition =
      std::min(kSamePositionMm, kSamePositionPixels * std::min(layout->rowSpacing, layout->columnSpacing));
  std::vector<double> gaps(count - 1);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    gaps[i] = depth[order[i + 1]] - depth[order[i]];
    // A gap of nothing counts as one position whatever the tolerance, so
    // that every stack rises strictly.
    if (!(gaps[i] > 0.0) || gaps[i] < samePosition) {
      *error = FormatText("two slices at one position: %s and %s are %s mm apart along the slice normal",
                          headers[order[i]].source.c_str(), headers[order[i + 1]].source.c_str(),
                          FormatNumber(gaps[i]).c_str());
      return false;
    }
  }
  // Measured against the grid rather than neighbour to neighbour, so that
  // rounded positions do not add up and a gap shows wherever it is.
  bool even = true;
  for (std::size_t i = 0; i < count; ++i) {
    const double expected = depth[order.front()] + mean * static_cast<double>(i);
    // Slices at 0, 1, 2 and 4 mm have a mean of 1.333, so the third is expected at 2.667 and lies
    // 0.667 off, half a spacing. The first and last fit by construction, so only the ones between
    // can show unevenness.
    if (std::fabs(depth[order[i]] - expected) > kSpacingTolerance * mean) {
      even = false;
      break;
    }
  }
  if (!even) {
    // The median is not drawn away by one odd gap: gaps of 1, 1 and 2 give 1, where the mean would
    // give 1.33.
    const double typical = Median(gaps);
    std::size_t worst = 0;
    for (std::size_t i = 1; i < gaps.size(); ++i) {
      // The deviation counts both ways, so the gap named in the note may be too short as well as
      // too long. The first of equals is kept.
      if (std::fabs(gaps[i] - typical) > std::fabs(gaps[worst] - typical)) {
        worst = i;
      }
    }
    std::string note =
        FormatText("slices are not evenly spaced: %s and %s are %s mm apart, most neighbours %s mm",
                   headers[order[worst]].source.c_str(), headers[order[worst + 1]].source.c_str(),
                   FormatNumber(gaps[worst]).c_str(), FormatNumber(typical).c_str());
    // A gap of a few whole spacings is slices missing: say where they would
    // lie. A longer one is a slice far off the stack, not a run of losses.
    const double missing = std::round(gaps[worst] / typical) - 1.0;
    // With slices at 0, 2, 4 and 12 mm the typical gap is 2 and the worst 8, so 8 / 2 - 1 = 3
    // slices are missing. The last test asks that the gap be close to a whole multiple, which
    // keeps an odd gap such as 2.5 spacings from being reported as losses if it is beyond the
    // tolerance.
    if (missing >= 1.0 && missing <= kMostMissing &&
        std::fabs(gaps[worst] - (missing + 1.0) * typical) <= kSpacingTolerance * typical) {
      // One typical spacing past the slice before the gap: 4 + 2 = 6 mm in that example, the first
      // of 6, 8 and 10.
      const double at = depth[order[worst]] + typical;
      note += missing == 1.0
                  ? FormatText(" (a slice missing at %s mm along the normal)", FormatNumber(at).c_str())
                  : FormatText(" (%s slices missing from %s mm along the normal)",
                               FormatNumber(missing).c_str(), FormatNumber(at).c_str());
    }
    // Under kEven unevenness is an error; otherwise the same note becomes a warning and the real
    // positions are used.
    if (spacing == SpacingRule::kEven) {
      *error = note;
      return false;
    }
    layout->evenlySpaced = false;
    // Only long gaps count: with a typical gap of 2 mm, one above 3 mm. A stack with just a short
    // gap is uneven but has no gap.
    layout->hasGap = std::any_of(gaps.begin(), gaps.end(), [&](double gap) { return gap > 1.5 * typical; });
    layout->spacingNote = note;
    layout->warnings.push_back(note + "; they are sampled at their own positions");
  }
  // For an uneven stack this is only the average; slicePositions holds the true depths in stack
  // order, strictly rising because each gap was checked above.
  layout->sliceSpacing = mean;
  layout->slicePositions.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    layout->slicePositions[i] = depth[order[i]];
  }

  // A tilted acquisition moves each slice within its plane too; the stack
  // is still taken as it is, but a person should know.
  const Vector3 row = RowDirection(first);
  const Vector3 column = ColumnDirection(first);
  const Vector3 origin = Position(headers[order.front()]);
  double largestShift = 0.0;
  for (std::size_t i = 1; i < count; ++i) {
    // The offset is split into its parts along the row and the column, which leaves the depth out.
    // For axial slices an offset of (0, 3, 5) is a shift of 3 mm within the plane.
    const Vector3 delta = Sub(Position(headers[order[i]]), origin);
    const double alongRow = Dot(delta, row);
    const double alongColumn = Dot(delta, column);
    largestShift = std::max(largestShift, std::sqrt(alongRow * alongRow + alongColumn * alongColumn));
  }
  // Half of the finer pixel spacing is the limit, so 0.5 mm pixels give a warning above 0.25 mm.
  if (largestShift > 0.5 * std::min(layout->rowSpacing, layout->columnSpacing)) {
    layout->warnings.push_back(
        FormatText("slices are shifted within their plane by up to %s mm (a tilted "
                   "acquisition?); they are stacked as they are",
                   FormatNumber(largestShift).c_str()));
  }
  return true;
}

}  // namespace

bool AssembleSeries(const std::vector<SliceHeader>& headers, SeriesLayout* out, std::string* error,
                    SpacingRule spacing) {
  SeriesLayout layout;
  if (headers.empty()) {
    *error = "no images";
    return false;
  }
  // Runs before the count is tested, so that a single unusable image is reported for what is wrong
  // with it and not for being alone.
  for (const SliceHeader& h : headers) {
    if (!CheckImage(h, error)) {
      return false;
    }
  }
  if (headers.size() < 2) {
    *error = FormatText("only one image (%s); a section needs at least two slices",
                        headers.front().source.c_str());
    return false;
  }
  const SliceHeader& first = headers.front();
  // Comparing with the first slice, not with the neighbour, keeps small differences within
  // tolerance from adding up over a long series.
  for (std::size_t i = 1; i < headers.size(); ++i) {
    if (!CheckAgainstFirst(first, headers[i], error)) {
      return false;
    }
  }
  layout.width = first.columns;
  layout.height = first.rows;
  layout.isSigned = first.pixelRepresentation != 0;
  layout.inverted = first.photometric == "MONOCHROME1";
  if (first.hasPixelSpacing) {
    // DICOM gives the distance between rows first and between columns second. This has to be set
    // before PlaceSlices, which uses both.
    layout.rowSpacing = first.pixelSpacing[0];
    layout.columnSpacing = first.pixelSpacing[1];
  } else {
    layout.warnings.push_back("the slices name no PixelSpacing; taking 1 mm pixels");
  }
  if (!PlaceSlices(headers, spacing, &layout, error)) {
    return false;
  }

  // Taken from the lowest slice of the stack rather than the first header given, so the result
  // does not depend on the order of the input.
  const SliceHeader& firstInStack = headers[layout.order.front()];
  layout.slope = firstInStack.slope;
  layout.intercept = firstInStack.intercept;
  for (const SliceHeader& h : headers) {
    // An exact comparison: any difference means the layout's slope and intercept do not hold for
    // every slice.
    if (h.slope != layout.slope || h.intercept != layout.intercept) {
      layout.commonRescale = false;
    }
  }
  // Index size / 2 in stack order, so the third slice of four or of five. A width below 1 is
  // passed over because Window requires at least 1.
  const SliceHeader& middle = headers[layout.order[layout.order.size() / 2]];
  if (middle.hasWindow && std::isfinite(middle.windowCenter) && std::isfinite(middle.windowWidth) &&
      middle.windowWidth >= 1.0) {
    layout.hasWindow = true;
    layout.windowCenter = middle.windowCenter;
    layout.windowWidth = middle.windowWidth;
  }
  *out = std::move(layout);
  return true;
}

// The slices come by value so that their pixels can be moved into the result instead of copied. If
// it fails, *out is left as it was.
bool AssembleSlices(std::vector<Slice> slices, const std::string& input, Series* out, std::string* error,
                    SpacingRule spacing) {
  std::vector<SliceHeader> headers;
  headers.reserve(slices.size());
  for (const Slice& slice : slices) {
    headers.push_back(slice.header);
  }
  SeriesLayout layout;
  if (!AssembleSeries(headers, &layout, error, spacing)) {
    return false;
  }
  // Widened before multiplying, so that large images do not overflow int.
  const std::size_t pixelCount =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
  // All slices are checked before the first one is moved.
  for (const Slice& slice : slices) {
    if (slice.pixels.size() != pixelCount) {
      *error = FormatText("%s holds %zu pixels, not %d x %d", slice.header.source.c_str(),
                          slice.pixels.size(), layout.width, layout.height);
      return false;
    }
  }
  Series series;
  series.input = input;
  series.slices.reserve(slices.size());
  for (std::size_t i = 0; i < layout.order.size(); ++i) {
    // order names each slice once, so none is moved from twice. As the slices now lie in stack
    // order, order itself becomes 0, 1, 2 and so on; {2, 0, 1} would otherwise point at the wrong
    // slices.
    series.slices.push_back(std::move(slices[layout.order[i]]));
    layout.order[i] = i;
  }
  series.layout = std::move(layout);
  *out = std::move(series);
  return true;
}

}  // namespace mpr::series
